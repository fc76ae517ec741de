// What the level set-up does: prepare the scene's mode and bikes when it starts, take a
// screenshot on a key, and the menu's start, back and notice buttons.

#include "bike/zelvo_torvane.h"
#include "frontend/advertising.h"
#include "platform/engine/audio.h"
#include "race/level_record.h"
#include "race/scene_lookups.h"
#include "records/scene_names.h"

namespace moto::race {

void gk::Start() {
  // Entering the menu ends any online or computer-race mode.
  if (g == 0) {
    prefs().SetInt("ai", 0);
    prefs().SetInt("wjsl", 0);
  }
  // Level 1 is a solo ride unless the online room sent a lone player here: the computer's bike,
  // the one the camera follows, becomes the rider's.
  if (prefs().GetInt("ai") == 0 && !c && g == 1) {
    if (auto* bike = FindOn<bike::ZelvoTorvane>(world(), scene_names::kComputerBike)) bike->StopComputerRider();
    if (GameObject* second = world().Find(scene_names::kRiderBike)) world().Destroy(second);
    if (GameObject* extra = world().Find(scene_names::kSecondPlane)) world().Destroy(extra);
  }
  if (prefs().GetInt("ai") == 1)
    if (auto* sound = FindOn<AudioSource>(world(), scene_names::kComputerBike)) sound->SetEnabled(false);
}

void gk::Update() {
  if (input().GetKeyDown("j")) world().application().CaptureScreenshot(j);
}

void gk::St() {
  if (!world().application().internetReachable) {
    if (n) n->SetActive(true);
    return;
  }
  RemoveBanner();
  prefs().SetInt("ai", 0);
  world().LoadScene(scene_names::LevelScene(1));
}

void gk::me() {
  RemoveBanner();
  world().LoadScene(scene_names::kMenuScene);
}

void gk::ok() {
  if (n) n->SetActive(false);
}

void gk::RemoveBanner() {
  // The banner lives outside the scene, so it must go before the scene it belongs to.
  auto* banner = dynamic_cast<frontend::ad*>(a.get());
  if (banner && banner->bannerView) banner->bannerView->Destroy();
}

}  // namespace moto::race
