#include "platform/engine/bounded_read.h"

namespace moto {

BoundedRead ReadBounded(std::istream& in, std::size_t bound, std::string& out,
                        const std::function<bool(std::string_view)>& stop) {
  out.clear();
  char piece[1 << 16];
  while (in) {
    in.read(piece, std::streamsize(sizeof piece));
    out.append(piece, std::size_t(in.gcount()));
    if (out.size() > bound) return BoundedRead::TooLarge;
    if (stop && stop(out)) return BoundedRead::Stopped;
  }
  return in.bad() ? BoundedRead::Failed : BoundedRead::Whole;
}

}  // namespace moto
