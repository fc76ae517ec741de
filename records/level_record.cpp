/*
 * Names the record's fields for a visitor; `race::gk` calls this before adding its buttons.
 */
#include "records/level_record.h"

namespace moto::records {

void LevelRecord::Fields(FieldVisitor& v) {
  v("g", g);
  v("j", j);
  v("a", a);
  v("b", b);
  v("b1", b1);
  v("n", n);
  v("c", c);
  v("l", l);
}

}  // namespace moto::records
