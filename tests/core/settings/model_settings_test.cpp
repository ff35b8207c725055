// The user's model rows on real files (read with every fault as a problem, saved by merge, replaced,
// removed, key variables set per address), their keys over an in-memory secret store whose calls can
// fail, and the endpoint groups of the models page with the row the add-provider sheet saves.
#include "core/settings/model_settings.h"

#include <gtest/gtest.h>

#include "core/settings/app_settings_file.h"
#include "settings_topic_fixtures.h"

namespace quv {
namespace {

// A text that is no object is recorded as a failure but does not stop the test: the empty object
// returned then takes part in the caller's comparison.
JSONObject object(std::string_view text) {
  auto value = JSONValue::parse(text);
  EXPECT_TRUE(value && value->isObject()) << text;
  return value && value->isObject() ? *value->asObject() : JSONObject{};
}

// The parse result is dereferenced unchecked, so the text passed here must be a valid row. Faulty
// rows are parsed directly, as the next test does for its error message.
UserModelRow row(std::string_view json) { return *UserModelRow::parse(JSONValue(object(json))); }

TEST(UserModels, ReadWithProblems) {
  // Taken from the parser itself, so the case below checks that the list passes the row's own
  // message on, without repeating its wording here.
  const std::string badItem = UserModelRow::parse(JSONValue(object(R"({"id": 5})"))).error().message;
  const struct {
    // nullopt means that no file is written. A missing file, a missing "models" and a null one all
    // give no rows and no problem, while {} in its place is a problem. Faulty items cost just
    // themselves: of a, a, 5 and b, the rows a and b remain, with one problem each for the second
    // a and the 5, in list order.
    std::optional<std::string> text;
    std::vector<std::string> ids;
    std::vector<std::string> problems;
  } cases[] = {
      {std::nullopt, {}, {}},
      {R"({"a": 1})", {}, {}},
      {R"({"models": null})", {}, {}},
      {R"({"models": {}})", {}, {"settings.json: \"models\" must be a list"}},
      {R"({"models": [{"id": "a", "provider": "openai"}, {"id": "a", "provider": "ollama"}, {"id": 5},
                      {"id": "b", "provider": "ollama"}]})",
       {"a", "b"},
       {"model a: listed twice, the first is used", badItem}},
      {"[", {}, {"settings.json could not be read: not valid JSON"}},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so the case without a file cannot meet one left by another.
    test::TempDir dir;
    if (c.text) dir.write("settings.json", *c.text);
    const UserModelList list = AppSettingsFile(dir.path()).userModels();
    std::vector<std::string> ids;
    for (const UserModelRow& r : list.rows) ids.push_back(r.id);
    EXPECT_EQ(ids, c.ids) << c.text.value_or("(missing)");
    EXPECT_EQ(list.problems, c.problems) << c.text.value_or("(missing)");
  }
  // The first of two rows with one id is the one that counts.
  test::TempDir dir;
  dir.write("settings.json", R"({"models": [{"id": "a", "provider": "openai"}, {"id": "a", "provider": "ollama"}]})");
  // The ids alone would look the same whichever duplicate was kept; the provider tells the two
  // apart.
  EXPECT_EQ(AppSettingsFile(dir.path()).userModels().rows.at(0).provider, "openai");
}

