#pragma once

// The phone's display as state: the render resolution and full-screen mode, and the picture
// quality level. Nothing here draws; the viewer reads it, headless runs and tests check it.

#include <cstddef>
#include <string>
#include <vector>

namespace moto {

/// Render resolution and full-screen mode.
class Screen {
 public:
  int width() const { return width_; }    ///< render width, pixels
  int height() const { return height_; }  ///< render height, pixels
  bool fullScreen() const { return fullScreen_; }
  /// Sets the render size and full-screen mode together. Sizes below 1 pixel are refused and
  /// leave the screen as it was: a window without area cannot be drawn into.
  void SetResolution(int width, int height, bool fullScreen);
  /// Enters or leaves full-screen mode, keeping the resolution.
  void SetFullScreen(bool fullScreen);
  /// How many resolution or mode changes were asked for (the viewer re-creates its window then).
  int changes() const { return changes_; }

 private:
  int width_ = 1280;
  int height_ = 720;
  bool fullScreen_ = true;
  int changes_ = 0;
};

/// The quality levels of the project settings, numbered from 0 (lowest) to count() - 1.
class QualitySettings {
 public:
  QualitySettings();
  /// Names of the levels in order, lowest first.
  const std::vector<std::string>& names() const { return names_; }
  int count() const { return static_cast<int>(names_.size()); }
  int level() const { return level_; }
  const std::string& levelName() const { return names_[static_cast<std::size_t>(level_)]; }
  /// Switches to `level`, limited to the levels that exist. With `applyExpensiveChanges` the
  /// costly parts of the switch (anti-aliasing, texture sizes) are applied at once rather than
  /// when they next come up.
  void SetQualityLevel(int level, bool applyExpensiveChanges = true);
  /// Whether the last switch asked for its expensive changes at once.
  bool expensiveChangesApplied() const { return expensiveChangesApplied_; }

 private:
  std::vector<std::string> names_;
  int level_;
  bool expensiveChangesApplied_ = false;
};

}  // namespace moto
