/*
 * Checks the table of Korean and English texts behind QuvStrings and the lookup that fills in
 * their placeholders. The first test walks the rows themselves, using two small scanners to hold
 * keys to one shape and both languages to the same placeholders. The other tests go through
 * QuvStrings::t with a key, a map of values and a language, and compare whole results, including
 * the Korean particles that depend on the inserted value. The last one makes such calls from
 * sixteen threads and reads the answers after joining them.
 */
#include "core/settings/quv_strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace quv {
namespace {

using Values = std::map<std::string, std::string>;

// ASCII only and independent of the locale. The bytes of a Korean character in UTF-8 are all
// outside these ranges, so they never count as letters.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The placeholders of a text ("{" letters "}"), sorted, repeats kept.
std::multiset<std::string> placeholders(std::string_view text) {
  // Keeping repeats means a placeholder used twice in one language must also be used twice in the
  // other; a plain set would miss that.
  std::multiset<std::string> names;
  // The search resumes right after the brace, not after the name, so a stray brace hides nothing:
  // in "{{v}" the first one yields no name and the second yields "v".
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    std::size_t end = open + 1;
    while (end < text.size() && isLetter(text[end])) ++end;
    // The name must not be empty, and the bounds check comes before the character is read: for a
    // text ending in "{v" the scan stops at the end and nothing is added.
    if (end > open + 1 && end < text.size() && text[end] == '}')
      names.insert(std::string(text.substr(open + 1, end - open - 1)));
  }
  return names;
}

// Dotted, each component a lower-case letter and then letters.
bool isKeyShape(std::string_view key) {
  std::size_t components = 0;
  // The limit includes the end on purpose. After a trailing dot, as in "a.", start equals the size
  // and the loop runs once more on an empty part, which is refused. Without one, start ends up one
  // past the size and the loop stops.
  for (std::size_t start = 0; start <= key.size();) {
    // Turns "no further dot" into the end of the key, so the last component needs no case of its
    // own.
    std::size_t dot = std::min(key.find('.', start), key.size());
    std::string_view part = key.substr(start, dot - start);
    // The empty check has to come first, because part[0] is read right after it.
    if (part.empty() || part[0] < 'a' || part[0] > 'z') return false;
    for (char c : part) {
      if (!isLetter(c)) return false;
    }
    ++components;
    start = dot + 1;
  }
  // A single word without a dot is not a key, even if its letters are fine.
  return components >= 2;
}

TEST(QuvStrings, BothTablesHoldTheSameKeysByFamilyWithTheSamePlaceholders) {
  const auto& rows = QuvStrings::rows();
  // The exact count is pinned, and the family counts at the end add up to it: 76 + 114 + 72 = 262.
  // Adding or removing a row means changing the totals here and the count of its family.
  ASSERT_EQ(rows.size(), 262u);
  EXPECT_EQ(QuvStrings::ko().size(), 262u);
  EXPECT_EQ(QuvStrings::en().size(), 262u);
  std::size_t common = 0, desktop = 0, mac = 0;
  std::set<std::string_view> seen;
  for (const auto& row : rows) {
    // Adds the key to any failure in this round; otherwise a message from inside the loop would
    // not say which row is wrong.
    SCOPED_TRACE(std::string(row.key));
    EXPECT_TRUE(seen.insert(row.key).second) << "repeated key";
    EXPECT_TRUE(isKeyShape(row.key));
    EXPECT_FALSE(row.ko.empty());
    EXPECT_FALSE(row.en.empty());
    // Compared without regard to position, since the two languages may order their words
    // differently.
    EXPECT_EQ(placeholders(row.ko), placeholders(row.en));
    EXPECT_EQ(QuvStrings::ko().at(row.key), row.ko);
    EXPECT_EQ(QuvStrings::en().at(row.key), row.en);
    // The counters double as an order check: common rows come before the rest, and plain desktop
    // rows before the mac ones. The "desktop.mac." prefix has to be tested ahead of the general
    // branch, because those keys start with "desktop." too.
    if (row.key.starts_with("common.")) {
      EXPECT_EQ(desktop + mac, 0u) << "families out of order";
      ++common;
    } else if (row.key.starts_with("desktop.mac.")) {
      ++mac;
    } else {
      EXPECT_TRUE(row.key.starts_with("desktop."));
      EXPECT_EQ(mac, 0u) << "families out of order";
      ++desktop;
    }
  }
  EXPECT_EQ(common, 76u);
  EXPECT_EQ(desktop, 114u);
  EXPECT_EQ(mac, 72u);
}

