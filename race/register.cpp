#include "race/register.h"

#include "race/level_record.h"

namespace moto::race {

void RegisterRaceComponents(ComponentRegistry& registry) { registry.Register<gk>(); }

}  // namespace moto::race
