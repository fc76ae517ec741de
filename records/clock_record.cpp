/*
 * Hands a visitor the clock's three fields by name; `sj` inherits this unchanged.
 */
#include "records/clock_record.h"

namespace moto::records {

void ClockRecord::Fields(FieldVisitor& v) {
  v("visitBackTime", visitBackTime);
  v("t", t);
  v("b", b);
}

}  // namespace moto::records
