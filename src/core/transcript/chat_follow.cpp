/*
 * Turns reported scroll positions into one stick-to-the-bottom flag, from which new output and the
 * button's label are then answered.
 */
#include "core/transcript/chat_follow.h"

#include <cmath>

#include "core/transcript/chat_texts.h"

namespace quv {

void ChatFollow::moved(double top, double content, double view) {
  moved(lastTop_, top, content, view);
  lastTop_ = top;
}

void ChatFollow::moved(std::optional<double> from, double top, double content, double view) {
  // Content that grows under an unmoved top ends here, so growth alone never unsticks the chat.
  if (!from || !(std::abs(top - *from) > minMove)) return;
  // Content 1000, view 400 and top -580 give 424 >= 420: the bottom.
  atBottom = view + slack >= content + top;
  if (atBottom) newWhileScrolled = false;
}

bool ChatFollow::output() {
  if (!atBottom) newWhileScrolled = true;
  return atBottom;
}

void ChatFollow::jumped() {
  atBottom = true;
  newWhileScrolled = false;
}

std::optional<std::string_view> ChatFollow::button() const {
  if (atBottom) return std::nullopt;
  return newWhileScrolled ? chat_texts::jumpNewOutput : chat_texts::jumpLatest;
}

}  // namespace quv
