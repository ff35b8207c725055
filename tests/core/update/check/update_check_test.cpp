/*
 * Runs the cached update lookup, the notice and auto-update switches and the store of the last
 * announced version, using real files in temporary folders. The cache takes its time as an
 * argument, so the tests pass kNow or an offset from it and ages are exact to the second. The
 * lookup is replaced by a CountingLookup, whose call count tells whether the file or the lookup
 * gave the answer. Settings are built straight from JSON text, without a settings file.
 */
#include "core/update/check/update_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/base/isotime.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

// The parse result is dereferenced unchecked, so pass only literals that are valid versions.
AppVersion v(const char* text) { return *AppVersion::parse(text); }

// This is 2027-01-15T08:00:00Z, the text the tests expect in a rewritten cache file. Change both
// together.
const WallTime kNow = WallTime{std::chrono::seconds{1'800'000'000}};

// The version is pasted in as raw JSON, so the caller brings the quotes: "\"1.3.0\"" becomes a
// text, "null" a null and "5" a number. With nullopt the key is left out altogether.
std::string cacheText(WallTime checkedAt, std::optional<std::string> latest) {
  std::string text = "{\"checked_at\":\"" + isotime::formatSeconds(checkedAt) + "\"";
  if (latest) text += ",\"latest\":" + *latest;
  return text + "}";
}

// A lookup that counts its calls and gives a fixed answer.
struct CountingLookup {
  std::expected<AppVersion, UpdateError> answer;
  int calls = 0;
  // The closure keeps a pointer to this object, so the object must stay alive and in place while
  // the closure is in use. Closures made from one object share its count.
  UpdateCheck::Lookup lookup() {
    return [this] {
      ++calls;
      return answer;
    };
  }
};

// A cache aged 1 h or 5 h 59 min is used, one aged exactly 6 h is not. An age of zero or less also
// runs the lookup, so a file dated ahead of the clock cannot pass as fresh.
TEST(UpdateCheckTest, AFreshCacheAnswersWithoutALookup) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nothing: no file
    bool lookupRuns;
    std::optional<std::string> result;
  };
  // A missing, null or unparsable text version still makes a usable file that means "no version
  // known". A number in its place, a bad date or broken JSON makes the whole file useless, and the
  // lookup runs.
  const Case cases[] = {
      {"5 h 59 min old", cacheText(kNow - 5h - 59min, "\"1.3.0\""), false, "1.3.0"},
      {"fresh without a version", cacheText(kNow - 1h, std::nullopt), false, std::nullopt},
      {"fresh with a text that is not a version", cacheText(kNow - 1h, "\"soon\""), false, std::nullopt},
      {"fresh with a null version", cacheText(kNow - 1h, "null"), false, std::nullopt},
      {"exactly 6 h old", cacheText(kNow - 6h, "\"1.3.0\""), true, "1.4.0"},
      {"written this very second", cacheText(kNow, "\"1.3.0\""), true, "1.4.0"},
      {"one second ahead", cacheText(kNow + 1s, "\"1.3.0\""), true, "1.4.0"},
      {"a number for the version", cacheText(kNow - 1h, "5"), true, "1.4.0"},
      {"no date", "{\"latest\":\"1.3.0\"}", true, "1.4.0"},
      {"a date that is not ISO-8601", "{\"checked_at\":\"yesterday\",\"latest\":\"1.3.0\"}", true, "1.4.0"},
      {"corrupt", "{\"checked_at\":", true, "1.4.0"},
      {"an array", "[]", true, "1.4.0"},
      {"no file", std::nullopt, true, "1.4.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const auto file = dir.path() / "update-check.json";
    if (c.file) dir.write("update-check.json", *c.file);
    // The lookup answers 1.4.0 while the files hold 1.3.0, so the result itself also shows where
    // it came from.
    CountingLookup counting{v("1.4.0")};
    const auto got = UpdateCheck::cached(file, kNow, counting.lookup());
    EXPECT_EQ(counting.calls, c.lookupRuns ? 1 : 0);
    // The version is turned into text inside an optional, so that "no version" can be compared
    // with the table as well.
    EXPECT_EQ(got ? std::optional(got->description()) : std::nullopt, c.result);
    if (c.lookupRuns) {
      // Compared byte for byte: key order, no blanks, and kNow as the date instead of the one the
      // old file carried.
      EXPECT_EQ(dir.read("update-check.json"), "{\"checked_at\":\"2027-01-15T08:00:00Z\",\"latest\":\"1.4.0\"}");
      // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits, so
      // none of those may be set beyond 0600.
      EXPECT_EQ(test::modeOf(file) & 07777, 0600u);
    }
  }
}

TEST(UpdateCheckTest, AFailedLookupIsRememberedForSixHours) {
  test::TempDir dir;
  const auto file = dir.path() / "data" / "deeper" / "update-check-dev.json";  // folders made on the way
  CountingLookup failing{std::unexpected(UpdateError{"업데이트 서버가 500으로 답했습니다"})};
  EXPECT_EQ(UpdateCheck::cached(file, kNow, failing.lookup()), std::nullopt);
  // A failure is stored as a date without a version, the same shape as the "fresh without a
  // version" case above. The error text is not kept.
  EXPECT_EQ(dir.read("data/deeper/update-check-dev.json"), "{\"checked_at\":\"2027-01-15T08:00:00Z\"}");
  EXPECT_EQ(test::modeOf(dir.path() / "data") & 07777, 0700u);
  EXPECT_EQ(test::modeOf(dir.path() / "data" / "deeper") & 07777, 0700u);

  // Five hours later the stored failure still answers. Without it the count below would be 2.
  EXPECT_EQ(UpdateCheck::cached(file, kNow + 5h, failing.lookup()), std::nullopt);
  EXPECT_EQ(failing.calls, 1);
  CountingLookup working{v("1.4.0-dev.2")};
  // At exactly 6 h the failure has expired, so a working lookup is asked and its version returned.
  EXPECT_EQ(UpdateCheck::cached(file, kNow + 6h, working.lookup()), v("1.4.0-dev.2"));
  EXPECT_EQ(working.calls, 1);
}

TEST(UpdateCheckTest, ACacheThatCannotBeWrittenStillAnswers) {
  test::TempDir dir;
  const auto file = dir.path() / "update-check.json";
  std::filesystem::create_directory(file);  // a folder in the file's place
  CountingLookup counting{v("1.4.0")};
  EXPECT_EQ(UpdateCheck::cached(file, kNow, counting.lookup()), v("1.4.0"));
  // One second later a stored answer would have been fresh. Here nothing could be stored, so the
  // lookup runs a second time and the count reaches 2.
  EXPECT_EQ(UpdateCheck::cached(file, kNow + 1s, counting.lookup()), v("1.4.0"));
  EXPECT_EQ(counting.calls, 2);
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

// Separate files keep the answer for one line from being read as the answer for the other. A build
// without a parsed version shares the release file.
TEST(UpdateCheckTest, EachLineHasItsOwnCacheFile) {
  EXPECT_EQ(UpdateCheck::cacheName(v("1.4.0-dev.3")), "update-check-dev.json");
  EXPECT_EQ(UpdateCheck::cacheName(v("1.4.0")), "update-check.json");
  EXPECT_EQ(UpdateCheck::cacheName(std::nullopt), "update-check.json");
}

// Takes the "ui" object as JSON text and wraps it. The text must be valid JSON, because the parse
// result is used unchecked.
LoadedSettings uiSettings(std::string_view ui) {
  auto value = JSONValue::parse("{\"ui\": " + std::string(ui) + "}");
  return LoadedSettings{*value->asObject(), {}, {}};
}

TEST(UpdateCheckTest, SwitchesReadBooleansOnlyAndTheEnvironmentWins) {
  struct Case {
    const char* ui;
    std::optional<std::string> noNotifier;
    bool notice;
  };
  // Any non-empty value of the variable silences the notice, even "0" or "false", and it beats a
  // true setting. An empty value counts as unset. A setting of another type is ignored, which
  // leaves the notice on.
  const Case notices[] = {
      {"{}", std::nullopt, true},
      {"{\"updateNotice\": false}", std::nullopt, false},
      {"{\"updateNotice\": \"false\"}", std::nullopt, true},  // a text is not a boolean
      {"{\"updateNotice\": 0}", std::nullopt, true},
      {"{}", "", true},
      {"{\"updateNotice\": true}", "0", false},
      {"{\"updateNotice\": true}", "false", false},
      {"{}", "1", false},
  };
  for (const auto& c : notices) {
    Environment environment;
    if (c.noNotifier) environment["QUV_NO_UPDATE_NOTIFIER"] = *c.noNotifier;
    EXPECT_EQ(UpdateCheck::noticeOn(uiSettings(c.ui), environment), c.notice) << c.ui << c.noNotifier.value_or("-");
  }

  struct Auto {
    const char* ui;
    std::optional<AppVersion> current;
    bool download;
    bool install;
  };
  // On a development build downloading defaults to on and installing to off, and values that are
  // not booleans fall back to those defaults. On a release build or without a version both stay
  // off, even when the settings say true.
  const Auto autos[] = {
      {"{}", v("1.4.0-dev.1"), true, false},
      {"{\"autoUpdateDownload\": false, \"autoUpdateInstall\": true}", v("1.4.0-dev.1"), false, true},
      {"{\"autoUpdateDownload\": \"no\", \"autoUpdateInstall\": \"yes\"}", v("1.4.0-dev.1"), true, false},
      {"{\"autoUpdateDownload\": true, \"autoUpdateInstall\": true}", v("1.4.0"), false, false},
      {"{\"autoUpdateDownload\": true, \"autoUpdateInstall\": true}", std::nullopt, false, false},
  };
  for (const auto& c : autos) {
    SCOPED_TRACE(std::string(c.ui) + (c.current ? c.current->description() : "none"));
    EXPECT_EQ(UpdateCheck::autoDownloadOn(uiSettings(c.ui), c.current), c.download);
    EXPECT_EQ(UpdateCheck::autoInstallOn(uiSettings(c.ui), c.current), c.install);
  }
}

TEST(UpdateCheckTest, NoticeIsDueOncePerNewerVersion) {
  EXPECT_EQ(UpdateCheck::notice(v("1.4.0"), v("1.3.2")), "새 버전이 있습니다: 1.4.0 (지금 1.3.2)");
  const LoadedSettings none = uiSettings("{}");
  const Environment quiet{{"QUV_NO_UPDATE_NOTIFIER", "yes"}};
  struct Case {
    const char* latest;
    const char* current;
    std::optional<std::string> notified;
    bool due;
  };
  // A notice is due when the latest version is above the current one and differs from the one last
  // announced: 1.4.0 is due after 1.3.9 was announced, but not after 1.4.0 was.
  const Case cases[] = {
      {"1.4.0", "1.4.0-dev.3", std::nullopt, true},
      {"1.4.0", "1.4.0-dev.3", "1.3.9", true},
      {"1.4.0", "1.4.0-dev.3", "1.4.0", false},
      {"1.4.0", "1.4.0", std::nullopt, false},
      {"1.3.0", "1.4.0", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.latest) + " over " + c.current);
    EXPECT_EQ(UpdateCheck::shouldNotify(v(c.latest), v(c.current), c.notified, none, {}), c.due);
    // The same inputs with the variable set must give no notice, including the rows that are due
    // without it.
    EXPECT_FALSE(UpdateCheck::shouldNotify(v(c.latest), v(c.current), c.notified, none, quiet));
  }
  EXPECT_FALSE(UpdateCheck::shouldNotify(v("1.4.0"), v("1.3.0"), std::nullopt,
                                         uiSettings("{\"updateNotice\": false}"), {}));
}

TEST(UpdateNoticeStateTest, RemembersTheLastVersionAndReadsOtherShapesAsNone) {
  test::TempDir dir;
  const auto folder = dir.path() / "data";
  // The folder does not exist yet. Loading reads that as none, and the save below creates the
  // folder with mode 0700.
  EXPECT_EQ(UpdateNoticeState::load(folder), std::nullopt);
  UpdateNoticeState::save("1.4.0", folder);
  EXPECT_EQ(UpdateNoticeState::load(folder), "1.4.0");
  EXPECT_EQ(dir.read("data/update-notified.json"), "{\"version\":\"1.4.0\"}");
  EXPECT_EQ(test::modeOf(folder) & 07777, 0700u);
  EXPECT_EQ(test::modeOf(folder / "update-notified.json") & 07777, 0600u);

  // Valid JSON of the wrong shape and a truncated file all read as "nothing announced", not as an
  // error.
  for (const char* content : {"[\"1.4.0\"]", "{\"version\": 140}", "{\"version\": null}", "{}", "\"1.4.0\"", "{"}) {
    dir.write("data/update-notified.json", content);
    EXPECT_EQ(UpdateNoticeState::load(folder), std::nullopt) << content;
  }
  std::filesystem::remove(folder / "update-notified.json");
  // A folder in the file's place makes the write fail. The save has to return normally, and
  // loading still gives none.
  std::filesystem::create_directory(folder / "update-notified.json");
  UpdateNoticeState::save("1.5.0", folder);  // dropped quietly
  EXPECT_EQ(UpdateNoticeState::load(folder), std::nullopt);
}

}  // namespace
}  // namespace quv
