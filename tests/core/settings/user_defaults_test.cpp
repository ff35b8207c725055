/*
 * Checks stored preferences from the raw key-value store up to the typed settings read from it.
 * The store tests run one set of expectations against memory and file versions, then look at what
 * only the file version has: reopening, permissions, damaged content and concurrent writers. Font
 * choices go through the same store interface, with sizes rounded and limited both when read and
 * when saved. The remaining tests cover pure functions that map widths, tab names and stored text
 * to values, with a fallback for input they don't accept.
 */
#include "core/settings/user_defaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "core/settings/app_layout.h"
#include "core/settings/font_preferences.h"
#include "core/settings/quv_strings.h"
#include "core/settings/settings_layout.h"
#include "core/settings/settings_tab.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fonts = font_preferences;
using fonts::Area;

// Each test runs on both stores.
class DefaultsStores : public ::testing::TestWithParam<bool> {
 protected:
  // The parameter is true for the file store. Its data folder isn't created here, so the store has
  // to manage with a path that doesn't exist yet.
  void SetUp() override {
    if (GetParam()) {
      store_ = std::make_unique<FileDefaults>(folder_.path() / "data");
    } else {
      store_ = std::make_unique<MemoryDefaults>();
    }
  }
  UserDefaults& store() { return *store_; }

  test::TempDir folder_;
  std::unique_ptr<UserDefaults> store_;
};

TEST_P(DefaultsStores, ValuesReadOnlyAsTheirOwnKind) {
  // A key that was never set reads as no value, which differs from a stored false or an empty
  // text.
  EXPECT_FALSE(store().text("quv.terminal.visible").has_value());
  store().setBoolean("quv.terminal.visible", true);
  store().setText("quv.session.defaultMode", "plan");
  store().setNumber("quv.font.chat.size", 14.5);
  EXPECT_EQ(store().boolean("quv.terminal.visible"), true);
  EXPECT_FALSE(store().text("quv.terminal.visible").has_value());
  EXPECT_FALSE(store().number("quv.terminal.visible").has_value());
  EXPECT_EQ(store().text("quv.session.defaultMode"), "plan");
  EXPECT_FALSE(store().boolean("quv.session.defaultMode").has_value());
  EXPECT_EQ(store().number("quv.font.chat.size"), 14.5);
  // A key holds one value together with its kind. Writing text over 14.5 replaces the number, so
  // the number read finds nothing instead of the old size.
  store().setText("quv.font.chat.size", "big");
  EXPECT_FALSE(store().number("quv.font.chat.size").has_value());
  store().remove("quv.session.defaultMode");
  // Removing an unknown key has to be harmless, and the other entries must remain, as the last
  // check shows.
  store().remove("quv.never.set");
  EXPECT_FALSE(store().value("quv.session.defaultMode").has_value());
  EXPECT_EQ(store().boolean("quv.terminal.visible"), true);
}

TEST_P(DefaultsStores, FontChoicesKeepToTheirRange) {
  EXPECT_EQ(fonts::choice(Area::chat, store()), (FontChoice{"", 13}));
  EXPECT_EQ(fonts::choice(Area::terminal, store()), (FontChoice{"", 12}));
  EXPECT_TRUE(fonts::choice(Area::chat, store()).isSystem());

  // These sizes are written straight to the store, past save, so the read itself must correct
  // them. It rounds, then limits to 9 through 32: 12.5 becomes 13, 20.4 becomes 20, and 8 is
  // raised to 9.
  const std::pair<double, double> stored[] = {{12.5, 13}, {8, 9}, {40, 32}, {-12.5, 9}, {20.4, 20}};
  for (auto [size, read] : stored) {
    store().setNumber(fonts::sizeKey(Area::chat), size);
    EXPECT_EQ(fonts::choice(Area::chat, store()).size, read) << size;
  }
  // Text that looks like a number is not converted, so the terminal falls back to its default of
  // 12 rather than 14.
  store().setText(fonts::sizeKey(Area::terminal), "14");
  EXPECT_EQ(fonts::choice(Area::terminal, store()).size, 12);

  // Saving corrects the size before writing: 31.6 is stored as 32, as the raw number read
  // confirms.
  fonts::save({"Noto Sans Mono", 31.6}, Area::terminal, store());
  EXPECT_EQ(store().number("quv.font.terminal.size"), 32);
  EXPECT_EQ(store().text("quv.font.terminal.family"), "Noto Sans Mono");
  EXPECT_EQ(fonts::choice(Area::terminal, store()), (FontChoice{"Noto Sans Mono", 32}));
  // Reset removes the stored family instead of writing the default over it, so a later read takes
  // the default from code.
  fonts::reset(Area::terminal, store());
  EXPECT_EQ(fonts::choice(Area::terminal, store()), fonts::defaultChoice(Area::terminal));
  EXPECT_FALSE(store().value("quv.font.terminal.family").has_value());
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, DefaultsStores, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "file" : "memory"; });

TEST(FileDefaults, SurvivesAReopenAsAPrivateFile) {
  test::TempDir folder;
  {
    FileDefaults store(folder.path() / "quv-mac");
    store.setText("quv.update.resumeSession", "s-1");
    store.setBoolean("quv.browser.visible", false);
    fonts::save({"", 15}, Area::chat, store);
  }
  // The first store is gone once its block ends, so what this one returns must have come from
  // disk.
  FileDefaults reopened(folder.path() / "quv-mac");
  EXPECT_EQ(reopened.path(), folder.path() / "quv-mac" / "user-defaults.json");
  EXPECT_EQ(reopened.text("quv.update.resumeSession"), "s-1");
  EXPECT_EQ(reopened.boolean("quv.browser.visible"), false);
  EXPECT_EQ(fonts::choice(Area::chat, reopened), (FontChoice{"", 15}));
  // The modes are octal: only the owner may read or write the file, and only the owner may enter
  // its folder.
  EXPECT_EQ(test::modeOf(reopened.path()), 0600);
  EXPECT_EQ(test::modeOf(folder.path() / "quv-mac"), 0700);
  // Exactly one name in the folder means that writing leaves no temporary or lock file behind.
  EXPECT_EQ(test::namesIn(folder.path() / "quv-mac"), std::vector<std::string>{"user-defaults.json"});
  EXPECT_FALSE(reopened.lastError().has_value());
}

