// The app's preferences in the user-defaults file: panes closed at launch and the session kept across an
// update relaunch.
#include "core/settings/app_preferences.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quv {
namespace {

namespace prefs = app_preferences;

// The second FileDefaults on the same folder reads what reached the disk. The keys are written out
// there, so changing a stored name fails the test even if the constant changes along with it.
TEST(AppPreferences, PanesCloseAtLaunch) {
  test::TempDir dir;
  FileDefaults defaults(dir.path());
  defaults.setBoolean(prefs::terminalVisibleKey, true);
  prefs::closeTerminalAtLaunch(defaults);
  FileDefaults reread(dir.path());
  EXPECT_EQ(reread.boolean("quv.terminal.visible"), false);
  // Nothing set this key before, so false rather than a missing value shows that the launch step
  // writes it.
  EXPECT_EQ(reread.boolean("quv.browser.visible"), false);
  EXPECT_EQ(prefs::startDefault, PermissionMode::autoMode);
}

// Taking the id also removes it from the file, so a later launch does not resume the same session
// again.
TEST(AppPreferences, ResumeSessionIsTakenOnce) {
  test::TempDir dir;
  FileDefaults defaults(dir.path());
  prefs::saveResumeSession("s-1", defaults);
  EXPECT_EQ(FileDefaults(dir.path()).text("quv.update.resumeSession"), "s-1");
  EXPECT_EQ(prefs::takeResumeSession(defaults), "s-1");
  EXPECT_EQ(prefs::takeResumeSession(defaults), std::nullopt);
  EXPECT_FALSE(FileDefaults(dir.path()).value("quv.update.resumeSession"));

  // Saving nothing or an empty id removes the key.
  prefs::saveResumeSession("s-2", defaults);
  prefs::saveResumeSession(std::nullopt, defaults);
  EXPECT_FALSE(defaults.value(prefs::resumeSessionKey));
  prefs::saveResumeSession("s-2", defaults);
  prefs::saveResumeSession("", defaults);
  EXPECT_FALSE(defaults.value(prefs::resumeSessionKey));

  // An empty or non-text value is removed and gives nothing.
  defaults.setText(prefs::resumeSessionKey, "");
  EXPECT_EQ(prefs::takeResumeSession(defaults), std::nullopt);
  EXPECT_FALSE(defaults.value(prefs::resumeSessionKey));
  // A value of the wrong type must go as well, or it would be met again at each launch.
  defaults.setNumber(prefs::resumeSessionKey, 3);
  EXPECT_EQ(prefs::takeResumeSession(defaults), std::nullopt);
  EXPECT_FALSE(defaults.value(prefs::resumeSessionKey));
}

// An id is resumed only if it is in the list and not in use elsewhere.
TEST(AppPreferences, ResumeTarget) {
  const std::vector<std::string> sessions{"a", "b"};
  std::vector<std::string> asked;
  auto elsewhere = [&](const std::string& id) {
    asked.push_back(id);
    return id == "b";
  };
  EXPECT_EQ(prefs::resumeTarget("a", sessions, elsewhere), "a");
  EXPECT_EQ(prefs::resumeTarget("b", sessions, elsewhere), std::nullopt);
  EXPECT_EQ(prefs::resumeTarget("c", sessions, elsewhere), std::nullopt);
  EXPECT_EQ(prefs::resumeTarget(std::nullopt, sessions, elsewhere), std::nullopt);
  // "c" and the missing id never reach the callback: the list is searched first, and only a listed
  // id is worth the question.
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace quv
