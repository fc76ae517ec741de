/*
 * Reads streams under a size limit, and names the kinds of path that are not plain files.
 */
#include "platform/engine/bounded_read.h"

namespace moto {

BoundedRead ReadBounded(std::istream& in, std::size_t bound, std::string& out,
                        const std::function<bool(std::string_view)>& stop) {
  out.clear();
  char piece[1 << 16];
  while (in) {
    in.read(piece, std::streamsize(sizeof piece));
    // The last piece is usually short and sets the fail bit, but gcount still counts its bytes.
    out.append(piece, std::size_t(in.gcount()));
    // Exactly `bound` bytes still pass; on TooLarge, `out` may exceed the bound by up to one
    // piece.
    if (out.size() > bound) return BoundedRead::TooLarge;
    if (stop && stop(out)) return BoundedRead::Stopped;
  }
  return in.bad() ? BoundedRead::Failed : BoundedRead::Whole;
}

std::string NotAPlainFile(const std::filesystem::path& path) {
  std::error_code ec;
  switch (std::filesystem::status(path, ec).type()) {
    case std::filesystem::file_type::regular:
    case std::filesystem::file_type::not_found:
    // A missing path or failed lookup gives no description here.
    case std::filesystem::file_type::none: return {};
    case std::filesystem::file_type::directory: return "a folder";
    case std::filesystem::file_type::fifo: return "a named pipe";
    case std::filesystem::file_type::socket: return "a socket";
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block: return "a device";
    default: return ec ? std::string() : "not a plain file";
  }
}

}  // namespace moto
