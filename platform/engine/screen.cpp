/*
 * Records display and quality requests as plain state; accepted screen requests raise changes_
 * even when they repeat the current values, while a refused size does not.
 */
#include "platform/engine/screen.h"

#include <algorithm>

namespace moto {

void Screen::SetResolution(int width, int height, bool fullScreen) {
  if (width < 1 || height < 1) return;
  width_ = width;
  height_ = height;
  fullScreen_ = fullScreen;
  ++changes_;
}

void Screen::SetFullScreen(bool fullScreen) {
  fullScreen_ = fullScreen;
  ++changes_;
}

QualitySettings::QualitySettings()
    : names_{"Very Low", "Low", "Medium", "High", "Very High", "Ultra"},
      // A phone starts at the highest level the project offers.
      level_(static_cast<int>(names_.size()) - 1) {}

void QualitySettings::SetQualityLevel(int level, bool applyExpensiveChanges) {
  level_ = std::clamp(level, 0, count() - 1);
  expensiveChangesApplied_ = applyExpensiveChanges;
}

}  // namespace moto