TEST(FileDefaults, AFileThatIsNoObjectReadsEmptyAndIsReplacedOnTheNextChange) {
  test::TempDir folder;
  // Valid JSON of the wrong type, plain text, an empty file and a cut-off object are treated
  // alike. The last one does contain quv.a, but nothing is salvaged from it.
  for (const char* bytes : {"[1,2]", "not json", "", "{\"quv.a\": tru"}) {
    folder.write("data/user-defaults.json", bytes);
    FileDefaults store(folder.path() / "data");
    EXPECT_FALSE(store.value("quv.a").has_value());
    store.setBoolean("quv.a", true);
    EXPECT_EQ(store.boolean("quv.a"), true) << bytes;
  }
}

TEST(FileDefaults, ConcurrentChangesFromManyStoresAreAllKept) {
  test::TempDir folder;
  {
    // The jthreads join when this vector is destroyed at the end of the block, so the reads below
    // start after the last write.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      // t is captured by value because the loop variable changes, and then ends, while the threads
      // still run.
      threads.emplace_back([&, t] {
        FileDefaults store(folder.path() / "data");  // a store of its own, as another window would have
        // Four threads write 25 different keys each. A store that wrote back only what it had
        // loaded at opening would drop keys of the others, and fewer than 100 would remain.
        for (int i = 0; i < 25; ++i) store.setNumber("quv.t" + std::to_string(t) + "." + std::to_string(i), i);
      });
    }
  }
  FileDefaults store(folder.path() / "data");
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 25; ++i) EXPECT_EQ(store.number("quv.t" + std::to_string(t) + "." + std::to_string(i)), i);
  }
}

TEST(FontPreferences, ClampAndKeys) {
  // Non-finite sizes go to the minimum, so positive infinity gives 9 while the huge but finite
  // 1e300 gives 32. Halves round up here: 9.5 becomes 10 and 31.5 becomes 32.
  const std::pair<double, double> sizes[] = {{std::numeric_limits<double>::infinity(), 9},
                                             {-std::numeric_limits<double>::infinity(), 9},
                                             {std::nan(""), 9},
                                             {-0.5, 9},
                                             {9.5, 10},
                                             {31.5, 32},
                                             {32.49, 32},
                                             {1e300, 32}};
  for (auto [size, clamped] : sizes) EXPECT_EQ(fonts::clamp(size), clamped) << size;
  EXPECT_EQ(fonts::familyKey(Area::chat), "quv.font.chat.family");
  EXPECT_EQ(fonts::sizeKey(Area::terminal), "quv.font.terminal.size");
  EXPECT_EQ(fonts::areaFromRawValue("terminal"), Area::terminal);
  EXPECT_FALSE(fonts::areaFromRawValue("Chat").has_value());
}

TEST(AppLayout, ContentWidthStaysWithinTheColumn) {
  // The width is capped at 720, passed through below that, and never negative.
  EXPECT_EQ(app_layout::contentWidth(1000), 720);
  EXPECT_EQ(app_layout::contentWidth(500), 500);
  EXPECT_EQ(app_layout::contentWidth(-3), 0);
}

TEST(SettingsTab, StoredNamesAreExact) {
  EXPECT_EQ(settings_tab::fromRawValue("webSearch"), SettingsTab::webSearch);
  EXPECT_FALSE(settings_tab::fromRawValue("websearch").has_value());
  EXPECT_FALSE(settings_tab::fromRawValue("General").has_value());
  // The round trip through the stored name must return the same tab, and its title key must exist
  // in the Korean strings.
  for (SettingsTab tab : settings_tab::allCases) {
    EXPECT_EQ(settings_tab::fromRawValue(settings_tab::rawValue(tab)), tab);
    EXPECT_TRUE(QuvStrings::ko().contains(settings_tab::titleKey(tab))) << settings_tab::titleKey(tab);
  }
  EXPECT_EQ(settings_tab::titleKey(SettingsTab::about), "desktop.settings.tab.about");
}

TEST(SettingsLayout, AccountAndAboutArePlacesOfTheirOwn) {
  using namespace settings_layout;
  EXPECT_EQ(target(SettingsTab::account), Target(Account{}));
  EXPECT_EQ(target(SettingsTab::about), Target(About{}));
  for (SettingsTab tab : appTabs) EXPECT_EQ(target(tab), Target(App{tab}));
  // Two App targets are equal only if they carry the same tab.
  EXPECT_NE(Target(App{SettingsTab::font}), Target(App{SettingsTab::models}));
  // "about" and "account" name real tabs, but they have places outside the app tabs, so as a
  // stored app tab they fall back to general, like unknown or wrongly cased text.
  const std::pair<std::string_view, SettingsTab> stored[] = {
      {"models", SettingsTab::models},   {"webSearch", SettingsTab::webSearch}, {"about", SettingsTab::general},
      {"account", SettingsTab::general}, {"Models", SettingsTab::general},      {"", SettingsTab::general},
  };
  for (const auto& [text, tab] : stored) EXPECT_EQ(appTab(text), tab) << text;
}

}  // namespace
}  // namespace quv
