// Reads a screenshot and checks what a person would look for in it. Usage:
//   png_probe FILE [check ...]
// checks:
//   size=WxH                     the picture's size
//   varied=X0,Y0,X1,Y1           the region is not one flat colour (something is drawn there)
//   colour=X0,Y0,X1,Y1,R,G,B,T   some pixel of the region lies within T of the colour
//   nocolour=X0,Y0,X1,Y1,R,G,B,T no pixel of the region lies within T of the colour
//   sky=X0,Y0,X1,Y1              most of the region is sky (blue over red and green)
//   hue=X0,Y0,X1,Y1,C,LO,HI      the share of the region's pixels whose channel C (0 red, 1 green,
//                                2 blue) stands clear of the other two lies within LO..HI (a
//                                bike's paint in front of the camera, or its absence)
//   flat=X0,Y0,X1,Y1,R,G,B,T     every pixel of the region lies within T of the colour
//   mostly=X0,Y0,X1,Y1,R,G,B,T   at least three in five pixels of the region lie within T of it
//   none=X0,Y0,X1,Y1,R,G,B,T     no pixel of the region lies within T of the colour
//   blocky=X0,Y0,X1,Y1           the region is drawn in blocks of 2 by 2 equal pixels (a picture
//                                drawn at half the resolution and stretched without smoothing)
//   fine=X0,Y0,X1,Y1             the opposite of blocky: drawn at the window's full resolution
//   tinted=X0,Y0,X1,Y1,C,D       some pixel's channel C (r, g or b) exceeds both others by D
//   print=X,Y                    prints the pixel there (always passes; for writing checks)
// Coordinates are fractions of the width and height, from the top left.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

struct Picture {
  int w = 0, h = 0;
  unsigned char* px = nullptr;
  const unsigned char* at(int x, int y) const { return px + (static_cast<std::size_t>(y) * w + x) * 3; }
};

