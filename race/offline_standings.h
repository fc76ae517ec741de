#pragma once

// The two-line running order of a race against the computer ("1 you" / "2 ai" or the reverse),
// rewritten every frame while the inputs are free.

#include "frontend/touch_steering.h"
#include "platform/engine/fields.h"
#include "platform/engine/ui.h"
#include "race/level_record.h"

namespace moto::bike {
class ZelvoTorvane;
}

namespace moto::race {

class pm : public Component {
 public:
  MOTO_COMPONENT(pm)
  void Fields(FieldVisitor& v) override;
  void Update() override;

  float lb = 0;    ///< the computer bike's waypoint number, as last copied
  float d = 0;     ///< the computer bike's distance to its waypoint, metres, as last copied
  bool b = false;  ///< the computer bike is gone: lb and d are no longer copied

  /// The computer bike left the race (a Lost zone took it): its place stands at the start.
  void ComputerBikeGone() {
    b = true;
    lb = 0;
    d = 0;
  }

 private:
  /// The object named `name` and its component T, kept while it lives, looked up again once gone.
  template <class T>
  T* Partner(Ref<T>& cache, const char* name);

  Ref<bike::ZelvoTorvane> computer_, rider_;
  Ref<frontend::kz1> input_;
  Ref<Text> second_;
  Ref<gk> level_;
};

}  // namespace moto::race
