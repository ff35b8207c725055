/*
 * Turns the order of two versions into the outcome of a check, and picks what a click on the
 * notice opens, from the arguments alone.
 */
#include "core/update/check/update_decision.h"

namespace quv {

UpdateDecision::Outcome UpdateDecision::outcome(const AppVersion& current, const AppVersion& latest) {
  // An equal or older latest version counts as up to date: current 1.4.0 with latest 1.3.9 gives
  // upToDate with "1.3.9".
  return current < latest ? Outcome::available(latest.description()) : Outcome::upToDate(latest.description());
}

UpdateDecision::NoticeClick UpdateDecision::noticeClick(std::optional<bool> currentIsDev, bool hasLatest,
                                                        bool hasFolderURL) {
  const bool dev = currentIsDev.value_or(false);
  return !dev && hasLatest && hasFolderURL ? NoticeClick::openFolder : NoticeClick::showSheet;
}

}  // namespace quv
