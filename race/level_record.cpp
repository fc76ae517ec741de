/*
 * Extends the record's inherited field list with the three button handlers, callable by name.
 */
#include "race/level_record.h"

namespace moto::race {

void gk::Fields(FieldVisitor& v) {
  LevelRecord::Fields(v);
  v.Method("St", [this] { St(); });
  v.Method("me", [this] { me(); });
  v.Method("ok", [this] { ok(); });
}

}  // namespace moto::race
