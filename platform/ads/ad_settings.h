#pragma once

// The deployment's advertising settings: which application and ad units a phone asks for, and
// how the stand-in kit behaves.

#include <filesystem>
#include <string>

namespace moto::ads {

struct AdSettings {
  /// Advertising application identifier, passed to the kit when it initialises.
  std::string applicationId;
  /// Ad unit of the top-of-screen banner.
  std::string bannerUnitId;
  /// Ad unit of the full-screen interstitial.
  std::string interstitialUnitId;
  /// Game seconds from a load request until the advertisement is ready (0: at once).
  float loadDelaySeconds = 1.0f;
};

/// Reads settings from a JSON object file over `into`; keys missing from the file keep their
/// values. Throws ContentError naming the file and the key when the file is unreadable or a
/// value has the wrong type.
void LoadAdSettings(const std::filesystem::path& file, AdSettings& into);

}  // namespace moto::ads
