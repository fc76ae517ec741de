#pragma once

// The typed values that travel between phones: call arguments, stream items, custom properties
// and creation data. Floats stay 32-bit on the wire so that what a phone reads back is bit for bit
// what the sender wrote.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace moto::net {

using Value = std::variant<std::monostate, bool, std::int64_t, float, double, std::string>;

/// A player's custom properties by key. A nil value in a change removes the key.
using PropertyTable = std::map<std::string, Value, std::less<>>;
using ValueList = std::vector<Value>;

enum class ValueType { Nil, Bool, Int, Float, Double, String };

inline ValueType TypeOf(const Value& v) { return static_cast<ValueType>(v.index()); }
std::string_view TypeName(ValueType t);

/// Bytes that the value takes in its encoded form (used to enforce the size limits exactly).
std::size_t WireSize(const Value& v);
std::size_t WireSize(const ValueList& values);
std::size_t WireSize(const PropertyTable& table);

/// Applies a change to a table the way receivers do: nil removes, anything else sets.
void MergeProperties(PropertyTable& into, const PropertyTable& change);

/// A readable form for logs and test failures: `true`, `3`, `1.5f`, `"text"`.
std::string ToString(const Value& v);

// Typed access that never throws: a wrong type reads as not present.
template <class T>
const T* Get(const Value& v) {
  return std::get_if<T>(&v);
}
inline const Value* Find(const PropertyTable& t, std::string_view key) {
  auto it = t.find(key);
  return it == t.end() ? nullptr : &it->second;
}

}  // namespace moto::net