TEST(QuvStrings, GivenRowsAreKeptByteForByte) {
  struct Row {
    const char* key;
    const char* ko;
    const char* en;
  };
  // Samples with quotes, line breaks, symbols and several placeholders, where a copying mistake is
  // easiest to make.
  const Row rows[] = {
      {"common.settings.version", "버전 {v}", "Version {v}"},
      {"common.login.error.unreachable", "서버에 연결하지 못했습니다. 연결되면 자동으로 다시 시도합니다.",
       "Could not reach the server. It will retry automatically once connected."},
      {"desktop.update.err.versionRead", "업데이트 서버의 버전을 읽을 수 없습니다 ({what}: \"{shown}\")",
       "Cannot read the version from the update server ({what}: \"{shown}\")"},
      {"desktop.bug.confirmWarn", "⚠ 비밀정보처럼 보입니다: {hints}. 확실하지 않으면 돌아가 지우세요.",
       "⚠ This looks like a secret: {hints}. If you are not sure, go back and remove it."},
      {"desktop.account.modelCountValue", "{n}개", "{n}"},
      {"desktop.settings.tab.webSearch", "웹 검색", "Web search"},
      {"desktop.chat.lineSkipped", "대화 기록의 {n}번째 줄을 읽을 수 없어 건너뛰었습니다",
       "Line {n} of the conversation could not be read and was skipped"},
      {"desktop.mac.bug.confirmSummary",
       "종류 {kind} · 분류 {product} · 앱 버전 {appVersion}\n제목: {title}\n내용 {chars}자",
       "Kind {kind} · Category {product} · App version {appVersion}\nTitle: {title}\nBody {chars} characters"},
      {"desktop.mac.bug.confirmShots",
       " · 화면 캡처 {n}장\n캡처에 비밀정보나 다른 사람 개인정보가 보이지 않는지 확인하세요.",
       " · {n} screenshots\nMake sure the screenshots do not show secrets or other people's personal information."},
      {"desktop.mac.dispatch.acceptNewKey", "새 키 받아들이기", "Accept new key"},
      {"desktop.mac.send.full", "대기 중인 메시지가 {max}개로 가득 찼습니다. 연결된 뒤 보내세요.",
       "The waiting list is full ({max} messages). Send after the connection is back."},
      {"desktop.update.lineDev", "개발판", "development build"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    // Without values the placeholders stay in the text, so the raw row can be compared. Leaving
    // the language out means Korean.
    EXPECT_EQ(QuvStrings::t(row.key), row.ko);
    EXPECT_EQ(QuvStrings::t(row.key, {}, "en"), row.en);
  }
}

TEST(QuvStrings, LookupAndPlaceholderRules) {
  struct Case {
    const char* key;
    Values values;
    const char* lang;
    const char* expected;
  };
  // An unknown key comes back as itself. Only the exact text "en" selects English; "EN", "en-US",
  // " en" and an empty language give Korean. A placeholder without a value stays visible, a value
  // without a placeholder is ignored, and an inserted "{v}" is not filled again by the same value.
  const Case cases[] = {
      {"no.such.key", {}, "ko", "no.such.key"},
      {"no.such.key", {{"v", "1"}}, "en", "no.such.key"},
      {"common.settings.version", {{"v", "1.2.3"}}, "en", "Version 1.2.3"},
      {"common.settings.version", {{"v", "1.2.3"}}, "ko", "버전 1.2.3"},
      {"common.settings.version", {{"v", "1.2.3"}}, "", "버전 1.2.3"},
      {"common.settings.version", {{"v", "1.2.3"}}, "EN", "버전 1.2.3"},
      {"common.settings.version", {{"v", "1.2.3"}}, "en-US", "버전 1.2.3"},
      {"common.settings.version", {{"v", "1.2.3"}}, " en", "버전 1.2.3"},
      {"common.settings.version", {}, "ko", "버전 {v}"},
      {"common.settings.version", {{"x", "9"}}, "ko", "버전 {v}"},
      {"common.settings.version", {{"v", "{v}{v}"}}, "ko", "버전 {v}{v}"},
      {"desktop.account.modelCountValue", {{"n", "7"}}, "ko", "7개"},
      // "name" is taken before "v" (the map's order): the value it inserts is then filled.
      {"desktop.update.err.moveFailed", {{"cause", "{v}"}, {"name", "x"}, {"v", "1"}}, "en", "Cannot move to the x: 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " / " + c.lang);
    EXPECT_EQ(QuvStrings::t(c.key, c.values, c.lang), c.expected);
  }
  // A placeholder that occurs twice is filled at both places.
  const std::string twice =
      QuvStrings::t("desktop.mac.update.moveHeader",
                    {{"line", "A"}, {"version", "1"}, {"currentLine", "B"}, {"currentVersion", "0"}});
  EXPECT_EQ(twice, "A 1로 옮깁니다 (지금 B 0).");
  // A particle written after a placeholder follows the value put there, in every row that has one.
  EXPECT_EQ(QuvStrings::t("desktop.update.restarting", {{"v", "0.2.0"}}), "0.2.0으로 다시 시작합니다…");
  // The final digit is judged as it is read in Korean: 0 ends in a consonant and takes "으로", while
  // 1 ends in ㄹ, which takes "로" as a vowel does.
  EXPECT_EQ(QuvStrings::t("desktop.update.restarting", {{"v", "0.2.1"}}), "0.2.1로 다시 시작합니다…");
  // The last digit decides here as well: 4 is read with a final vowel, so "로" follows.
  EXPECT_EQ(QuvStrings::t("desktop.update.err.serverStatus", {{"status", "404"}}), "업데이트 서버가 404로 답했습니다");
  EXPECT_EQ(QuvStrings::t("desktop.update.err.lineMissing", {{"line", "개발판"}}), "서버에 개발판이 아직 없습니다");
  // The value may hold several words; the particle follows its last syllable.
  EXPECT_EQ(QuvStrings::t("desktop.update.err.lineMissing", {{"line", "정식판 버전"}}), "서버에 정식판 버전이 아직 없습니다");
  EXPECT_EQ(QuvStrings::t("desktop.bug.submitted", {{"kind", "버그"}, {"status", "open"}}),
            "버그를 신고했습니다. 접수됐습니다 (open)");
  // "제안" ends in a consonant and takes "을", where "버그" above ends in a vowel and takes "를".
  EXPECT_EQ(QuvStrings::t("desktop.bug.submitted", {{"kind", "제안"}, {"status", "open"}}),
            "제안을 신고했습니다. 접수됐습니다 (open)");
  // A value ending in a Latin letter needs a particle too; after the "z" it is "를".
  EXPECT_EQ(QuvStrings::t("desktop.update.err.fileFailed", {{"name", "quv.tar.gz"}, {"status", "500"}}),
            "quv.tar.gz를 받지 못했습니다 (500)");
  // A sentence put before the text's own full stop keeps one.
  EXPECT_EQ(QuvStrings::t("desktop.update.err.downloadFailed", {{"cause", "서명이 맞지 않아 파일을 지웠습니다."}}),
            "내려받지 못했습니다: 서명이 맞지 않아 파일을 지웠습니다. 지금 버전은 그대로입니다.");
  // A cause without a full stop gets the one from the text, so both kinds of cause end in exactly
  // one.
  EXPECT_EQ(QuvStrings::t("desktop.update.err.downloadFailed", {{"cause", "timeout"}}),
            "내려받지 못했습니다: timeout. 지금 버전은 그대로입니다.");
  // The full stop rule holds for English as well, unlike the particles.
  EXPECT_EQ(QuvStrings::t("desktop.update.err.downloadFailed", {{"cause", "It failed."}}, "en"),
            "Download failed: It failed. The current version is unchanged.");
  EXPECT_EQ(
      QuvStrings::t("desktop.mac.bug.confirmSummary",
                    {{"kind", "버그"}, {"product", "앱"}, {"appVersion", "1.0.0"}, {"title", "t"}, {"chars", "3"}}),
      "종류 버그 · 분류 앱 · 앱 버전 1.0.0\n제목: t\n내용 3자");
}

TEST(QuvStrings, FirstCallsFromManyThreadsAgree) {
  // Sized before any thread starts. Each thread writes only its own element and the vector never
  // grows, so no lock is needed.
  std::vector<std::string> seen(16);
  {
    // The inner scope matters: leaving it destroys the jthreads, which joins them, so the results
    // are complete before the loop below reads them.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      threads.emplace_back([&seen, i] {
        // Parity picks the key and divisibility by three the language, so indices 0 to 3 already
        // cover all four combinations. The expected text below repeats the same two conditions and
        // must change along with them.
        seen[i] = QuvStrings::t(i % 2 ? "common.update.current" : "common.update.available", {{"v", "2.0.0"}},
                                i % 3 ? "ko" : "en");
      });
    }
  }
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const char* expected = i % 2 ? (i % 3 ? "현재 버전: 2.0.0" : "Current version: 2.0.0")
                                 : (i % 3 ? "새 버전이 있습니다: 2.0.0" : "A new version is available: 2.0.0");
    EXPECT_EQ(seen[i], expected) << i;
  }
}

}  // namespace
}  // namespace quv
