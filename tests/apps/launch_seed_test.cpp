// Players who each start the game are offered names of their own at the login, and make up
// rooms of their own names, so the rooms they create do not clash.

#include <gtest/gtest.h>

#include <set>

#include "apps/moto/launch_seed.h"
#include "game/phone.h"
#include "game/registry.h"
#include "platform/engine/registry.h"
#include "platform/engine/ui.h"
#include "platform/engine/world.h"

namespace moto::apps {
namespace {

TEST(LaunchSeed, ThreeLaunchesOfTheMenuOfferThreePlayersNamesNotAllAlike) {
  ComponentRegistry registry;
  game::RegisterGameComponents(registry);
  std::set<std::string> offered;
  for (int launch = 0; launch < 3; ++launch) {
    game::PhoneOptions options;
    options.seed = LaunchSeed();
    auto phone = game::MakePhone(registry, options);
    phone->LoadSceneNow("DemoScene 3");
    phone->Frame(1.0f / 60.0f);
    Transform* field = phone->Find("Lobby")->transform().Find("LoginPanel/PlayerNameInput");
    ASSERT_NE(field, nullptr);
    const std::string name = field->gameObject().GetComponent<InputField>()->text;
    EXPECT_EQ(name.rfind("Player ", 0), 0u) << name;
    offered.insert(name);
  }
  // Three equal names from three launches would be one chance in 81 million.
  EXPECT_GT(offered.size(), 1u);
}

}  // namespace
}  // namespace moto::apps
