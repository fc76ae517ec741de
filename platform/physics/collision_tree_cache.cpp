#include "platform/physics/collision_tree_cache.h"

#include "platform/engine/bounded_read.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>
#include <thread>

namespace moto::physics_detail {
namespace {

// A file: the header, the tree's contents, then a checksum of both. The header says which build
// of the physics library made the tree, on what kind of machine, for which mesh.
constexpr char kMagic[8] = {'m', 'o', 't', 'o', 't', 'r', 'e', 'e'};
constexpr std::uint32_t kFormat = 1;
constexpr std::uint32_t kByteOrder = 0x01020304;

struct Header {
  char magic[8];
  std::uint32_t format, bulletVersion, byteOrder, pointerSize, scalarSize, triangles, vertices, reserved;
  std::uint64_t meshKey, contentsSize;
};
static_assert(sizeof(Header) == 56, "the header is written as it lies in memory");

// One node as the walks read it: its quantized bounds and its escape index (an inner node,
// negative) or its triangle (a leaf).
constexpr std::size_t kNodeBytes = 6 * sizeof(unsigned short) + sizeof(int);
constexpr std::size_t kSubtreeBytes = 6 * sizeof(unsigned short) + 2 * sizeof(int);
constexpr std::size_t kFixedBytes = 9 * sizeof(float) + 4 * sizeof(int);

// "0123456789abcdef.tree": the mesh's key in hex, as FileFor names it.
bool IsTreeName(const std::string& name) {
  return name.size() == 21 && name.ends_with(".tree") && name.find_first_not_of("0123456789abcdef") == 16;
}

// A tree being written, or left half written by a writer that was stopped: "<tree>.part-...".
bool IsPartName(const std::string& name) {
  return name.size() > 27 && IsTreeName(name.substr(0, 21)) && name.compare(21, 6, ".part-") == 0;
}

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// A fast hash of bytes (four lanes of 64-bit words), for a key and against damage: any changed
// bit changes it. Not a defence against someone who writes the cache folder on purpose; what a
// file can make a walk do is bounded by the checks of CollisionTree::Read instead.
std::uint64_t HashBytes(const void* data, std::size_t n, std::uint64_t seed) {
  constexpr std::uint64_t kPrime = 0x9e3779b97f4a7c15ull;
  const auto* p = static_cast<const unsigned char*>(data);
  std::uint64_t lane[4] = {seed ^ 0x243f6a8885a308d3ull, seed ^ 0x13198a2e03707344ull, seed ^ 0xa4093822299f31d0ull,
                           seed ^ 0x082efa98ec4e6c89ull};
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32)
    for (int k = 0; k < 4; ++k) {
      std::uint64_t w;
      std::memcpy(&w, p + i + 8 * k, 8);
      lane[k] = Rotl(lane[k] ^ w, 29) * kPrime;
    }
  std::uint64_t tail = 0;
  for (; i < n; ++i) tail = (tail ^ p[i]) * kPrime;
  std::uint64_t h = Mix(n ^ kPrime);
  for (std::uint64_t l : lane) h = Mix(h ^ Mix(l));
  return Mix(h ^ tail);
}

std::uint64_t MeshKey(const TreeMesh& mesh) {
  const float bounds[6] = {mesh.low.x(), mesh.low.y(), mesh.low.z(), mesh.high.x(), mesh.high.y(), mesh.high.z()};
  std::uint64_t key = HashBytes(bounds, sizeof bounds, kFormat);
  key = HashBytes(mesh.vertices.data(), mesh.vertices.size() * sizeof(float), key);
  return HashBytes(mesh.indices.data(), mesh.indices.size() * sizeof(int), key);
}

Header HeaderFor(const TreeMesh& mesh, std::uint64_t key, std::uint64_t contentsSize) {
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.format = kFormat;
  // Another version of the library may build another tree for the same mesh; the tree must be
  // the one this build would make, so that a race runs the same with and without the file.
  h.bulletVersion = static_cast<std::uint32_t>(btGetVersion());
  h.byteOrder = kByteOrder;
  h.pointerSize = sizeof(void*);
  h.scalarSize = sizeof(btScalar);
  h.triangles = static_cast<std::uint32_t>(mesh.indices.size() / 3);
  h.vertices = static_cast<std::uint32_t>(mesh.vertices.size() / 3);
  h.meshKey = key;
  h.contentsSize = contentsSize;
  return h;
}

class Writer {
 public:
  explicit Writer(std::vector<unsigned char>& out) : out_(out) {}
  template <class T>
  void Put(T v) {
    const std::size_t at = out_.size();
    out_.resize(at + sizeof v);
    std::memcpy(out_.data() + at, &v, sizeof v);
  }
  void Put(const btVector3& v) {
    Put(v.x());
    Put(v.y());
    Put(v.z());
  }
  void Put(const unsigned short (&q)[3]) {
    for (unsigned short s : q) Put(s);
  }

