#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "platform/engine/math.h"
#include "platform/net/value.h"

namespace moto::net {

/// Converts between a component's field types and the wire's typed values. Integers travel as
/// 64-bit, floats stay 32-bit; a value of another type than asked for does not convert.
template <class T>
Value ToValue(const T& v) {
  if constexpr (std::is_same_v<T, bool>) return Value{v};
  else if constexpr (std::is_integral_v<T>) return Value{std::int64_t(v)};
  else if constexpr (std::is_same_v<T, float>) return Value{v};
  else if constexpr (std::is_same_v<T, double>) return Value{v};
  else if constexpr (std::is_convertible_v<T, std::string>) return Value{std::string(v)};
  else static_assert(sizeof(T) == 0, "not a wire type");
}

template <class T>
bool FromValue(const Value& v, T& out) {
  if constexpr (std::is_same_v<T, bool>) {
    if (auto* b = std::get_if<bool>(&v)) return out = *b, true;
  } else if constexpr (std::is_integral_v<T>) {
    if (auto* i = std::get_if<std::int64_t>(&v)) {
      if (*i < std::int64_t(std::numeric_limits<T>::min()) || *i > std::int64_t(std::numeric_limits<T>::max()))
        return false;
      return out = T(*i), true;
    }
  } else if constexpr (std::is_same_v<T, float>) {
    if (auto* f = std::get_if<float>(&v)) return out = *f, true;
  } else if constexpr (std::is_same_v<T, double>) {
    if (auto* d = std::get_if<double>(&v)) return out = *d, true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (auto* s = std::get_if<std::string>(&v)) return out = *s, true;
  } else {
    static_assert(sizeof(T) == 0, "not a wire type");
  }
  return false;
}

/// One serialisation of a network view: on the owner's phone it is writing and collects the
/// values the observed components send; on the other phones it is reading them back in the same
/// order. A read past the end or of the wrong type gives the type's default and marks the stream
/// failed, so the receiver can drop the message with a log line.
class ViewStream {
 public:
  ViewStream() : writing_(true) {}
  explicit ViewStream(ValueList values) : writing_(false), values_(std::move(values)) {}
  /// A reading pass that only checks that the message decodes: observers read as always and
  /// change nothing (see `applies`).
  static ViewStream CheckOnly(ValueList values) {
    ViewStream s(std::move(values));
    s.checking_ = true;
    return s;
  }

  bool isWriting() const { return writing_; }
  bool isReading() const { return !writing_; }
  bool checking() const { return checking_; }
  /// A reader asks this after reading its items and before taking any of them: false when the
  /// message failed to decode, or when this pass only checks it.
  bool applies() const { return !writing_ && !failed_ && !checking_; }

  template <class T>
  void SendNext(const T& v) {
    if constexpr (std::is_same_v<T, Vector3>) {
      SendNext(v.x), SendNext(v.y), SendNext(v.z);
    } else if constexpr (std::is_same_v<T, Quaternion>) {
      SendNext(v.x), SendNext(v.y), SendNext(v.z), SendNext(v.w);
    } else {
      values_.push_back(ToValue(v));
    }
  }

  template <class T>
  T ReceiveNext() {
    if constexpr (std::is_same_v<T, Vector3>) {
      Vector3 r;
      r.x = ReceiveNext<float>(), r.y = ReceiveNext<float>(), r.z = ReceiveNext<float>();
      return r;
    } else if constexpr (std::is_same_v<T, Quaternion>) {
      Quaternion q;
      q.x = ReceiveNext<float>(), q.y = ReceiveNext<float>(), q.z = ReceiveNext<float>(), q.w = ReceiveNext<float>();
      return q;
    } else {
      T out{};
      if (failed_) return out;
      if (next_ >= values_.size()) {
        Fail("read past the end of the stream (item " + std::to_string(next_ + 1) + ")");
        return out;
      }
      if (!FromValue(values_[next_], out)) {
        Fail("item " + std::to_string(next_ + 1) + " is " + std::string(TypeName(TypeOf(values_[next_]))));
        return T{};
      }
      ++next_;
      return out;
    }
  }

  std::size_t count() const { return values_.size(); }
  std::size_t read() const { return next_; }
  const ValueList& values() const { return values_; }
  ValueList TakeValues() { return std::move(values_); }
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  void Fail(std::string why) {
    if (failed_) return;
    failed_ = true;
    error_ = std::move(why);
  }

 private:
  bool writing_;
  bool checking_ = false;
  ValueList values_;
  std::size_t next_ = 0;
  bool failed_ = false;
  std::string error_;
};

}  // namespace moto::net