TEST(UserModels, SaveMergesAndReplaceDrops) {
  test::TempDir dir;
  AppSettingsFile file(dir.path());
  // "x" is an item that is no row, and "team" a field the edited row does not carry. Both show
  // what an edit leaves alone around and inside the row it changes.
  const std::string start =
      R"({"models": ["x", {"id": "m", "provider": "openai", "key": "sk-old", "team": "blue"}, {"id": "n", "provider": "ollama"}]})";
  // It has no key and no team: save has to keep those two from the file, and replace has to drop
  // them.
  const UserModelRow edited = row(R"({"id": "m", "provider": "openai", "context_window": 8000})");

  dir.write("settings.json", start);
  ASSERT_TRUE(file.save(edited));
  // The merge adds context_window to the item and keeps "sk-old" and "blue". The item stays
  // between "x" and n.
  EXPECT_EQ(*file.load(), object(R"({"models": ["x", {"id": "m", "provider": "openai", "key": "sk-old", "team": "blue",
                                                     "context_window": 8000}, {"id": "n", "provider": "ollama"}]})"));

  // Written again because the save above has already changed the file; replace must start from the
  // same text for the two results to be compared.
  dir.write("settings.json", start);
  ASSERT_TRUE(file.replace(edited));
  // The whole item gives way to the edited row, so key and team are gone, but its place in the
  // list and its neighbours stay.
  EXPECT_EQ(*file.load(), object(R"({"models": ["x", {"id": "m", "provider": "openai", "context_window": 8000},
                                                     {"id": "n", "provider": "ollama"}]})"));

  // A row that is not there is appended by both; a file without "models" gets the list.
  for (auto edit : {&AppSettingsFile::replace,
                    static_cast<AppSettingsFile::Result<void> (AppSettingsFile::*)(const UserModelRow&) const>(
                        &AppSettingsFile::save)}) {
    // The cast above fixes save to the signature that replace has, so that one loop can hold both.
    // The theme key checks that the rest of the file survives an append.
    dir.write("settings.json", R"({"theme": 1})");
    ASSERT_TRUE((file.*edit)(edited));
    EXPECT_EQ(*file.load(),
              object(R"({"theme": 1, "models": [{"id": "m", "provider": "openai", "context_window": 8000}]})"));
  }

  // A "models" that is no list: the not-a-list error, and the file as it was.
  dir.write("settings.json", R"({"models": {}})");
  // Both calls run while the braced list is built, before the loop body, so the read after the
  // loop covers save and replace together.
  for (const auto& failed : {file.save(edited), file.replace(edited)}) {
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().describe(), "settings.json: \"models\" must be a list");
  }
  EXPECT_EQ(dir.read("settings.json"), R"({"models": {}})");
}

TEST(UserModels, RemoveAndKeyVariable) {
  test::TempDir dir;
  AppSettingsFile file(dir.path());
  dir.write("settings.json", R"({"models": [{"id": "a"}, {"id": "b"}, 7, {"id": "a"}]})");
  // Every item with the id goes, so both a rows are removed at once. The 7 has no id to match and
  // stays.
  ASSERT_TRUE(file.removeModel("a"));
  EXPECT_EQ(*file.load(), object(R"({"models": [{"id": "b"}, 7]})"));

  // With a "models" that is no list, or none at all, both calls succeed as having nothing to do.
  // Unlike save and replace they report no error, and the text comparison shows that the file
  // keeps its exact form.
  for (std::string_view text : {R"({"models": "a"})", R"({"x": 1})"}) {
    dir.write("settings.json", text);
    ASSERT_TRUE(file.removeModel("a"));
    ASSERT_TRUE(file.setKeyVariable("K", "http://h"));
    EXPECT_EQ(dir.read("settings.json"), text);
  }

  dir.write("settings.json", R"({"models": [
      {"id": "a", "provider": "openai", "base_url": "  http://h:1/v1 "},
      {"id": "b", "provider": "openai", "base_url": "http://h:1/v1", "env_key": "OLD"},
      {"id": "c", "provider": "openai", "base_url": "http://other"},
      {"id": "d", "provider": "nobody", "base_url": "http://h:1/v1", "env_key": "KEEP"}]})");
  // Addresses are compared trimmed: row a matches in spite of its spaces, which stay in the file
  // as written. In b the old variable is overwritten, c has another address, and d keeps its own
  // variable although its address is the same, since its provider is "nobody".
  ASSERT_TRUE(file.setKeyVariable("H_KEY", "http://h:1/v1"));
  EXPECT_EQ(*file.load(), object(R"({"models": [
      {"id": "a", "provider": "openai", "base_url": "  http://h:1/v1 ", "env_key": "H_KEY"},
      {"id": "b", "provider": "openai", "base_url": "http://h:1/v1", "env_key": "H_KEY"},
      {"id": "c", "provider": "openai", "base_url": "http://other"},
      {"id": "d", "provider": "nobody", "base_url": "http://h:1/v1", "env_key": "KEEP"}]})"));
  // nullopt takes the variable away. The address given here has a leading space, so the argument
  // is trimmed as well as the rows' text.
  ASSERT_TRUE(file.setKeyVariable(std::nullopt, " http://h:1/v1"));
  const JSONObject cleared = *file.load();
  // The key must be absent from the item, not present with a null value.
  for (std::size_t i : {0u, 1u}) EXPECT_EQ(cleared.at("models").asArray()->at(i).find("env_key"), nullptr);
}

