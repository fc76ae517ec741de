#pragma once

// What each of the engine's quality levels draws, from "Very Low" (0), the plainest and
// cheapest, to "Ultra" (5), the richest. Every step up draws at least as much as the one below
// and something more, so a player who steps through the levels sees each one change the picture.

#include <array>

namespace moto::render {

struct RenderQuality {
  float resolutionScale;  ///< the 3D picture is drawn at this fraction of the window's pixels
  bool smoothUpscale;     ///< a reduced picture is smoothed when stretched; off shows its pixels
  int antiAliasing;       ///< samples per pixel of the 3D picture (0: none)
  float drawDistance;     ///< metres to the far edge of what is drawn, faded into the haze
  int castLights;         ///< lamps, nearest first, whose light falls on the road and the bikes
  bool glow;              ///< lit lamps shine with a halo
  bool operator==(const RenderQuality&) const = default;
};

inline constexpr std::array<RenderQuality, 6> kQualityLevels = {{
    {0.5f, false, 0, 250, 0, false},   // Very Low
    {0.75f, true, 0, 450, 2, false},   // Low
    {1.0f, true, 0, 700, 4, true},     // Medium
    {1.0f, true, 0, 1000, 8, true},    // High
    {1.0f, true, 2, 1600, 12, true},   // Very High
    {1.0f, true, 4, 3000, 16, true},   // Ultra
}};

/// The quality of a level; levels outside 0..5 take the nearest one.
inline const RenderQuality& QualityOf(int level) {
  return kQualityLevels[static_cast<std::size_t>(level < 0 ? 0 : level > 5 ? 5 : level)];
}

/// Most lights a level casts, which sizes the shader's light arrays.
inline constexpr int kMaxCastLights = 16;

}  // namespace moto::render
