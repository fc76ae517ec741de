#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

namespace moto {

enum class BoundedRead { Whole, TooLarge, Stopped, Failed };

/// Reads a stream in pieces until it ends, it passes `bound` bytes, or `stop` (asked after each
/// piece with what has been read so far) says enough. A file's size cannot be trusted beforehand:
/// a device or a pipe has none, and one that never ends must cost no more than its bound. Reading
/// piece by piece also keeps a small file's cost to its own size.
BoundedRead ReadBounded(std::istream& in, std::size_t bound, std::string& out,
                        const std::function<bool(std::string_view)>& stop = {});

/// What `path` is when it is there but is not a plain file ("a folder", "a named pipe", "a
/// device", "a socket"), or empty. Opening a named pipe to read it waits for a writer that may
/// never come, and a device may never end: readers of outside files ask this before they open.
std::string NotAPlainFile(const std::filesystem::path& path);

}  // namespace moto
