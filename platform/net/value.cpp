/*
 * Computes how many bytes values take when encoded, without encoding them, and also merges
 * property changes and formats values for messages. The sizes match MessagePack's shortest forms,
 * so they must change together with the encoding. List and table sizes are a container header plus
 * the sizes of the parts.
 */
#include "platform/net/value.h"

#include <cstdio>

namespace moto::net {

std::string_view TypeName(ValueType t) {
  switch (t) {
    case ValueType::Nil: return "nil";
    case ValueType::Bool: return "bool";
    case ValueType::Int: return "int";
    case ValueType::Float: return "float";
    case ValueType::Double: return "double";
    case ValueType::String: return "string";
  }
  return "?";
}

namespace {
// Small values fit in the marker byte itself; larger ones add 1, 2, 4 or 8 bytes. The two signs
// have different limits: 200 takes 2 bytes as an unsigned byte, but -200 takes 3 because a signed
// byte ends at -128.
std::size_t IntSize(std::int64_t i) {
  if (i >= 0) {
    if (i < 128) return 1;
    if (i < 256) return 2;
    if (i < 65536) return 3;
    if (i <= 0xffffffffLL) return 5;
    return 9;
  }
  if (i >= -32) return 1;
  if (i >= -128) return 2;
  if (i >= -32768) return 3;
  if (i >= -2147483648LL) return 5;
  return 9;
}
std::size_t StrSize(std::size_t n) {
  if (n < 32) return 1 + n;
  if (n < 256) return 2 + n;
  if (n < 65536) return 3 + n;
  return 5 + n;
}
std::size_t ContainerHeader(std::size_t n) { return n < 16 ? 1 : (n < 65536 ? 3 : 5); }
}  // namespace

std::size_t WireSize(const Value& v) {
  switch (TypeOf(v)) {
    case ValueType::Nil:
    case ValueType::Bool: return 1;
    case ValueType::Int: return IntSize(std::get<std::int64_t>(v));
    case ValueType::Float: return 5;
    case ValueType::Double: return 9;
    case ValueType::String: return StrSize(std::get<std::string>(v).size());
  }
  return 0;
}

std::size_t WireSize(const ValueList& values) {
  std::size_t n = ContainerHeader(values.size());
  for (const auto& v : values) n += WireSize(v);
  return n;
}

// The header counts pairs, not keys and values separately. For {"hp": 100} the sum is 1 for the
// header, 3 for the key and 1 for the number, 5 in all.
std::size_t WireSize(const PropertyTable& table) {
  std::size_t n = ContainerHeader(table.size());
  for (const auto& [k, v] : table) n += StrSize(k.size()) + WireSize(v);
  return n;
}

void MergeProperties(PropertyTable& into, const PropertyTable& change) {
  for (const auto& [k, v] : change) {
    // Erasing a key that is not there does nothing, so a repeated removal is harmless. A set may
    // also change the type stored under the key.
    if (std::holds_alternative<std::monostate>(v))
      into.erase(k);
    else
      into.insert_or_assign(k, v);
  }
}

std::string ToString(const Value& v) {
  char buf[64];
  switch (TypeOf(v)) {
    case ValueType::Nil: return "nil";
    case ValueType::Bool: return std::get<bool>(v) ? "true" : "false";
    case ValueType::Int: return std::to_string(std::get<std::int64_t>(v));
    // %g keeps six significant digits, so the text may not give back the exact value. The f suffix
    // tells a Float from a Double: 3 prints as 3f and 3.
    case ValueType::Float: std::snprintf(buf, sizeof buf, "%gf", double(std::get<float>(v))); return buf;
    case ValueType::Double: std::snprintf(buf, sizeof buf, "%g", std::get<double>(v)); return buf;
    case ValueType::String: return "\"" + std::get<std::string>(v) + "\"";
  }
  return "?";
}

}  // namespace moto::net