 private:
  std::vector<unsigned char>& out_;
};

class Reader {
 public:
  Reader(const unsigned char* p, std::size_t n) : p_(p), end_(p + n) {}
  template <class T>
  T Get() {
    T v{};
    if (std::size_t(end_ - p_) < sizeof v) {
      ok_ = false;
      return v;
    }
    std::memcpy(&v, p_, sizeof v);
    p_ += sizeof v;
    return v;
  }
  btVector3 GetVector() {
    const float x = Get<float>(), y = Get<float>(), z = Get<float>();
    return {x, y, z};
  }
  void Get(unsigned short (&q)[3]) {
    for (unsigned short& s : q) s = Get<unsigned short>();
  }
  bool ok() const { return ok_; }
  bool atEnd() const { return p_ == end_; }

 private:
  const unsigned char* p_;
  const unsigned char* end_;
  bool ok_ = true;
};

bool SameBits(const btVector3& a, const btVector3& b) {
  for (int i = 0; i < 3; ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(btScalar)) != 0) return false;
  return true;
}

bool ReadWholeFile(const std::filesystem::path& path, std::size_t bound, std::vector<unsigned char>& bytes) {
  // A pipe or a device in a tree's place is built over, never waited on or read.
  if (!NotAPlainFile(path).empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size <= 0 || static_cast<std::uint64_t>(size) > bound) return false;
  in.seekg(0);
  bytes.resize(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  return in.gcount() == size;
}

}  // namespace

std::unique_ptr<CollisionTree> CollisionTree::Build(const TreeMesh& mesh) {
  auto tree = std::make_unique<CollisionTree>();
  // As a mesh shape builds its own tree: quantized nodes over the shape's bounds.
  tree->build(&mesh.meshInterface, true, mesh.low, mesh.high);
  return tree;
}

std::vector<unsigned char> CollisionTree::Contents() const {
  std::vector<unsigned char> out;
  out.reserve(kFixedBytes + std::size_t(m_curNodeIndex) * kNodeBytes + std::size_t(m_SubtreeHeaders.size()) * kSubtreeBytes);
  Writer w(out);
  w.Put(m_bvhAabbMin);
  w.Put(m_bvhAabbMax);
  w.Put(m_bvhQuantization);
  w.Put(int(m_useQuantization));
  w.Put(int(m_traversalMode));
  w.Put(m_curNodeIndex);
  w.Put(m_SubtreeHeaders.size());
  for (int i = 0; i < m_curNodeIndex; ++i) {
    const btQuantizedBvhNode& n = m_quantizedContiguousNodes[i];
    w.Put(n.m_quantizedAabbMin);
    w.Put(n.m_quantizedAabbMax);
    w.Put(n.m_escapeIndexOrTriangleIndex);
  }
  for (int i = 0; i < m_SubtreeHeaders.size(); ++i) {
    const btBvhSubtreeInfo& s = m_SubtreeHeaders[i];
    w.Put(s.m_quantizedAabbMin);
    w.Put(s.m_quantizedAabbMax);
    w.Put(s.m_rootNodeIndex);
    w.Put(s.m_subtreeSize);
  }
  return out;
}

