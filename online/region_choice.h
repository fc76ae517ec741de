#pragma once

// The region choice: a drop-down list whose position is kept in the preference "r" and turned
// every frame into the region code of the next login.

#include <array>
#include <string_view>

#include "online/lobby_main_panel.h"
#include "platform/engine/fields.h"
#include "platform/engine/ui.h"

namespace moto::online {

class r : public Component {
 public:
  MOTO_COMPONENT(r)
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void Update() override;

  Ref<online::LobbyMainPanel> LobbyMainPanel;  ///< receives the region code
  Ref<Dropdown> dpn;  ///< the region list, taken from this object when it starts

  /// Shows the region list's own object.
  void s();
  /// Hides the region list's own object.
  void s1();

  /// The service's region codes by list position.
  static constexpr std::array<std::string_view, 5> kRegions{"eu", "in", "rue", "sa", "us"};
};

}  // namespace moto::online