std::vector<double> Numbers(const std::string& list) {
  std::vector<double> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = list.find(',', start);
    out.push_back(std::atof(list.substr(start, comma - start).c_str()));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

template <class F>
void ForRegion(const Picture& p, const std::vector<double>& n, F f) {
  const int x0 = static_cast<int>(n[0] * p.w), y0 = static_cast<int>(n[1] * p.h);
  const int x1 = static_cast<int>(n[2] * p.w), y1 = static_cast<int>(n[3] * p.h);
  for (int y = y0; y < y1 && y < p.h; ++y)
    for (int x = x0; x < x1 && x < p.w; ++x) f(p.at(x, y));
}

// Each check reads its region and numbers from `args`; `kind` tells apart the checks that share
// one way of counting.
bool Varied(const Picture& p, const std::string&, const std::string& args) {
  int lo = 255 * 3, hi = 0;
  ForRegion(p, Numbers(args), [&](const unsigned char* c) {
    const int v = c[0] + c[1] + c[2];
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  });
  return hi - lo > 60;
}

bool AnyColour(const Picture& p, const std::string& kind, const std::string& args) {
  const auto n = Numbers(args);
  bool ok = false;
  ForRegion(p, n, [&](const unsigned char* c) {
    ok = ok || (std::abs(c[0] - n[4]) <= n[7] && std::abs(c[1] - n[5]) <= n[7] && std::abs(c[2] - n[6]) <= n[7]);
  });
  return kind == "nocolour" ? !ok : ok;
}

bool Sky(const Picture& p, const std::string&, const std::string& args) {
  long sky = 0, all = 0;
  ForRegion(p, Numbers(args), [&](const unsigned char* c) {
    ++all;
    sky += c[2] > c[0] + 20 && c[2] >= c[1];
  });
  return all > 0 && sky * 2 > all;
}

bool Hue(const Picture& p, const std::string&, const std::string& args) {
  const auto n = Numbers(args);
  const int c = static_cast<int>(n[4]);
  long hits = 0, all = 0;
  ForRegion(p, n, [&](const unsigned char* px) {
    ++all;
    hits += px[c] > px[(c + 1) % 3] + 25 && px[c] > px[(c + 2) % 3] + 25;
  });
  const double share = all > 0 ? static_cast<double>(hits) / static_cast<double>(all) : 0;
  std::printf("     share %.4f\n", share);
  return c >= 0 && c < 3 && share >= n[5] && share <= n[6];
}

bool ShareOfColour(const Picture& p, const std::string& kind, const std::string& args) {
  const auto n = Numbers(args);
  long near = 0, all = 0;
  ForRegion(p, n, [&](const unsigned char* c) {
    ++all;
    near += std::abs(c[0] - n[4]) <= n[7] && std::abs(c[1] - n[5]) <= n[7] && std::abs(c[2] - n[6]) <= n[7];
  });
  return all > 0 && (kind == "flat" ? near == all : kind == "mostly" ? near * 5 >= all * 3 : near == 0);
}

bool Blocks(const Picture& p, const std::string& kind, const std::string& args) {
  const auto n = Numbers(args);
  const int x0 = static_cast<int>(n[0] * p.w) & ~1, y0 = static_cast<int>(n[1] * p.h) & ~1;
  const int x1 = static_cast<int>(n[2] * p.w), y1 = static_cast<int>(n[3] * p.h);
  long same = 0, pairs = 0;
  auto eq = [](const unsigned char* a, const unsigned char* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; };
  for (int y = y0; y + 1 < y1 && y + 1 < p.h; y += 2)
    for (int x = x0; x + 1 < x1 && x + 1 < p.w; x += 2) {
      pairs += 3;
      same += eq(p.at(x, y), p.at(x + 1, y)) + eq(p.at(x, y), p.at(x, y + 1)) + eq(p.at(x, y), p.at(x + 1, y + 1));
    }
  return pairs > 0 && (same * 100 >= pairs * 95) == (kind == "blocky");
}

bool Tinted(const Picture& p, const std::string&, const std::string& args) {
  const auto n = Numbers(args);
  const auto comma = args.rfind(',', args.rfind(',') - 1);
  const char channel = args[comma + 1];
  const int k = channel == 'r' ? 0 : channel == 'g' ? 1 : 2;
  const double by = n[5];
  bool ok = false;
  ForRegion(p, n, [&](const unsigned char* c) {
    ok = ok || (c[k] - c[(k + 1) % 3] >= by && c[k] - c[(k + 2) % 3] >= by);
  });
  return ok;
}

bool Print(const Picture& p, const std::string&, const std::string& args) {
  const auto n = Numbers(args);
  const int x = static_cast<int>(n[0] * p.w), y = static_cast<int>(n[1] * p.h);
  const unsigned char* c = p.at(std::min(x, p.w - 1), std::min(y, p.h - 1));
  std::printf("     pixel %d,%d = %d,%d,%d\n", x, y, c[0], c[1], c[2]);
  return true;
}

bool Size(const Picture& p, const std::string&, const std::string& args) {
  return args == std::to_string(p.w) + "x" + std::to_string(p.h);
}

using Check = bool (*)(const Picture&, const std::string& kind, const std::string& args);
const std::map<std::string, Check> kChecks = {
    {"size", Size},           {"varied", Varied},       {"colour", AnyColour}, {"nocolour", AnyColour},
    {"sky", Sky},             {"hue", Hue},             {"flat", ShareOfColour}, {"mostly", ShareOfColour},
    {"none", ShareOfColour},  {"blocky", Blocks},       {"fine", Blocks},      {"tinted", Tinted},
    {"print", Print},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: png_probe FILE [size=WxH] [varied=...] [colour=...] [sky=...]\n");
    return 2;
  }
  Picture p;
  int channels = 0;
  p.px = stbi_load(argv[1], &p.w, &p.h, &channels, 3);
  if (!p.px) {
    std::fprintf(stderr, "png_probe: %s cannot be read as a picture\n", argv[1]);
    return 1;
  }
  int failed = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string check = argv[i];
    const auto eq = check.find('=');
    const std::string kind = check.substr(0, eq), args = eq == std::string::npos ? "" : check.substr(eq + 1);
    const auto it = kChecks.find(kind);
    if (it == kChecks.end()) {
      std::fprintf(stderr, "png_probe: unknown check %s\n", check.c_str());
      return 2;
    }
    const bool ok = it->second(p, kind, args);
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", check.c_str());
    failed += !ok;
  }
  stbi_image_free(p.px);
  std::printf("%d passed, %d failed\n", argc - 2 - failed, failed);
  return failed ? 1 : 0;
}