TEST(ProviderKeys, LookupOrderLabelsAndStoreFailures) {
  // The test and ProviderKeys share this store, so values and failures can be set here behind the
  // back of the object under test.
  auto store = std::make_shared<test::MemorySecretStore>();
  const UserModelRow openai = row(R"({"id": "gpt", "provider": "openai"})");
  UserModelRow ownKey = row(R"({"id": "o", "provider": "openai"})");
  // Set after parsing, to have a key that is present but empty, which differs from having none.
  ownKey.key = "";
  const UserModelRow ollama = row(R"({"id": "llama", "provider": "ollama"})");
  const UserModelRow custom = row(R"({"id": "c", "provider": "openai", "env_key": "MY_KEY"})");
  // OPENAI_API_KEY is there but empty and counts as not set, so the openai rows go on to the later
  // sources. MY_KEY holds a value and settles the lookup at once.
  ProviderKeys keys(store, {{"OPENAI_API_KEY", ""}, {"MY_KEY", "sk-env"}});

  // Nothing stored: the row's own key (even empty), nothing for Ollama, else Missing.
  EXPECT_EQ(keys.key(ownKey).value(), std::optional<std::string>(""));
  EXPECT_EQ(keys.label(ownKey), "설정 파일");
  // A success holding nullopt: no key is needed. Callers have to keep this apart from the failure
  // below, where a key is needed and not found.
  EXPECT_EQ(keys.key(ollama).value(), std::optional<std::string>());
  EXPECT_EQ(keys.label(ollama), "필요 없음");
  EXPECT_EQ(keys.key(custom).value(), std::optional<std::string>("sk-env"));
  EXPECT_EQ(keys.label(custom), "환경 변수 MY_KEY");
  const auto missing = keys.key(openai);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (ProviderKeys::Missing{"gpt", "OPENAI_API_KEY"}));
  EXPECT_EQ(missing.error().describe(),
            "model gpt의 API 키가 없습니다. 설정의 모델 탭에서 키를 넣거나 환경 변수 OPENAI_API_KEY를 두세요");
  // A row without a variable gets another ending to its message, as there is no name to show.
  EXPECT_EQ((ProviderKeys::Missing{"x", std::nullopt}).describe(),
            "model x의 API 키가 없습니다. 설정의 모델 탭에서 키를 넣거나 환경 변수를 정하세요");
  EXPECT_EQ(keys.label(openai), "없음");

  // A stored key for the address (shared by every row there) comes after a non-empty variable only.
  ASSERT_TRUE(keys.store(" sk-stored ", openai.address()));
  // The value is stored untrimmed, under a name made from the address and not from the row's id.
  EXPECT_EQ(store->values.at(UserModelRow::secretName(openai.address())), " sk-stored ");
  EXPECT_EQ(keys.key(openai).value(), std::optional<std::string>(" sk-stored "));
  // The row still has its own empty key, yet now gets the stored one: the store comes before the
  // key in the settings file.
  EXPECT_EQ(keys.key(ownKey).value(), std::optional<std::string>(" sk-stored "));
  EXPECT_EQ(keys.label(openai), "키링");

  // Stored values that count as none: empty, not UTF-8, and any failing read.
  for (std::string bad : {std::string(), std::string("\xff\xfe")}) {
    // The bytes ff fe can never be valid UTF-8. Such a value is put straight into the store and
    // must read as no key, not as damaged text.
    store->values[UserModelRow::secretName(openai.address())] = bad;
    EXPECT_EQ(keys.stored(openai.address()), std::nullopt);
  }
  // A good value goes back first, so that the nullopt below can only come from the failing read.
  store->values[UserModelRow::secretName(openai.address())] = "sk-stored";
  store->failReads = true;
  EXPECT_EQ(keys.stored(openai.address()), std::nullopt);
  // A failing read ends like a missing key, because neither the empty variable nor the row offers
  // another one.
  EXPECT_FALSE(keys.key(openai));
  EXPECT_EQ(keys.label(openai), "없음");

  // Writes and deletes pass the store's failure on.
  store->failWrites = true;
  EXPECT_FALSE(keys.store("k", openai.address()));
  EXPECT_FALSE(keys.forget(openai.address()));
  store->failWrites = false;
  // Reads are still set to fail here, so deleting a key does not depend on being able to read it.
  ASSERT_TRUE(keys.forget(openai.address()));
  EXPECT_TRUE(store->values.empty());
}

