/*
 * Hands the stick record's eleven fields to a visitor, each under its own name.
 */
#include "records/stick_input.h"

namespace moto::records {

void StickInput::InputFields(FieldVisitor& v) {
  v("w", w);
  v("s", s);
  v("a", a);
  v("d", d);
  v("tw", tw);
  v("ts", ts);
  v("ta", ta);
  v("td", td);
  v("sl", sl);
  v("sc", sc);
  v("dj", dj);
}

}  // namespace moto::records
