// The layered settings page's rows as plain values over real layer files: which layer holds each kind of
// setting, the badge, lock line and shown value; the picker entries; the values a change writes; and the
// whole-number field's commit rule.
#include "core/settings/setting_row.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/settings/mode_label.h"
#include "core/settings/settings_topic_fixtures.h"

namespace quv {
namespace {

using Layer = std::optional<SettingsLayer>;

// The shown value of a row as one text: "on"/"off", the share, the picker's value or the tokens' digits
// ("-" for none).
std::string shown(const SettingItem& item, const SettingRow& row) {
  // Picks the row field that belongs to the item's kind, chosen at compile time for each
  // alternative. Choices, models and the start mode fall to the last branch, the selected picker
  // value. A new kind without a branch of its own would land there too.
  return std::visit(
      [&](const auto& kind) -> std::string {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, SettingItem::Bool>) return row.on ? "on" : "off";
        else if constexpr (std::is_same_v<Kind, SettingItem::Share>) return (std::ostringstream() << row.share).str();
        else if constexpr (std::is_same_v<Kind, SettingItem::Tokens>) return row.tokens ? std::to_string(*row.tokens) : "-";
        else return row.selected;
      },
      item.kind);
}

// {"a":{"b":<value>}} for the key path a.b.
std::string fileWith(const SettingsKeyPath& key, std::string_view value) {
  // The value is raw JSON text, so a string must bring its own quotes.
  std::string text(value);
  // Wraps from the last name outwards. For autoCompact.tokens and 120000 the text becomes
  // {"tokens":120000} and then {"autoCompact":{"tokens":120000}}.
  for (auto name = key.rbegin(); name != key.rend(); ++name) text = "{\"" + *name + "\":" + text + "}";
  return text;
}

TEST(SettingRow, EveryKindInEveryLayer) {
  struct Case {
    const SettingItem& item;
    Layer layer;
    std::string value;  // written into that layer's file
    std::string shown;
  };
  const auto& share = SettingItem::compactThreshold();
  const auto& toggle = SettingItem::autoCompact();
  const auto& choice = SettingItem::thinking();
  const auto& start = SettingItem::startMode();
  const auto& tokens = SettingItem::compactTokens();
  const auto& model = SettingItem::classifierModel();
  // Token values are cut to whole numbers: 2.9 shows as 2, while 0.5 becomes 0 and so shows none,
  // as does 1e30, which is beyond 64 bits. The model "gone" is not in the list handed to derive
  // and still shows. Rows without a layer expect the item's default.
  const std::vector<Case> cases{
      {toggle, SettingsLayer::user, "false", "off"},
      {toggle, SettingsLayer::project, "false", "off"},
      {toggle, SettingsLayer::local, "false", "off"},
      {toggle, SettingsLayer::managed, "false", "off"},
      {toggle, std::nullopt, "", "on"},
      {share, SettingsLayer::user, "0.5", "0.5"},
      {share, SettingsLayer::project, "0.6", "0.6"},
      {share, SettingsLayer::local, "0.7", "0.7"},
      {share, SettingsLayer::managed, "0.75", "0.75"},
      {share, std::nullopt, "", "0.85"},
      {choice, SettingsLayer::user, "\"expanded\"", "expanded"},
      {choice, SettingsLayer::project, "\"expanded\"", "expanded"},
      {choice, SettingsLayer::local, "\"expanded\"", "expanded"},
      {choice, SettingsLayer::managed, "\"expanded\"", "expanded"},
      {choice, std::nullopt, "", "collapsed"},
      {start, SettingsLayer::user, "\"plan\"", "plan"},
      {start, SettingsLayer::local, "\"acceptEdits\"", "acceptEdits"},
      {start, SettingsLayer::managed, "\"default\"", "default"},
      {start, std::nullopt, "", "auto"},
      {tokens, SettingsLayer::user, "120000", "120000"},
      {tokens, SettingsLayer::project, "2.9", "2"},
      {tokens, SettingsLayer::local, "0.5", "-"},
      {tokens, SettingsLayer::managed, "1e30", "-"},
      {tokens, std::nullopt, "", "-"},
      {model, SettingsLayer::user, "\"m1\"", "m1"},
      {model, SettingsLayer::project, "\"m2\"", "m2"},
      {model, SettingsLayer::local, "\"gone\"", "gone"},
      {model, SettingsLayer::managed, "\"m1\"", "m1"},
      {model, std::nullopt, "", ""},
  };
  // Maps the winning layer to the badge text and to one flag that serves for both amber and
  // locked. Only the layers above the user's own set that flag.
  const std::map<Layer, std::pair<std::string, bool>> badges{
      {SettingsLayer::user, {"사용자", false}},       {SettingsLayer::project, {"프로젝트", true}},
      {SettingsLayer::local, {"프로젝트 로컬", true}}, {SettingsLayer::managed, {"관리자", true}},
      {std::nullopt, {"기본값", false}},
  };
  for (const Case& c : cases) {
    // Names the item and layer in every failure of this round, since all rows share the same
    // checks.
    SCOPED_TRACE(c.item.id() + " in " + (c.layer ? std::string(settings_layer::rawValue(*c.layer)) : "none"));
    test::SettingsFolder folder;
    // Every layer holds something else, so only the case's layer can win.
    folder.user("{\"other\":1}");
    folder.projectFile("{\"other\":2}");
    folder.local("{\"other\":3}");
    folder.managed("{\"other\":4}");
    if (c.layer) {
      const std::string text = fileWith(c.item.key, c.value);
      switch (*c.layer) {
        case SettingsLayer::user: folder.user(text); break;
        case SettingsLayer::project: folder.projectFile(text); break;
        case SettingsLayer::local: folder.local(text); break;
        case SettingsLayer::managed: folder.managed(text); break;
      }
    }
    const LoadedSettings settings = folder.load();
    // A broken fixture file could make the row fall back to its default and blur the cause, so any
    // load problem stops the test first.
    ASSERT_EQ(settings.problems, std::vector<std::string>{});
    const SettingRow row = SettingRow::derive(c.item, settings, {"m1", "m2"});
    EXPECT_EQ(row.layer, c.layer);
    EXPECT_EQ(row.badge, badges.at(c.layer).first);
    EXPECT_EQ(row.amber, badges.at(c.layer).second);
    EXPECT_EQ(row.locked, badges.at(c.layer).second);
    // The lock line is there exactly when the row is locked, so user and default rows have none.
    EXPECT_EQ(row.lockLine.has_value(), row.locked);
    if (c.layer && row.lockLine) {
      // The row's text must be the one given for its layer; the wording itself is checked in the
      // next test.
      EXPECT_EQ(*row.lockLine, *settings_layer::lockReason(*c.layer));
    }
    EXPECT_EQ(shown(c.item, row), c.shown);
    // The button appears only for the share, and only when the user's file holds it. Comparing
    // addresses works because the case refers to the same object as share.
    EXPECT_EQ(row.defaultButton, &c.item == &share && c.layer == SettingsLayer::user);
  }
}

TEST(SettingRow, LockLineTexts) {
  EXPECT_EQ(*settings_layer::lockReason(SettingsLayer::project),
            "프로젝트 설정(.quv/config.json)이 이 값을 정해서 사용자 설정을 바꿔도 적용되지 않습니다");
  EXPECT_EQ(*settings_layer::lockReason(SettingsLayer::local),
            "프로젝트 로컬 설정(.quv/config.local.json)이 이 값을 정해서 사용자 설정을 바꿔도 적용되지 않습니다");
  EXPECT_EQ(*settings_layer::lockReason(SettingsLayer::managed), "관리자 설정(managed)이 정한 값이라 바꿀 수 없습니다");
}

TEST(SettingRow, WrongTypesShowTheDefault) {
  struct Case {
    const SettingItem& item;
    std::string value;
    std::string shown;
  };
  // These are a wrong JSON type, a share out of range (7), an unknown choice, a number too large
  // for 64 bits, and a start mode that settings may not choose. Each falls back to the item's
  // default, so bypassPermissions shows as auto.
  const std::vector<Case> cases{
      {SettingItem::autoCompact(), "\"no\"", "on"},
      {SettingItem::compactThreshold(), "\"half\"", "0.85"},
      {SettingItem::compactThreshold(), "7", "0.85"},
      {SettingItem::thinking(), "\"sideways\"", "collapsed"},
      {SettingItem::thinking(), "1", "collapsed"},
      {SettingItem::compactTokens(), "\"1000\"", "-"},
      {SettingItem::compactTokens(), "99999999999999999999", "-"},
      {SettingItem::classifierModel(), "42", ""},
      {SettingItem::startMode(), "\"bypassPermissions\"", "auto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.id() + " = " + c.value);
    test::SettingsFolder folder;
    folder.user(fileWith(c.item.key, c.value));
    const SettingRow row = SettingRow::derive(c.item, folder.load(), {});
    EXPECT_EQ(shown(c.item, row), c.shown);
    // The layer is still the user's although its value is unusable: it tells where the key is set,
    // not whether the value could be used.
    EXPECT_EQ(row.layer, SettingsLayer::user);
  }
}

TEST(SettingRow, PickerEntries) {
  using Entries = std::vector<SettingRow::Entry>;
  test::SettingsFolder folder;
  folder.user(R"({"auto_permission":{"model":"old"},"permissionMode":"plan"})");
  const LoadedSettings settings = folder.load();

  const SettingRow model = SettingRow::derive(SettingItem::classifierModel(), settings, {"m1", "m2"});
  // A configured model missing from the list is added at the end with a note in its label, while
  // its value stays the bare id. The first entry has the empty value, which means the session's
  // own model.
  EXPECT_EQ(model.entries, (Entries{{"세션의 모델", ""}, {"m1", "m1"}, {"m2", "m2"}, {"old (로그인 서버에 없음)", "old"}}));
  EXPECT_EQ(model.selected, "old");
  // A listed id is not repeated.
  EXPECT_EQ(SettingRow::derive(SettingItem::classifierModel(), settings, {"old"}).entries,
            (Entries{{"세션의 모델", ""}, {"old", "old"}}));

  const SettingRow start = SettingRow::derive(SettingItem::startMode(), settings, {});
  // The bypass mode is not offered, in line with its being refused when it is read from a file.
  EXPECT_EQ(start.entries, (Entries{{"default mode", "default"},
                                    {"edits mode", "acceptEdits"},
                                    {"plan mode", "plan"},
                                    {"auto mode", "auto"}}));
  // The caption is the item's detail followed by the summary of the selected mode, here plan from
  // the user's file, so it changes with the selection.
  EXPECT_EQ(start.caption, SettingItem::startMode().detail + ". " + std::string(mode_label::summary(PermissionMode::plan)));

  // Placeholders are grouped with commas for reading and show what an empty field means: the
  // default budget here, no limit below.
  EXPECT_EQ(SettingRow::derive(SettingItem::goalTokenBudget(), settings, {}).tokensPlaceholder, "30,000,000");
  EXPECT_EQ(SettingRow::derive(SettingItem::maxTurns(), settings, {}).tokensPlaceholder, "없음");
}

TEST(SettingRow, Writes) {
  // The stepped sum 0.15000000000000002 is written as 0.15.
  EXPECT_EQ(SettingRow::writeShare(SettingRow::step(0.1, 1)).jsonString(), "0.15");
  // One step is 0.05, so 0.85 goes down to 0.8, and the written text must again be free of
  // floating-point residue.
  EXPECT_EQ(SettingRow::writeShare(SettingRow::step(0.85, -1)).jsonString(), "0.8");
  // A step beyond either end stays at the end: 1 is the upper limit and 0.05 the lower.
  EXPECT_EQ(SettingRow::step(1, 1), 1);
  EXPECT_EQ(SettingRow::step(0.05, -1), 0.05);
  // Empty text and missing tokens give no value, so the key is removed. writeBool returns a plain
  // value instead, so false is written out.
  EXPECT_EQ(SettingRow::writeText(""), std::nullopt);
  EXPECT_EQ(SettingRow::writeText("plan")->jsonString(), "\"plan\"");
  EXPECT_EQ(SettingRow::writeTokens(std::nullopt), std::nullopt);
  EXPECT_EQ(SettingRow::writeBool(false).jsonString(), "false");
}

TEST(TokensField, Commit) {
  using Kind = tokens_field::Commit::Kind;
  struct Case {
    std::string text;
    std::optional<std::int64_t> value;
    tokens_field::Commit commit;
  };
  // The second column is the value before the edit. An empty commit, {}, means nothing to do: 42
  // typed over 42, or an empty field that was empty already. Spaces, tabs and commas are stripped
  // first, so " , " counts as empty and removes the key. Zero, negatives, fractions, overflow, a
  // double sign and full-width digits restore the old value.
  const std::vector<Case> cases{
      {"  1,000,000 ", std::nullopt, {Kind::save, 1000000}},
      {"\t+42\t", 7, {Kind::save, 42}},
      {"42", 42, {}},
      {"abc", 5, {Kind::restore}},
      {"0", 5, {Kind::restore}},
      {"-5", 5, {Kind::restore}},
      {"99999999999999999999", 5, {Kind::restore}},
      {"9223372036854775807", 5, {Kind::save, 9223372036854775807}},
      {"1.5", 5, {Kind::restore}},
      {"+-3", 5, {Kind::restore}},
      {"１２", 5, {Kind::restore}},
      {"", 5, {Kind::remove}},
      {" , ", 5, {Kind::remove}},
      {"", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tokens_field::commit(c.text, c.value), c.commit);
  }
  // Parsing alone accepts the whole signed 64-bit range; the rule that only numbers above zero are
  // saved belongs to commit, which restores for "-5".
  EXPECT_EQ(tokens_field::parse("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  // The field's own text has no grouping, unlike the placeholder.
  EXPECT_EQ(tokens_field::digits(1000000), "1000000");
  EXPECT_EQ(tokens_field::digits(std::nullopt), "");
}

}  // namespace
}  // namespace quv
