#pragma once

// The probe component and fixture the World's tests share: a component that records every hook
// in the order the World calls it, and a registry that knows it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "support/test_content.h"

namespace moto::test {

using Calls = std::vector<std::string>;

/// Records every hook in the order the World calls it.
class Probe : public Component {
 public:
  MOTO_COMPONENT(Probe)
  void Fields(FieldVisitor& v) override {
    v("label", label);
    v("other", other);
    v("count", count);
    v("gears", gears, {1, 10});
    v.Method("Poke", [this] { Record("Poke"); });
  }
  void Awake() override { Record("Awake"); }
  void OnEnable() override { Record("OnEnable"); }
  void Start() override { Record("Start"); }
  void FixedUpdate() override { Record("FixedUpdate"); }
  void Update() override {
    Record("Update");
    if (duringUpdate) duringUpdate();
  }
  void OnAnimatorIK(int) override { Record("OnAnimatorIK"); }
  void LateUpdate() override { Record("LateUpdate"); }
  void OnDisable() override { Record("OnDisable"); }
  void OnDestroy() override { Record("OnDestroy"); }
  void Record(const std::string& what) {
    if (calls) calls->push_back(label + what);
  }

  std::string label;
  Ref<Probe> other;
  int count = 0;
  int gears = 1;
  Calls* calls = nullptr;
  std::function<void()> duringUpdate;
};

/// Stands in for the physics and network layers to show where the World calls its slots.
class ProbeModule : public WorldModule {
 public:
  explicit ProbeModule(Calls& calls, std::string name) : calls_(calls), name_(std::move(name)) {}
  void FrameBegin() override { calls_.push_back(name_ + ".FrameBegin"); }
  void FixedStep(float) override { calls_.push_back(name_ + ".FixedStep"); }
  void FixedStepCallbacks() override { calls_.push_back(name_ + ".Callbacks"); }
  void FrameEnd() override { calls_.push_back(name_ + ".FrameEnd"); }

 private:
  Calls& calls_;
  std::string name_;
};

class WorldTest : public ::testing::Test {
 protected:
  WorldTest() {
    RegisterEngineComponents(registry);
    registry.Register<Probe>();
    registry.RequireUniqueName("Only");
  }
  ComponentRegistry registry;
  test::TestContent content;
};

}  // namespace moto::test
