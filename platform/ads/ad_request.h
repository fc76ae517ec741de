#pragma once

// Small values passed to and from the kit's advertisements.

namespace moto::ads {

/// What a load asks the ad network for. The game sends the default request: no targeting, no
/// extras, so the type carries nothing yet.
struct AdRequest {
  static AdRequest Default() { return {}; }
};

/// The kit's standard banner size (320 by 50 density-independent pixels).
enum class AdSize { Banner };

/// Where a banner sits on the screen.
enum class AdPosition { Top, Bottom };

/// Where a load stands. A load finishes a fixed delay of game time after it was asked for.
enum class LoadState { NotRequested, Loading, Loaded, Failed };

/// Arguments of the kit's events; none are defined yet.
struct AdEventArgs {};

}  // namespace moto::ads
