#pragma once

// The scene contract check: every scene of the build list and every bike template is loaded and
// compared with the names the components look up (objects, components, tags, layers, waypoints).

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "game/phone.h"

namespace moto::apps {

struct ContractProblem {
  std::string file;  ///< scene or template name
  std::string what;  ///< what is missing or wrong, naming the object and component
};

/// Checks the content folder of `phone` (its default when empty). Scenes of the build list that
/// have no file yet are listed in `skipped`, not counted as problems.
std::vector<ContractProblem> CheckSceneContract(const game::PhoneOptions& phone, std::vector<std::string>* skipped = nullptr);

/// `moto check-scenes`: prints every problem and returns 1 when there is one, else 0.
int RunCheckScenes(const game::PhoneOptions& phone, std::ostream& out);

}  // namespace moto::apps
