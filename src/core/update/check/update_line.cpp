/*
 * Decides whether one version may replace another and builds the Korean texts for moving between
 * the two lines, with the line of a version read from its isDev flag.
 */
#include "core/update/check/update_line.h"

#include "core/settings/quv_strings.h"

namespace quv {

std::string UpdateLine::name(bool dev) {
  return QuvStrings::t(dev ? "desktop.update.lineDev" : "desktop.update.lineRelease", {}, "ko");
}

bool UpdateLine::installable(const AppVersion& current, const AppVersion& latest) {
  // The order of the versions does not matter across lines, so a move may also go to a lower
  // version.
  if (current.isDev() != latest.isDev()) return true;
  return current < latest;
}

std::string UpdateLine::moveLabel(const AppVersion& current) {
  // The negation names the line the app would move to, not the one it is on.
  return QuvStrings::t("desktop.mac.update.moveLabel", {{"line", name(!current.isDev())}}, "ko");
}

std::string UpdateLine::confirmation(const AppVersion& current, const AppVersion& target) {
  std::string text = QuvStrings::t("desktop.mac.update.moveHeader",
                                   {{"line", name(target.isDev())},
                                    {"version", target.description()},
                                    {"currentLine", name(current.isDev())},
                                    {"currentVersion", current.description()}},
                                   "ko");
  // The extra sentence appears only when the move lowers the version; equal versions do not get
  // it.
  if (target < current) text += " " + QuvStrings::t("desktop.mac.update.moveLower", {}, "ko");
  text += " " + QuvStrings::t(target.isDev() ? "desktop.mac.update.moveToDev" : "desktop.mac.update.moveToRelease", {},
                              "ko");
  text += " " + QuvStrings::t("desktop.mac.update.moveKeep", {}, "ko");
  return text;
}

}  // namespace quv