std::unique_ptr<CollisionTree> CollisionTree::Read(const unsigned char* bytes, std::size_t size, const TreeMesh& mesh) {
  const int triangles = static_cast<int>(mesh.indices.size() / 3);
  if (triangles < 1) return nullptr;
  auto tree = std::make_unique<CollisionTree>();
  // The quantization a build over these bounds sets up; the file must hold exactly it.
  tree->setQuantizationValues(mesh.low, mesh.high);
  Reader r(bytes, size);
  const btVector3 low = r.GetVector(), high = r.GetVector(), quantization = r.GetVector();
  const int quantized = r.Get<int>(), mode = r.Get<int>(), nodes = r.Get<int>(), subtrees = r.Get<int>();
  if (!r.ok() || !SameBits(low, tree->m_bvhAabbMin) || !SameBits(high, tree->m_bvhAabbMax) ||
      !SameBits(quantization, tree->m_bvhQuantization) || quantized != 1 || mode != int(tree->m_traversalMode))
    return nullptr;
  // A tree of n leaves has n - 1 inner nodes; the subtrees are at most one a node.
  if (nodes != 2 * triangles - 1 || subtrees < 1 || subtrees > nodes) return nullptr;
  if (size != kFixedBytes + std::size_t(nodes) * kNodeBytes + std::size_t(subtrees) * kSubtreeBytes) return nullptr;

  tree->m_curNodeIndex = nodes;
  tree->m_quantizedContiguousNodes.resize(2 * triangles);
  for (int i = 0; i < nodes; ++i) {
    btQuantizedBvhNode& n = tree->m_quantizedContiguousNodes[i];
    r.Get(n.m_quantizedAabbMin);
    r.Get(n.m_quantizedAabbMax);
    n.m_escapeIndexOrTriangleIndex = r.Get<int>();
    // A leaf names a triangle of part 0; an inner node's escape skips at least its two leaves
    // and lands inside the tree or just past its end.
    if (n.isLeafNode() ? n.m_escapeIndexOrTriangleIndex >= triangles
                       : n.m_escapeIndexOrTriangleIndex > -3 || i - n.m_escapeIndexOrTriangleIndex > nodes)
      return nullptr;
  }
  btBvhSubtreeInfo blank;
  for (int k = 0; k < 3; ++k) {
    blank.m_quantizedAabbMin[k] = blank.m_quantizedAabbMax[k] = 0;
    blank.m_padding[k] = 0;
  }
  blank.m_rootNodeIndex = blank.m_subtreeSize = 0;
  tree->m_SubtreeHeaders.resize(subtrees, blank);
  for (int i = 0; i < subtrees; ++i) {
    btBvhSubtreeInfo& s = tree->m_SubtreeHeaders[i];
    r.Get(s.m_quantizedAabbMin);
    r.Get(s.m_quantizedAabbMax);
    s.m_rootNodeIndex = r.Get<int>();
    s.m_subtreeSize = r.Get<int>();
    if (s.m_rootNodeIndex < 0 || s.m_subtreeSize < 1 || s.m_rootNodeIndex >= nodes ||
        s.m_subtreeSize > nodes - s.m_rootNodeIndex)
      return nullptr;
  }
  if (!r.ok() || !r.atEnd()) return nullptr;
  tree->m_subtreeHeaderCount = subtrees;
  return tree;
}

std::filesystem::path CollisionTreeCache::FileFor(const TreeMesh& mesh) const {
  if (folder_.empty()) return {};
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.tree", static_cast<unsigned long long>(MeshKey(mesh)));
  return folder_ / name;
}

