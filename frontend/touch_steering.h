#pragma once

// The on-screen steering stick: `kz` turns the knob's position into a deflection, `kz1` turns the
// deflection into direction flags and ramped inputs once per frame and holds the race's input lock.
// `kz1` also carries the race screen's buttons: reload, next level, menu, quit, the panel
// toggles and the picture quality.

#include <array>

#include "frontend/advertising.h"
#include "platform/engine/fields.h"
#include "platform/engine/ui.h"
#include "records/level_record.h"
#include "records/stick_input.h"

namespace moto::frontend {

/// The stick: a scroll rect whose content (the knob) the player drags around its rest position.
class kz : public ScrollRect {
 public:
  MOTO_COMPONENT(kz)
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void OnDrag(const PointerEventData& e) override;
  void OnEndDrag(const PointerEventData& e) override;

  float mMaxRadius = 0;  ///< farthest the knob may go from the centre, widget units (half the knob's width)
  Vector2 moveDelta;     ///< deflection, each component in [-1, 1]; (0, 0) at rest
};

/// Fills the stick's input block (the record below the game folders) from the knob once per frame;
/// the race screen's button handlers.
class kz1 : public records::StickInput {
 public:
  MOTO_COMPONENT(kz1)
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void Update() override;

  Ref<kz> k;        ///< the stick whose deflection is read
  /// The stick this block reads, for a thumb that drives it by script; null when the scene left
  /// it out.
  kz* stick() const { return k.get(); }

  // Race screen (set in the scene).
  Ref<records::LevelRecord> gk;  ///< this level's set-up: its `g` picks the scene, its `n` is the no-network notice
  Ref<ad1> ad;       ///< the interstitial shown on the way to the menu; may be empty
  Ref<GameObject> set;   ///< panel toggled by setk
  Ref<GameObject> set1;  ///< panel shown by setk1, hidden by setk2
  Ref<GameObject> set2;  ///< panel toggled by setlj
  Ref<GameObject> ks;    ///< shown while set2 is hidden, hidden while it is shown
  Ref<GameObject> h;     ///< shown by me when the network is reachable
  int sz = 0;        ///< 1 after setk last showed `set`, 0 after it last hid it
  bool lj = false;   ///< true after setlj last showed `set2`
  bool lj1 = false;  ///< one-shot: the next setlj leaves the panels alone

  // Picture quality.
  int l = 0;         ///< position in the quality cycle, 0..5
  Ref<Text> g;       ///< shows the quality's name
  int fs = 0;        ///< counter stepped by fbl through 0, 1, 2; nothing reads it

  /// Reloads the current level; without network shows the notice instead.
  void cx();
  /// Loads the next level; nothing after the last.
  void ne();
  /// Shows the interstitial if it is ready, then returns to the menu.
  void me();
  /// Quits the application.
  void tc();
  void setk();
  void setk1();
  void setk2();
  void setlj();
  void setlj1();
  /// Steps the picture quality: the first press gives the lowest level, the sixth the highest.
  void hz();
  void fbl();

  /// Label of each quality level 0..5, as the button shows it.
  static constexpr std::array<const char*, 6> kQualityLabels = {"Very Low", "Low", "Mediu", "High", "Very High", "Ultra"};

  /// Ramp step per frame: fixed, not scaled by time, so a held direction is full after ten frames.
  static constexpr float kRampStep = 0.1f;

 private:
  void Ramps();
  bool NetworkReachable();
  /// Loads the scene of level `level`; any number without a level scene loads nothing.
  void LoadLevel(int level);
};

}  // namespace moto::frontend
