// The menu's bike shows the stored paint, and its paint button steps and stores it, so that the
// next online race creates the bike from that paint's template.

#include <gtest/gtest.h>

#include "frontend/bike_paint.h"
#include "game/phone.h"
#include "game/registry.h"
#include "platform/engine/material.h"
#include "platform/engine/ui.h"

namespace moto::apps {
namespace {

TEST(MenuPaint, ThePaintButtonStepsTheMenuBikesPaintAndStoresIt) {
  ComponentRegistry registry;
  game::RegisterGameComponents(registry);
  auto phone = game::MakePhone(registry, game::PhoneOptions{});
  phone->prefs().SetInt("y", 3);
  phone->LoadSceneNow("DemoScene 3");
  phone->Frame(0.02f);
  auto* paint = phone->Find("Body")->GetComponent<frontend::ys>();
  ASSERT_NE(paint, nullptr);
  EXPECT_EQ(paint->a, 3);
  auto* body = phone->Find("Body")->GetComponent<MeshRenderer>();
  auto* rider = phone->Find("Rider")->GetComponent<MeshRenderer>();
  EXPECT_EQ(body->material().color(), paint->m3->color());
  EXPECT_EQ(rider->material(2)->color(), paint->m3->color());
  Transform* button = phone->Find("Canvas")->transform().Find("Paint");
  ASSERT_NE(button, nullptr);
  button->gameObject().GetComponent<Button>()->Click();
  phone->Frame(0.02f);
  EXPECT_EQ(phone->prefs().GetInt("y"), 4);
  EXPECT_EQ(body->material().color(), paint->m4->color());
  EXPECT_EQ(rider->material(2)->color(), paint->m4->color());
}

}  // namespace
}  // namespace moto::apps
