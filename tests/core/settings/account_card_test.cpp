// The account details rows (with dates in a given zone), the account card, the permission-mode labels and
// the Return key of the composer.
#include <gtest/gtest.h>

#include <chrono>

#include "core/settings/account_card.h"
#include "core/settings/account_card_rows.h"
#include "core/settings/account_summary.h"
#include "core/settings/composer_key.h"
#include "core/settings/feedback_kind.h"
#include "core/settings/mode_label.h"
#include "core/settings/quv_strings.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

// 2026-03-01 14:05:00 UTC: 23:05 in Seoul.
const WallTime kNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 14h + 5min;

// Keeps just the value column, in row order, so a test about missing values need not repeat the
// labels. Index 0 is the display name and index 1 the login id, in the order that RowsByteForByte
// fixes.
std::vector<std::string> values(const AccountSummary& summary) {
  std::vector<std::string> out;
  for (const auto& row : summary.rows) out.push_back(row.value);
  return out;
}

// Compares whole rows, label and value together, so a renamed label, a moved row or a changed
// space fails. The display name keeps its outer spaces here, while the two card types below trim
// theirs.
TEST(AccountSummary, RowsByteForByte) {
  QuvSession session;
  // Must not show up in the rows: the profile below has a user name, and that one wins.
  session.user = "session-user";
  session.profile = QuvUserProfile{.username = "kim.y", .displayName = " 김영희 ", .email = "kim@example.com"};
  session.defaultModel = "claude-sonnet";
  // 14:05 UTC plus one minute is 14:06 UTC, which is 23:06 in Seoul, nine hours ahead.
  session.expiresAt = kNow + 1min;
  const AccountSummary summary(session, "Acme", {"a", "b", "c"}, kNow, "Asia/Seoul");
  const std::vector<AccountSummary::Row> expected{
      {"이름", " 김영희 "},
      {"아이디", "kim.y"},
      {"이메일", "kim@example.com"},
      {"계정 종류", "Acme 계정"},
      {"모델 키 만료", "2026-03-01 23:06 (만료 전에 자동으로 새로 받음)"},
      {"기본 모델", "claude-sonnet"},
      {"쓸 수 있는 모델", "3개"},
  };
  EXPECT_EQ(summary.rows, expected);
}

TEST(AccountSummary, MissingValues) {
  QuvSession session;
  session.user = "session-user";
  session.expiresAt = kNow;
  // No profile: the session's user stands in; an expiry equal to now is expired.
  EXPECT_EQ(values(AccountSummary(session, "Acme", {}, kNow, "Asia/Seoul")),
            (std::vector<std::string>{"—", "session-user", "—", "Acme 계정", "만료됨 (다음 요청 때 새로 받음)", "—",
                                      "없음"}));
  // A profile without a user name hides the session's user.
  session.profile = QuvUserProfile{.email = "e@x"};
  // Index 1 is the login id row. Without a profile the same session gave "session-user" there, so
  // the fallback depends on the profile being absent, not on its user name being absent.
  EXPECT_EQ(values(AccountSummary(session, "Acme", {}, kNow, "Asia/Seoul"))[1], "—");
  session.user.reset();
  session.profile.reset();
  // With neither a profile nor a session user the row stays in place and holds a dash.
  EXPECT_EQ(values(AccountSummary(session, "Acme", {}, kNow, "Asia/Seoul"))[1], "—");
}

