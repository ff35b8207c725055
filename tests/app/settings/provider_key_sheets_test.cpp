// The provider key and key-variable sheets over the real app model: a key is checked against a loopback
// endpoint (its requests read back) before the keyring gets it, forgetting it, a check that runs on after
// "취소", and the key variable's prompt, refusal and removal in the user's settings file.
#include "app/settings/provider_key_sheets.h"

#include <QtTest/QTest>

#include "model_sheet_rig.h"
#include "support/fake_model_lists.h"
#include "support/http_server.h"

namespace quv::app {
namespace {

// Works both sheets over a rig whose settings file is written first and whose model is made from
// it second. A key goes from the field to an HTTP request, and from an accepting answer to the
// fake secret store, so those tests pump the event loop until the sheet is idle or hidden or the
// store has changed. A variable name is checked and written within the click or key press, so its
// result is read straight after. Sheets are given the rig's model and view, so a test declares the
// rig before the sheet and the sheet goes first.
constexpr std::string_view checkFailed = "엔드포인트 확인에 실패해 키를 저장하지 않았습니다: ";
const std::string testKey = "sk-test-7f3a9c";

struct KeySheets : SheetRig {
  test::HTTPServer endpoint;
  // Has to stay below the endpoint: members are initialised in declaration order, and this one
  // asks the running server for its address.
  std::string base = endpoint.url("/v1");

  // Two OpenAI-compatible rows at the endpoint, one Anthropic row elsewhere.
  KeySheets() {
    // m1 and m2 have the same provider and address and so form one group. Being listed first makes
    // it the front group, which group() returns.
    writeSettings(R"({"models": [
      {"id": "m1", "provider": "openai", "base_url": ")" + base + R"("},
      {"id": "m2", "provider": "openai", "base_url": ")" + base + R"("},
      {"id": "c1", "provider": "anthropic"}
    ]})");
    // Comes after the file is written, so the model starts with these rows.
    make();
  }
  ProviderGroup group() const { return groups().front(); }
  std::unique_ptr<ProviderKeySheet> open() const {
    auto sheet = std::make_unique<ProviderKeySheet>(*model, group(), *view);
    sheet->show();
    return sheet;
  }
  // The secret's name is made from the address and not from a model id, which is why m1 and m2
  // share one key.
  std::optional<std::string> stored() const { return store->peek(UserModelRow::secretName(base)); }
};

TEST(ProviderKeySheet, SaysHowManyModelsShareTheKeyAndRefusesABlankKeyWithoutAsking) {
  KeySheets k;
  auto sheet = k.open();
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_EQ(sheet->width(), 440);
  EXPECT_EQ(sheet->note()->text().toStdString(), "확인한 뒤 키링에 저장합니다. 이 주소의 모델 2개가 함께 씁니다.");
  EXPECT_EQ(sheet->findChild<QLabel*>("headline")->text().toStdString(), k.base + "의 키");
  EXPECT_EQ(sheet->keyField()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(sheet->forgetButton()->isHidden()) << "no key is stored yet";

  // Blanks, a tab and a line break trim down to nothing, so this counts as an empty key although
  // the field holds text.
  sheet->keyField()->setText(" \t\n ");
  QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
  EXPECT_EQ(sheet->message(), "키가 비어 있습니다.");
  EXPECT_FALSE(sheet->messageLabel()->isHidden());
  EXPECT_FALSE(sheet->busy());
  // Gives a request that the click might have started some turns to go out, so that the zero below
  // means something.
  pumpTurns(3);
  EXPECT_EQ(k.endpoint.requestCount(), 0u);
  EXPECT_TRUE(sheet->isVisible());
}

TEST(ProviderKeySheet, ARefusedKeyIsNeverStoredAndAnAcceptedOneIsThenForgotten) {
  KeySheets k;
  auto sheet = k.open();
  // The endpoint echoes the key it refused, as some servers do; the sheet must not show it.
  k.endpoint.respond(test::Response::json(401, R"({"error":{"message":"Incorrect API key provided: )" + testKey +
                                                   R"("}})"));
  sheet->keyField()->setText(QString::fromStdString("  " + testKey + "\n"));
  QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
  // The busy state is set within the click itself, before the event loop turns, so there is no
  // moment in which a second save could be pressed.
  EXPECT_TRUE(sheet->busy());
  EXPECT_FALSE(sheet->saveButton()->isEnabled());
  EXPECT_TRUE(sheet->progress()->isVisible());
  ASSERT_TRUE(pumpUntil([&] { return !sheet->busy(); }));
  ASSERT_TRUE(sheet->message());
  EXPECT_TRUE(sheet->message()->starts_with(checkFailed)) << *sheet->message();
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_TRUE(sheet->saveButton()->isEnabled());
  EXPECT_FALSE(k.stored());
  ASSERT_EQ(k.endpoint.requestCount(), 1u);
  // The check asks for the model list: the group's address ending in "/v1", followed by "/models".
  EXPECT_EQ(k.endpoint.requests()[0].target, "/v1/models");
  EXPECT_EQ(k.endpoint.requests()[0].header("authorization"), "Bearer " + testKey) << "sent trimmed";
  expectHidden(k, *sheet, testKey);

  k.endpoint.respond(test::Response::json(200, test::fake_lists::openAIModels({{"m1", ""}, {"m2", ""}})));
  // The key is not typed again: the field kept it through the refusal, and the same open sheet
  // sends it a second time.
  QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return !sheet->isVisible(); }));
  EXPECT_EQ(sheet->result(), QDialog::Accepted);
  EXPECT_EQ(k.stored(), testKey);
  EXPECT_EQ(k.a().providerKeys().label(k.group().rows.front()), "키링");
  expectHidden(k, *sheet, testKey);

  auto again = k.open();
  ASSERT_FALSE(again->forgetButton()->isHidden());
  EXPECT_EQ(again->forgetButton()->text().toStdString(), "저장된 키 지우기");
  QTest::mouseClick(again->forgetButton(), Qt::LeftButton);
  EXPECT_FALSE(again->isVisible());
  // The sheet closes within the click, but the key may leave the store later, so the store is
  // polled.
  ASSERT_TRUE(pumpUntil([&] { return !k.stored(); }));
  // A new sheet is opened because the button's state depends on whether a key is stored. The
  // temporary lives to the end of this statement, long enough to be asked.
  EXPECT_TRUE(k.open()->forgetButton()->isHidden());
}

