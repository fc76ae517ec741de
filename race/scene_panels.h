#pragma once

// Small race-screen helpers: a panel kept shown until a button hides it, a widget that places
// itself once, and a marker component without behaviour.

#include "platform/engine/fields.h"

namespace moto::race {

/// Keeps its panel shown every frame (so it comes back if anything else hides it) until `s1`.
class p : public Component {
 public:
  MOTO_COMPONENT(p)
  void Fields(FieldVisitor& v) override;
  void Update() override;
  /// Button: show the panel again from the next frame.
  void s();
  /// Button: hide the panel and stop keeping it.
  void s1();

  Ref<GameObject> g;  ///< the panel
  bool b = false;     ///< the panel is hidden by the button
};

/// Puts its own rectangle at a fixed world position when it starts.
class t : public Component {
 public:
  MOTO_COMPONENT(t)
  void Start() override;
  static constexpr Vector3 kPosition{90.0f, -6.253237f, 0.0f};
};

/// A marker the scenes carry; it does nothing.
class wz : public Component {
 public:
  MOTO_COMPONENT(wz)
};

}  // namespace moto::race