// The current time is an argument, so the results do not depend on the clock of the machine. The
// zone changes only the printed date and hour; whether the key has expired is decided on the
// instants themselves.
TEST(AccountSummary, ExpiryUsesTheGivenZone) {
  EXPECT_EQ(AccountSummary::expiry(kNow, kNow, "Asia/Seoul"), "만료됨 (다음 요청 때 새로 받음)");
  // One second past gives the same text as the equal instant above, so the date form needs an
  // expiry strictly later than now.
  EXPECT_EQ(AccountSummary::expiry(kNow - 1s, kNow, "Asia/Seoul"), "만료됨 (다음 요청 때 새로 받음)");
  EXPECT_EQ(AccountSummary::expiry(kNow + 1min, kNow, "Asia/Seoul"), "2026-03-01 23:06 (만료 전에 자동으로 새로 받음)");
  EXPECT_EQ(AccountSummary::expiry(kNow + 1min, kNow, "UTC"), "2026-03-01 14:06 (만료 전에 자동으로 새로 받음)");
  // The calendar day must come from the zone as well: 23:05 in Seoul plus ten hours is 09:05 on
  // the next day.
  EXPECT_EQ(AccountSummary::expiry(kNow + 10h, kNow, "Asia/Seoul"), "2026-03-02 09:05 (만료 전에 자동으로 새로 받음)");
}

