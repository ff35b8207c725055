// ChatFollow: the chat's stick-to-the-bottom state. While the user is at the bottom new output scrolls the
// chat along; once the user scrolls up, new output only lights up the jump-to-latest button. Geometry is
// in points: `top` is the content's top edge relative to the visible area (0 at the start, negative as the
// user scrolls down), `content` the content's height, `view` the visible area's height.
#pragma once

#include <optional>
#include <string_view>

namespace quv {

struct ChatFollow {
  static constexpr double slack = 24;  // how close to the end still counts as the bottom
  static constexpr double minMove = 0.5;

  bool atBottom = true;
  bool newWhileScrolled = false;

  // A scroll change; the value keeps the last top itself (the first call only records it).
  void moved(double top, double content, double view);
  // A scroll change from the top the caller kept (nothing when absent).
  void moved(std::optional<double> from, double top, double content, double view);
  // New output arrived: whether the chat is to scroll to it.
  bool output();
  // The user jumped to the end.
  void jumped();
  // The jump-to-latest button's label; nothing while at the bottom.
  std::optional<std::string_view> button() const;

  friend bool operator==(const ChatFollow&, const ChatFollow&) = default;

 private:
  std::optional<double> lastTop_;
};

}  // namespace quv
