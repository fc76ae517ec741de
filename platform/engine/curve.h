#pragma once

#include <vector>

namespace moto {

/// A keyframed float curve evaluated as cubic Hermite segments between keys; before the first key
/// and after the last it holds the end value.
class AnimationCurve {
 public:
  struct Key {
    float time = 0;
    float value = 0;
    float inTangent = 0;   // slope arriving at the key
    float outTangent = 0;  // slope leaving the key
  };

  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Key> keys);
  float Evaluate(float time) const;
  const std::vector<Key>& keys() const { return keys_; }
  void AddKey(Key key);

 private:
  std::vector<Key> keys_;  // sorted by time
};

}  // namespace moto
