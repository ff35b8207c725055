#include "app/terminal/terminal_colors.h"

#include <QtGui/QPalette>

namespace quv::app {

namespace {

constexpr TerminalColor rgb(std::uint32_t value) {
  return TerminalColor{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                       static_cast<std::uint8_t>(value)};
}

// Black, red, green, yellow, blue, magenta, cyan, white; then their bright forms. On white, "white" is a light
// grey and yellow a dark amber, so that both stay readable.
constexpr TerminalPalette lightPalette{
    rgb(0x000000), rgb(0xB42A22), rgb(0x1F7A2E), rgb(0x8A6100), rgb(0x1D55B8), rgb(0x9B2C93), rgb(0x0B7480),
    rgb(0xA8ADB3), rgb(0x5A5F66), rgb(0xD93F36), rgb(0x2E9A40), rgb(0xA67B00), rgb(0x3574E0), rgb(0xBC45B3),
    rgb(0x1595A3), rgb(0xD0D4D9),
};

constexpr TerminalPalette darkPalette{
    rgb(0x1C1F22), rgb(0xE5645B), rgb(0x6CC46F), rgb(0xD9B44A), rgb(0x5B9CF0), rgb(0xC983D9), rgb(0x4EC2CC),
    rgb(0xC8CDD2), rgb(0x6B7178), rgb(0xFF8A80), rgb(0x8FE391), rgb(0xF5D47A), rgb(0x8AB9FF), rgb(0xE3A6F0),
    rgb(0x7FE0E8), rgb(0xF4F6F8),
};

}  // namespace

const TerminalPalette& terminalPalette(ColorScheme scheme) {
  return scheme == ColorScheme::dark ? darkPalette : lightPalette;
}

TerminalColors terminalColors(ColorScheme scheme, const QPalette& palette) {
  return TerminalColors{palette.color(QPalette::Active, QPalette::Text), palette.color(QPalette::Active, QPalette::Base),
                        terminalPalette(scheme)};
}

}  // namespace quv::app