TEST(ProviderKeySheet, AStoreThatFailsGivesTheCheckFailureAndTheSheetStays) {
  KeySheets k;
  // The endpoint accepts the key in this test, so the failure can come just from the write to the
  // store. It is reported with the same opening words as a refused key.
  k.store->fail(test::FakeSecretStore::writeOp, UserModelRow::secretName(k.base));
  k.endpoint.respond(test::Response::json(200, test::fake_lists::openAIModels({{"m1", ""}})));
  auto sheet = k.open();
  sheet->keyField()->setText(QString::fromStdString(testKey));
  sheet->save();
  ASSERT_TRUE(pumpUntil([&] { return !sheet->busy(); }));
  ASSERT_TRUE(sheet->message());
  EXPECT_TRUE(sheet->message()->starts_with(checkFailed)) << *sheet->message();
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_FALSE(k.stored());
}

TEST(ProviderKeySheet, CancelClosesAtOnceButTheCheckRunsOnAndStoresTheKey) {
  KeySheets k;
  // The body waits at the stall named "slow" until release() is called, which holds the check open
  // while the sheet is cancelled.
  k.endpoint.respond(test::Response{200,
                                    {{"content-type", "application/json"}},
                                    {test::Stall{"slow"}, test::Piece{test::fake_lists::openAIModels({{"m1", ""}})}}});
  auto sheet = k.open();
  sheet->keyField()->setText(QString::fromStdString(testKey));
  sheet->save();
  // Escape must come while the check is under way, so the test first waits until the request has
  // reached the endpoint.
  ASSERT_TRUE(k.endpoint.waitForRequests(1));
  QTest::keyClick(sheet.get(), Qt::Key_Escape);
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(sheet->result(), QDialog::Rejected);
  // The sheet is destroyed before the answer arrives, so what is left of the check must finish
  // without the widget.
  sheet.reset();
  k.endpoint.release("slow");
  ASSERT_TRUE(pumpUntil([&] { return k.stored().has_value(); }));
  EXPECT_EQ(k.stored(), testKey);
}

// Has no constructor of its own: a test writes its settings and calls make() before open(), which
// dereferences the model.
struct VariableSheets : SheetRig {
  std::unique_ptr<KeyVariableSheet> open(const ProviderGroup& group) const {
    auto sheet = std::make_unique<KeyVariableSheet>(*model, group, *view);
    sheet->show();
    return sheet;
  }
};

