/*
 * Exposes the record's fields and its three button handlers to a visitor under fixed string names.
 */
#include "race/level_record.h"

namespace moto::race {

void gk::Fields(FieldVisitor& v) {
  v("g", g);
  v("j", j);
  v("a", a);
  v("b", b);
  v("b1", b1);
  v("n", n);
  v("c", c);
  v("l", l);
  v.Method("St", [this] { St(); });
  v.Method("me", [this] { me(); });
  v.Method("ok", [this] { ok(); });
}

}  // namespace moto::race