// Every text is trimmed and a blank one counts as missing. The name falls back from the display
// name to the login id, then to the e-mail, then to a dash. An e-mail that serves as the name
// gives no initial, as the "mail@x" case shows.
TEST(AccountCardRows, Card) {
  // These sit exactly on the limits: a name may have 40 characters and a login id 60. At the limit
  // the text stays whole; one character more is cut back to the limit and gets an ellipsis, which
  // is not counted in it.
  const std::string forty(40, 'n');
  const std::string sixty(60, 'i');
  // "각" as a letter and combining jamo: two scalars, one character.
  std::string composed;
  // 61 characters are one over the login id's limit. Each round adds 6 bytes, two scalars of 3
  // bytes, so the 40 characters of the cut name are 40 * 6 = 240 bytes. Counting scalars instead
  // would stop after 20 characters.
  for (int i = 0; i < 61; ++i) composed += "\xE1\x84\x80\xE1\x85\xA1";
  std::string composed60;
  for (int i = 0; i < 60; ++i) composed60 += "\xE1\x84\x80\xE1\x85\xA1";
  struct Texts {
    std::string name, loginID, email, badge, initials;
  };
  const struct {
    AccountCardRows card;
    Texts expected;
  } cases[] = {
      {{"  Kim  ", "kim.y", "kim@x", " Acme ", "Kim", "Young"}, {"Kim", "kim.y", "kim@x", "Acme", "K"}},
      {{"   ", " kim.y ", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
       {"kim.y", "kim.y", "—", "—", "K"}},
      {{std::nullopt, "\n", "  mail@x  ", "   ", std::nullopt, std::nullopt}, {"mail@x", "—", "mail@x", "—", "—"}},
      {{forty + "x", sixty + "x", "  ", std::nullopt, std::nullopt, std::nullopt},
       {forty + "…", sixty + "…", "—", "—", "N"}},
      {{forty, sixty, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, {forty, sixty, "—", "—", "N"}},
      {{std::nullopt, composed, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
       {composed.substr(0, 40 * 6) + "…", composed60 + "…", "—", "—", "가"}},  // the initial in composed form
      // No family name and no given name: the display name gives the initial.
      {{" 영희 ", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, {"영희", "—", "—", "—", "영"}},
      {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, {"—", "—", "—", "—", "—"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.card.name, c.expected.name);
    EXPECT_EQ(c.card.loginID, c.expected.loginID);
    EXPECT_EQ(c.card.email, c.expected.email);
    EXPECT_EQ(c.card.badge, c.expected.badge);
    // The name is printed on failure because the cases have no label of their own to tell them
    // apart.
    EXPECT_EQ(c.card.initials, c.expected.initials) << c.card.name;
  }
}

// Unlike AccountCardRows, this card leaves a missing e-mail or badge empty instead of putting a
// dash there; only the name and the initial fall back to a dash. The family name comes first for
// the initial: "Lee" gives "L" although the card shows "Kim".
TEST(AccountCard, Card) {
  using Texts = std::optional<std::string>;
  struct Want {
    std::string name;
    std::optional<std::string> email;
    std::string initials;
    std::optional<std::string> badge;
  };
  // 14 Hangul syllables and 26 letters make 40 characters but 14 * 3 + 26 = 68 bytes, so a limit
  // counted in bytes would cut this name too early.
  const std::string forty = "가나다라마바사아자차카타파하" + std::string(26, 'x');  // 40 characters
  const struct {
    Texts display, user, email, affiliation, family, given;
    Want expected;
  } cases[] = {
      {" Kim ", "kim.y", " kim@x ", " Acme ", "Lee", "Young",
       Want{"Kim", "kim@x", "L", "Acme"}},
      // Nothing to show: dashes; the initial still comes from the names.
      {std::nullopt, std::nullopt, std::nullopt, " ", std::nullopt, "young",
       Want{"—", std::nullopt, "Y", std::nullopt}},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       Want{"—", std::nullopt, "—", std::nullopt}},
      // A blank display name gives way to the user name.
      {" \n ", "kim.y", "kim@x", std::nullopt, std::nullopt, std::nullopt,
       Want{"kim.y", "kim@x", "K", std::nullopt}},
      // The e-mail as the name is not shown twice, even when the name is cut.
      {std::nullopt, std::nullopt, " mail@x ", std::nullopt, std::nullopt, std::nullopt,
       Want{"mail@x", std::nullopt, "—", std::nullopt}},
      {std::nullopt, std::nullopt, forty + "@x", std::nullopt, std::nullopt, std::nullopt,
       Want{forty + "…", std::nullopt, "—", std::nullopt}},
      {forty, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       Want{forty, std::nullopt, "가", std::nullopt}},
      {forty + "y", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       Want{forty + "…", std::nullopt, "가", std::nullopt}},
  };
  for (const auto& c : cases) {
    const AccountCard card(c.display, c.user, c.email, c.affiliation, c.family, c.given);
    EXPECT_EQ(card.name, c.expected.name);
    EXPECT_EQ(card.email, c.expected.email) << card.name;
    EXPECT_EQ(card.initials, c.expected.initials) << card.name;
    EXPECT_EQ(card.badge, c.expected.badge) << card.name;
  }
  // Leading spaces are skipped, and the upper-case step has to work beyond ASCII.
  EXPECT_EQ(AccountCard::initialsOf("  ölaf"), "Ö");
  EXPECT_EQ(AccountCard::initialsOf(" "), "—");
  EXPECT_EQ(AccountCard::initialsOf(std::nullopt), "—");
}

// The account flag splits the table. With an account, a session means signed in, else a pending
// approval shows, else loading. Without one, only the servers matter: the fourth case has a
// session and still reads as signed out.
TEST(AccountCard, StateAndSignOut) {
  using S = AccountCardState;
  const struct {
    bool session, pending, account, servers;
    S state;
  } cases[] = {
      {true, true, true, true, S::signedIn},   {false, true, true, true, S::pending},
      {false, false, true, false, S::loading}, {true, false, false, true, S::signedOut},
      {false, false, false, false, S::noServers},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(account_card_state::resolve(c.session, c.pending, c.account, c.servers), c.state);
  }
  // A sign-out takes two steps. confirm() answers true only while a request is open and closes it
  // in the same call, so a second confirm() cannot sign out again. cancel() closes the request
  // without an answer.
  SignOutConfirm confirm;
  EXPECT_FALSE(confirm.confirm());
  confirm.request();
  EXPECT_TRUE(confirm.isAsking);
  EXPECT_TRUE(confirm.confirm());
  EXPECT_FALSE(confirm.isAsking);
  EXPECT_FALSE(confirm.confirm());
  confirm.request();
  confirm.cancel();
  EXPECT_FALSE(confirm.confirm());
}

// A kind has two spellings: the raw value "suggestion" is "improvement" in the API. fromRaw
// refuses a word it does not know, while fromAPIKind turns it into a bug. That is why
// "suggestion", and "Improvement" with a capital, come back from the API side as bugs.
TEST(FeedbackKind, KindsAndLabels) {
  EXPECT_EQ(feedback_kind::fromRaw("bug"), FeedbackKind::bug);
  EXPECT_EQ(feedback_kind::fromRaw("suggestion"), FeedbackKind::suggestion);
  EXPECT_EQ(feedback_kind::fromRaw("improvement"), std::nullopt);
  for (std::string_view service : {"bug", "", "Improvement", "suggestion"}) {
    EXPECT_EQ(feedback_kind::fromAPIKind(service), FeedbackKind::bug) << service;
  }
  EXPECT_EQ(feedback_kind::fromAPIKind("improvement"), FeedbackKind::suggestion);
  EXPECT_EQ(feedback_kind::apiKind(FeedbackKind::suggestion), "improvement");
  EXPECT_EQ(feedback_kind::label(FeedbackKind::bug), "버그");
  EXPECT_EQ(feedback_kind::label(FeedbackKind::suggestion), "제안");
  // The language is named here, whereas the labels above are expected in Korean without naming
  // one.
  EXPECT_EQ(QuvStrings::t("common.support.form.kind.suggestion", {}, "en"), "Suggestion");
}

TEST(ModeLabel, NamesSummariesAndStartModes) {
  EXPECT_EQ(mode_label::name(PermissionMode::bypassPermissions), "yolo mode");
  EXPECT_EQ(mode_label::name(PermissionMode::acceptEdits), "edits mode");
  EXPECT_EQ(mode_label::summary(PermissionMode::plan), "읽기만 합니다. 파일 수정과 읽기 전용이 아닌 명령 실행은 거부됩니다");
  // Reaching the end means the mode is absent: bypassPermissions has a name and can be parsed, but
  // must not be in the list of start modes.
  EXPECT_EQ(std::find(mode_label::startModes.begin(), mode_label::startModes.end(), PermissionMode::bypassPermissions),
            mode_label::startModes.end());
}

// Letter case, outer white space and the choice of space, hyphen or underscore do not matter, but
// the whole text must match. "YOLO mode" is a label and parses, while "yolo" alone does not, and a
// trailing full stop is enough to refuse "plan.".
TEST(ModeLabel, ParseTable) {
  using M = PermissionMode;
  const struct {
    std::string text;
    std::optional<M> mode;
  } cases[] = {
      {"default", M::defaultMode},     {"Default Mode", M::defaultMode}, {"acceptEdits", M::acceptEdits},
      {"accept-edits", M::acceptEdits}, {"ACCEPT_EDITS", M::acceptEdits}, {"edits mode", M::acceptEdits},
      {"  plan  ", M::plan},           {"\tplan\n", M::plan},            {"PLAN MODE", M::plan},
      {"bypass permissions", M::bypassPermissions}, {"YOLO mode", M::bypassPermissions},
      {"auto", M::autoMode},           {"auto-mode", M::autoMode},
      {"yolo", std::nullopt},          {"edits", std::nullopt},          {"", std::nullopt},
      {"plan.", std::nullopt},         {"dontAsk", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(mode_label::parse(c.text), c.mode) << c.text;
}

// The checks have an order. Composing comes first, even before Shift, so that the Return which
// ends an input method's composition is left to it. Shift or Alt then makes a new line whether or
// not sending is possible, and a plain Return sends only if canSend is set.
TEST(ComposerKey, ReturnTable) {
  using A = composer_key::Action;
  const struct {
    bool shift, alt, composing, canSend;
    A action;
  } cases[] = {
      {true, false, true, true, A::passThrough}, {false, false, true, true, A::passThrough},
      {true, false, false, true, A::newLine},    {false, true, false, false, A::newLine},
      {false, false, false, true, A::send},      {false, false, false, false, A::passThrough},
  };
  for (const auto& c : cases) EXPECT_EQ(composer_key::returnPressed(c.shift, c.alt, c.composing, c.canSend), c.action);
}

}  // namespace
}  // namespace quv