std::unique_ptr<CollisionTree> CollisionTreeCache::TreeFor(const TreeMesh& mesh) {
  if (!folder_.empty() && !mesh.indices.empty()) {
    const std::uint64_t key = MeshKey(mesh);
    if (auto tree = Load(mesh, key)) {
      ++loaded_;
      std::error_code ec;
      std::filesystem::last_write_time(FileFor(mesh), std::filesystem::file_time_type::clock::now(), ec);
      return tree;
    }
    auto tree = CollisionTree::Build(mesh);
    ++built_;
    Keep(*tree, mesh, key);
    return tree;
  }
  ++built_;
  return CollisionTree::Build(mesh);
}

std::unique_ptr<CollisionTree> CollisionTreeCache::Load(const TreeMesh& mesh, std::uint64_t key) const {
  const std::size_t triangles = mesh.indices.size() / 3;
  const std::size_t bound = sizeof(Header) + kFixedBytes + 2 * triangles * (kNodeBytes + kSubtreeBytes) + 8;
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(FileFor(mesh), bound, bytes) || bytes.size() < sizeof(Header) + 8) return nullptr;
  Header h;
  std::memcpy(&h, bytes.data(), sizeof h);
  const Header want = HeaderFor(mesh, key, bytes.size() - sizeof(Header) - 8);
  if (std::memcmp(&h, &want, sizeof h) != 0) return nullptr;
  std::uint64_t checksum;
  std::memcpy(&checksum, bytes.data() + bytes.size() - 8, 8);
  if (checksum != HashBytes(bytes.data(), bytes.size() - 8, key)) return nullptr;
  return CollisionTree::Read(bytes.data() + sizeof(Header), bytes.size() - sizeof(Header) - 8, mesh);
}

void CollisionTreeCache::Keep(const CollisionTree& tree, const TreeMesh& mesh, std::uint64_t key) const {
  const std::vector<unsigned char> contents = tree.Contents();
  const Header h = HeaderFor(mesh, key, contents.size());
  std::vector<unsigned char> bytes(sizeof h);
  std::memcpy(bytes.data(), &h, sizeof h);
  bytes.insert(bytes.end(), contents.begin(), contents.end());
  const std::uint64_t checksum = HashBytes(bytes.data(), bytes.size(), key);
  bytes.resize(bytes.size() + 8);
  std::memcpy(bytes.data() + bytes.size() - 8, &checksum, 8);

  // Written beside its place and renamed into it, so that a reader (another race starting at the
  // same moment) sees a whole file or none. A folder that cannot be written only costs the build
  // at the next load.
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  const std::filesystem::path file = FileFor(mesh);
  std::filesystem::path part = file;
  part += ".part-" + std::to_string(::getpid()) + "-" +
          std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::filesystem::remove(part, ec);
      return;
    }
  }
  std::filesystem::rename(part, file, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    return;
  }
  Prune(file);
}

void CollisionTreeCache::Prune(const std::filesystem::path& kept) const {
  namespace fs = std::filesystem;
  struct Tree {
    fs::file_time_type used;
    std::uintmax_t size;
    fs::path path;
  };
  std::vector<Tree> trees;
  std::uintmax_t total = 0;
  const auto now = fs::file_time_type::clock::now();
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code fileError;
    // Only plain files of the names this cache writes; a link is never followed out of the folder.
    if (it->symlink_status(fileError).type() != fs::file_type::regular) continue;
    const fs::path& path = it->path();
    const fs::file_time_type used = it->last_write_time(fileError);
    if (fileError) continue;
    const std::string name = path.filename().string();
    if (IsPartName(name)) {
      if (now - used > std::chrono::hours(1)) fs::remove(path, fileError);  // its writer is long gone
      continue;
    }
    if (!IsTreeName(name)) continue;
    const std::uintmax_t size = it->file_size(fileError);
    if (fileError) continue;
    total += size;
    trees.push_back({used, size, path});
  }
  std::sort(trees.begin(), trees.end(), [](const Tree& a, const Tree& b) { return a.used < b.used; });
  for (const Tree& t : trees) {
    if (total <= keptBytes_) break;
    if (t.path == kept) continue;
    if (fs::remove(t.path, ec)) total -= t.size;
  }
}

}  // namespace moto::physics_detail