TEST(KeyVariableSheet, OpensWithTheRowsVariableAndPromptsWithTheDefaultName) {
  VariableSheets v;
  v.writeSettings(R"({"models": [
    {"id": "c1", "provider": "anthropic"},
    {"id": "o1", "provider": "ollama", "protocol": "ollama"},
    {"id": "m1", "provider": "openai", "base_url": "https://mine.example.test/v1", "env_key": "MY_KEY"}
  ]})");
  v.make();
  const auto groups = v.groups();
  ASSERT_EQ(groups.size(), 3u);
  // Groups come in the order of the rows. Row 0 names no variable, so the field is empty and the
  // prompt is the Anthropic default. Row 1 has none either and prompts with the general example
  // MY_API_KEY. Row 2 names MY_KEY, which is both the text and the prompt.
  const struct {
    std::size_t group;
    std::string text, prompt;
  } cases[] = {{0, "", "ANTHROPIC_API_KEY"}, {1, "", "MY_API_KEY"}, {2, "MY_KEY", "MY_KEY"}};
  for (const auto& c : cases) {
    auto sheet = v.open(groups[c.group]);
    EXPECT_EQ(sheet->nameField()->text().toStdString(), c.text) << c.group;
    EXPECT_EQ(sheet->nameField()->placeholderText().toStdString(), c.prompt) << c.group;
    EXPECT_EQ(sheet->width(), 440);
    EXPECT_EQ(sheet->findChild<QLabel*>("headline")->text().toStdString(),
              groups[c.group].baseURL + "의 키 환경 변수");
    EXPECT_EQ(sheet->findChild<QLabel*>("note")->text().toStdString(),
              "있으면 키링보다 먼저 씁니다. 앱 메뉴나 파일 관리자에서 연 앱은 셸의 환경 변수를 받지 못할 수 있습니다. "
              "비우면 기본 이름을 씁니다.");
  }
}

TEST(KeyVariableSheet, ALowerCaseNameIsRefusedAndTheFileStaysByteForByte) {
  VariableSheets v;
  // The blank after the closing brace is deliberate test data: parsing the file and writing it
  // again would drop it, so an equal text shows that nothing was written.
  const std::string text = R"({"models": [{"id": "m1", "provider": "openai", "base_url": "https://x.test/v1"}]} )";
  v.writeSettings(text);
  v.make();
  auto sheet = v.open(v.groups().front());
  sheet->nameField()->setText("my_key");
  QTest::keyClick(sheet->nameField(), Qt::Key_Return);
  EXPECT_EQ(sheet->message(), "환경 변수 이름이 맞지 않습니다: my_key (대문자, 예: MY_API_KEY)");
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(v.readSettings(), text);

  // The sheet stays usable after the refusal. Blanks and the tab around the name are trimmed off,
  // and TEAM_KEY is what reaches the row.
  sheet->nameField()->setText("  TEAM_KEY\t");
  QTest::keyClick(sheet->nameField(), Qt::Key_Return);
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(sheet->result(), QDialog::Accepted);
  EXPECT_EQ(v.a().userRows->front().envKey, "TEAM_KEY");
}

TEST(KeyVariableSheet, AnEmptyNameRemovesTheVariableAtThatAddressUnderEveryProtocolAndLeavesOtherObjects) {
  VariableSheets v;
  // Object "b" has a blank after its address and still counts as the same address as "a". The last
  // object has a number as its id, so it is no model row although its address matches.
  v.writeSettings(R"({"models": [
    {"id": "a", "provider": "openai", "base_url": "https://gw.example.test/v1", "env_key": "GW_KEY"},
    {"id": "b", "provider": "anthropic", "base_url": "https://gw.example.test/v1 ", "env_key": "GW_KEY"},
    {"id": "c", "provider": "openai", "base_url": "https://other.example.test/v1", "env_key": "OTHER_KEY"},
    {"id": 5, "base_url": "https://gw.example.test/v1", "env_key": "GW_KEY"}
  ]})");
  v.make();
  const auto groups = v.groups();
  // The groups are openai at gw, anthropic at gw and openai at other. The object with the number
  // id adds none.
  ASSERT_EQ(groups.size(), 3u) << "the two protocols at one address are two groups";
  // Just the openai group is opened, yet the anthropic row at the same address loses its variable
  // too.
  auto sheet = v.open(groups.front());
  EXPECT_EQ(sheet->nameField()->text().toStdString(), "GW_KEY");
  // One blank is trimmed to an empty name, which is a request to remove the variable and not a
  // mistake, so no message appears.
  sheet->nameField()->setText(" ");
  QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
  EXPECT_EQ(sheet->message(), std::nullopt);
  EXPECT_FALSE(sheet->isVisible());

  // Reads the raw file instead of the model's rows, since the object that is not a model row could
  // not be checked there.
  const JSONValue file = *JSONValue::parse(v.readSettings());
  // Kept in a named value because the reference taken next points into it; a temporary would be
  // gone by then.
  const JSONValue list = *file["models"];
  const JSONArray& models = *list.asArray();
  EXPECT_FALSE(models[0].asObject()->contains("env_key"));
  EXPECT_FALSE(models[1].asObject()->contains("env_key"));
  EXPECT_EQ(models[2]["env_key"], std::optional(JSONValue("OTHER_KEY")));
  EXPECT_EQ(models[3]["env_key"], std::optional(JSONValue("GW_KEY"))) << "not a model row";
}

}  // namespace
}  // namespace quv::app
