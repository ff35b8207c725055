/*
 * Fixes the replies that slash commands show for models, sessions and personas, together with the
 * lookups behind them. A typed name is first resolved by pickModel or sessions, and the texts then
 * report the result or why there is none. Persona lists and sheet rows are built from the real
 * catalogue, so the expected values are mostly computed from it and survive a change of its
 * entries.
 */
#include "core/composer/slash_replies.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/policy/prompts/persona.h"

namespace quv::slash_commands {
namespace {

// An exact id wins even when others differ only in letter case. Without one, a match that ignores
// case counts only if it is the single one: "opus" finds "Opus" alone, but with "OPUS" beside it
// the choice is open and nothing is picked.
TEST(SlashReplies, PickModelPrefersTheExactId) {
  EXPECT_EQ(pickModel("opus", {"Opus", "gpt"}), "Opus");
  EXPECT_EQ(pickModel("opus", {"Opus", "OPUS"}), std::nullopt);
  EXPECT_EQ(pickModel("opus", {"opus", "Opus"}), "opus");
  EXPECT_EQ(pickModel("Opus", {"opus", "OPUS", "Opus"}), "Opus");
  EXPECT_EQ(pickModel("sonnet", {"opus"}), std::nullopt);
  EXPECT_EQ(pickModel("x", {}), std::nullopt);
}

TEST(SlashReplies, ModelTexts) {
  EXPECT_EQ(modelInfo(std::nullopt, {}), "모델: 없음\n쓸 수 있는 모델: 없음\n바꾸려면 /model <id>");
  // An empty model id is still a value and is shown as it is; only nullopt reads as none.
  EXPECT_EQ(modelInfo("", {"a"}), "모델: \n쓸 수 있는 모델: a\n바꾸려면 /model <id>");
  EXPECT_EQ(modelInfo("opus", {"opus", "gpt-5"}), "모델: opus\n쓸 수 있는 모델: opus, gpt-5\n바꾸려면 /model <id>");
  EXPECT_EQ(unknownModel("x", {}), "모르는 모델: x\n쓸 수 있는 모델: 없음");
  EXPECT_EQ(unknownModel("x", {"a", "b"}), "모르는 모델: x\n쓸 수 있는 모델: a, b");
}

TEST(SlashReplies, SessionsByIdOrPrefix) {
  const std::vector<std::string> ids = {"ab", "abc", "b"};
  // "ab" is also a prefix of "abc", but a full id ends the search. Otherwise a session whose id
  // begins another one could never be chosen.
  EXPECT_EQ(sessions("ab", ids), (std::vector<std::string>{"ab"}));
  EXPECT_EQ(sessions("a", ids), (std::vector<std::string>{"ab", "abc"}));
  EXPECT_TRUE(sessions("AB", ids).empty());
  EXPECT_EQ(noSuchSession("zz"), "그런 세션이 없습니다: zz");
  EXPECT_EQ(manySessions("a"), "여러 세션이 맞습니다. id를 더 쓰세요: a");
}

// Names are filled up to 26 characters and one blank follows, so "abc" gets 23 + 1. A longer name
// is not cut; it just pushes its description to the right.
TEST(SlashReplies, PersonaLinesPadNamesByCharacters) {
  const std::string name26(26, 'n');
  EXPECT_EQ(personaLine(name26, "d", false), "  " + name26 + " d");
  EXPECT_EQ(personaLine(name26 + "x", "d", true), "* " + name26 + "x d");
  EXPECT_EQ(personaLine("abc", "d", false), "  abc" + std::string(23, ' ') + " d");  // 24 blanks in all
  // Korean names count characters, not bytes: three syllables, one of them as conjoining jamo.
  EXPECT_EQ(personaLine("번역\u1112\u1161\u11ab", "d", true), "* 번역\u1112\u1161\u11ab" + std::string(23, ' ') + " d");
}

TEST(SlashReplies, PersonaListingOverTheCatalogue) {
  const std::vector<persona::Category> categories = persona::categories();
  ASSERT_FALSE(categories.empty());
  const persona::Entry first = persona::inCategory(categories.front().id).front();

  // Builds the listing with personaLine, whose layout has its own test, so this one checks the
  // order, the headings and which entry is starred.
  std::string expected = "페르소나: " + first.name;
  for (const persona::Category& category : categories) {
    expected += "\n\n" + category.label;
    for (const persona::Entry& entry : persona::inCategory(category.id)) {
      expected += "\n" + personaLine(entry.name, entry.description, entry.name == first.name);
    }
  }
  expected += "\n\n/persona <이름>으로 적용 · /persona off로 해제";
  EXPECT_EQ(personaList(first.name), expected);

  const std::string none = personaList("");
  EXPECT_TRUE(none.starts_with("페르소나: 없음\n\n"));
  EXPECT_EQ(none.find("\n* "), std::string::npos);
  // A line of the real catalogue, written out.
  const auto tester = persona::get("tester");
  ASSERT_TRUE(tester);
  // "tester" has 6 characters, which leaves 20 blanks to reach 26, plus the separating one.
  EXPECT_NE(personaList("tester").find("\n* tester" + std::string(20, ' ') + " " + tester->description + "\n"),
            std::string::npos);
}

TEST(SlashReplies, PersonaSheetRows) {
  const std::vector<persona::Category> categories = persona::categories();
  const std::vector<PersonaRow> empty = personaCategoryRows("");
  // One row more than there are categories: the first clears the persona and is current only while
  // none is set, so the categories start at index 1.
  ASSERT_EQ(empty.size(), categories.size() + 1);
  EXPECT_EQ(empty[0], (PersonaRow{"none", "페르소나 없음(해제)", true}));
  for (std::size_t i = 0; i < categories.size(); ++i) {
    EXPECT_EQ(empty[i + 1], (PersonaRow{categories[i].id,
                                        categories[i].label + " · " +
                                            std::to_string(persona::inCategory(categories[i].id).size()),
                                        false}));
  }
  const auto tester = persona::get("tester");
  ASSERT_TRUE(tester);
  for (const PersonaRow& row : personaCategoryRows("tester")) EXPECT_EQ(row.isCurrent, row.name == tester->category);
  // A name missing from the catalogue marks nothing, not even the "none" row, because a persona is
  // set although it cannot be found.
  for (const PersonaRow& row : personaCategoryRows("no-such-persona")) EXPECT_FALSE(row.isCurrent) << row.name;

  const std::vector<PersonaRow> rows = personaRows(tester->category, "tester");
  ASSERT_EQ(rows.size(), persona::inCategory(tester->category).size());
  for (const PersonaRow& row : rows) EXPECT_EQ(row.isCurrent, row.name == "tester");
  EXPECT_TRUE(personaRows("no-such-category", "").empty());
}

TEST(SlashReplies, PersonaReplies) {
  EXPECT_EQ(personaSet("tester"), "페르소나: tester (다음 메시지부터)");
  EXPECT_EQ(unknownPersona("x"), "페르소나: 모르는 페르소나 \"x\" (고를 수 있는 것: " + persona::names() + ")");
  EXPECT_EQ(personaCleared, "페르소나: 해제했습니다 (다음 메시지부터)");
}

}  // namespace
}  // namespace quv::slash_commands
