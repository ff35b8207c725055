// The fixed measures of the main window, in points (one point is one device-independent pixel), and the
// width rule of the content column.
#pragma once

#include <algorithm>

namespace quv::app_layout {

inline constexpr double topbarHeight = 56;
inline constexpr double railWidth = 80;
inline constexpr double railLogoSize = 48;
inline constexpr double pillWidth = 64;
inline constexpr double pillHeight = 32;
inline constexpr double contentMaxWidth = 720;
inline constexpr double rowMinHeight = 56;
inline constexpr double buttonHeight = 48;
inline constexpr double buttonRadius = 28;
inline constexpr double cardRadius = 12;
inline constexpr double cardPadding = 16;
inline constexpr double bubbleRadius = 24;
inline constexpr double bubbleTail = 8;
inline constexpr double floatingShadowRadius = 2;

// The smaller of the available width and contentMaxWidth, never below 0.
inline double contentWidth(double available) { return std::max(0.0, std::min(available, contentMaxWidth)); }

}  // namespace quv::app_layout
