/*
 * Finds the level record and a bike's root afresh on each call, caching nothing.
 */
#include "race/scene_lookups.h"

#include "race/level_record.h"
#include "records/scene_names.h"

namespace moto::race {

gk* FindLevelRecord(World& world) { return FindOn<gk>(world, scene_names::kLevelObject); }

bool RaceAgainstComputer(World& world) {
  // Tested first, so a stored 1 decides even when the level object is absent.
  if (world.prefs().GetInt("ai") == 1) return true;
  const gk* level = FindLevelRecord(world);
  return level && level->againstComputer();
}

GameObject* BikeRootOf(GameObject& collider) {
  // A collider with a parent but no grandparent yields null, not that parent.
  Transform* parent = collider.transform().parent();
  Transform* root = parent ? parent->parent() : nullptr;
  return root ? &root->gameObject() : nullptr;
}

}  // namespace moto::race
