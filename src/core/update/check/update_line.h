// UpdateLine: the two update lines, release builds and development builds, with the rule of what may be
// installed over what and the texts of moving the app from one line to the other.
#pragma once

#include <string>

#include "core/update/app_version.h"

namespace quv {

struct UpdateLine {
  UpdateLine() = delete;

  // The line's display name: 개발판 or 정식판.
  static std::string name(bool dev);
  // Always across lines; on one line only a higher version.
  static bool installable(const AppVersion& current, const AppVersion& latest);
  // The button that moves the app to the other line: 개발판으로 옮기기… for a release build.
  static std::string moveLabel(const AppVersion& current);
  // What the user confirms before `target` replaces `current` on a move between lines.
  static std::string confirmation(const AppVersion& current, const AppVersion& target);
};

}  // namespace quv