TEST(ProviderGroup, GroupsByEndpoint) {
  // Rows a and c differ in the spaces of their address, and d shares that address but speaks
  // another protocol. Address and protocol together make the group.
  const std::vector<UserModelRow> rows{
      row(R"({"id": "a", "provider": "openai", "base_url": " http://h/v1 "})"),
      row(R"({"id": "b", "provider": "anthropic"})"),
      row(R"({"id": "c", "provider": "openai", "base_url": "http://h/v1"})"),
      row(R"({"id": "d", "provider": "openai", "protocol": "anthropic", "base_url": "http://h/v1"})"),
  };
  const auto groups = ProviderGroup::groups(rows);
  ASSERT_EQ(groups.size(), 3u);
  // The group takes its address from its first row, spaces included, while id() uses the trimmed
  // form. Rows a and c meet in it although b stands between them, and groups come in the order of
  // their first row.
  EXPECT_EQ(groups[0], (ProviderGroup{" http://h/v1 ", "openai", {rows[0], rows[2]}}));
  EXPECT_EQ(groups[0].id(), "http://h/v1 openai");
  EXPECT_EQ(groups[1].rows, std::vector<UserModelRow>{rows[1]});
  // The protocol is d's own "protocol" field, which wins over the one its provider openai would
  // give.
  EXPECT_EQ(groups[2].wireProtocol, "anthropic");
}

TEST(ProviderGroup, NewRowKeepsTheReplacedRowsFields) {
  // Chosen by position: the test needs the openai preset at index 1, which the provider and
  // protocol checks below would notice if the order changed.
  const ProviderPreset& openai = ProviderPreset::all().at(1);
  // Row m has the id about to be saved but another address; row z has the address but another id.
  // Each is to supply different fields of the new row.
  const std::vector<UserModelRow> existing{
      row(R"({"id": "m", "provider": "openai", "base_url": "http://elsewhere", "context_window": 8000,
              "auto_compact_tokens": 6000, "pricing": {"in": 1, "out": 2}})"),
      row(R"({"id": "z", "provider": "openai", "base_url": "http://h/v1/", "env_key": "H_KEY"})"),
  };
  const UserModelRow made =
      ProviderGroup::newRow("m", openai, "\thttp://h/v1 ", DiscoveredModel{"m", 128000, true}, existing);
  EXPECT_EQ(made.id, "m");
  EXPECT_EQ(made.provider, "openai");
  EXPECT_EQ(made.protocolName, "openai");
  EXPECT_EQ(made.baseURL, "http://h/v1");
  // Comes from z, whose address matches although it ends in a slash and the given one does not.
  // The preset's own variable is used when no row shares the address.
  EXPECT_EQ(made.envKey, "H_KEY");
  EXPECT_EQ(made.key, std::nullopt);
  // The replaced row's value wins over the 128000 found by the probe, so a limit the user has set
  // survives adding the model again.
  EXPECT_EQ(made.contextWindow, 8000);
  EXPECT_EQ(made.autoCompactTokens, 6000);
  EXPECT_EQ(made.vision, true);  // the row had none: the probe's
  EXPECT_EQ(made.pricing, existing[0].pricing);

  // Neither the id nor the address is among the existing rows and there is no probe result, so the
  // variable is the preset's and the other fields stay empty.
  const UserModelRow fresh = ProviderGroup::newRow("new", openai, "http://x", std::nullopt, existing);
  EXPECT_EQ(fresh.envKey, "OPENAI_API_KEY");
  EXPECT_EQ(fresh.contextWindow, std::nullopt);
  EXPECT_EQ(fresh.pricing, std::nullopt);
}

}  // namespace
}  // namespace quv
