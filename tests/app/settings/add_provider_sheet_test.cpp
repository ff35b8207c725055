// The add-provider sheet over the real app model and loopback model servers (Anthropic, OpenAI-compatible and
// Ollama model lists, their requests read back): the presets and the key a new row would use, the address
// checks, the registered addresses, the model controls after a check, a check cancelled mid-transfer, and
// adding the row with its key, the notice and the selected session's model.
#include "app/settings/add_provider_sheet.h"

#include <QtTest/QTest>

#include "model_sheet_rig.h"
#include "support/fake_model_lists.h"
#include "support/http_server.h"

namespace quv::app {
namespace {

// One distinctive value for the whole file, so a leaked key can be found by searching the settings
// text for it.
const std::string testKey = "sk-add-4c1e77";

// A sheet over a real local HTTP server, which records the requests it gets. Members are destroyed
// in reverse order, so the sheet goes before the endpoint it may be talking to and before the
// model and view of the base that it was built on.
struct AddRig : SheetRig {
  test::HTTPServer endpoint;
  std::unique_ptr<AddProviderSheet> sheet;

  // make() must have run, as the model and view are dereferenced here. Tests call it themselves so
  // they can first write settings or set the environment.
  AddProviderSheet& open() {
    sheet = std::make_unique<AddProviderSheet>(*model, *view);
    sheet->show();
    return *sheet;
  }
  // Uses the position in ProviderPreset::all() as the picker's index, so the picker must list the
  // presets in that same order. An unknown name gives an index one past the last preset.
  void choose(std::string_view preset) const {
    const auto& all = ProviderPreset::all();
    const auto at = std::ranges::find(all, preset, &ProviderPreset::name);
    sheet->kindPicker()->setCurrentIndex(int(at - all.begin()));
  }
  void typeURL(const std::string& url) const { sheet->urlField()->setText(QString::fromStdString(url)); }
  // Clicks "확인" and waits for the check to end.
  void check() const {
    QTest::mouseClick(sheet->checkButton(), Qt::LeftButton);
    // This also serves checks that are refused on the spot, where there is no transfer to wait
    // for.
    EXPECT_TRUE(pumpUntil([&] { return !sheet->checking(); }));
  }
  // isVisibleTo asks whether the widget would show if the sheet did, so the result reflects the
  // sheet's own choices and not the state of its window.
  bool shown(QWidget* w) const { return w->isVisibleTo(sheet.get()); }
  // Reads the addresses from the menu's actions, in menu order, to compare what the user sees with
  // what registered() reports.
  std::vector<std::string> menu() const {
    std::vector<std::string> addresses;
    for (const QAction* action : sheet->registeredMenu()->menu()->actions()) {
      addresses.push_back(action->text().toStdString());
    }
    return addresses;
  }
};

TEST(AddProviderSheet, StartsOnAnthropicWithTheKeyFieldAndSaysWhenAKeyIsKnown) {
  for (const bool inEnvironment : {false, true}) {
    AddRig r;
    // Set before make(), so the key is already known when the model is built.
    if (inEnvironment) r.t->env.environment["ANTHROPIC_API_KEY"] = testKey;
    r.make();
    AddProviderSheet& sheet = r.open();
    EXPECT_EQ(sheet.width(), 520);
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet.preset().name, "anthropic");
    EXPECT_EQ(sheet.kindPicker()->currentText().toStdString(), "anthropic — https://api.anthropic.com");
    EXPECT_EQ(sheet.url(), "https://api.anthropic.com");
    // The field stays either way: a key typed there is used instead of the known one.
    EXPECT_TRUE(r.shown(sheet.keyField()));
    EXPECT_EQ(r.shown(sheet.keyKnownLabel()), inEnvironment);
    // With the field empty, nullopt means that a known key covers the address and there is no new
    // one to store. An empty string means that a key is still needed, which the check refuses as
    // an empty key.
    EXPECT_EQ(sheet.newKey(), inEnvironment ? std::nullopt : std::optional<std::string>(""));
    EXPECT_EQ(sheet.keyField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(r.shown(sheet.registeredMenu()));
    EXPECT_FALSE(r.shown(sheet.idField()));
    EXPECT_FALSE(r.shown(sheet.modelPicker()));
    EXPECT_TRUE(r.shown(sheet.checkButton()));
    EXPECT_FALSE(r.shown(sheet.addButton()));
    EXPECT_EQ(sheet.existingKey(), inEnvironment ? std::optional(testKey) : std::nullopt);
    expectHidden(r, sheet, testKey);
  }
}

TEST(AddProviderSheet, RefusesAddressesWithoutHttpAndAnEmptyKeyBeforeAnyRequest) {
  AddRig r;
  r.make();
  AddProviderSheet& sheet = r.open();
  const std::string badScheme = "base_url은 http:// 또는 https://로 시작해야 합니다.";
  r.choose("openai-compatible");
  // A preset without a fixed address starts empty, and an empty address fails the scheme test like
  // any other text without http.
  EXPECT_EQ(sheet.url(), "");
  EXPECT_EQ(sheet.kindPicker()->currentText().toStdString(), "openai-compatible (custom base_url)");
  r.check();
  EXPECT_EQ(sheet.message(), badScheme);
  r.choose("litellm");
  EXPECT_EQ(sheet.url(), "");
  EXPECT_EQ(sheet.message(), std::nullopt) << "a new preset clears the message";
  // The scheme test is case-sensitive here: the host is real and listening, yet the upper-case
  // form is refused.
  r.typeURL("HTTPS://" + r.endpoint.host() + "/v1");
  r.check();
  EXPECT_EQ(sheet.message(), badScheme);
  EXPECT_FALSE(sheet.messageLabel()->isHidden());
  r.typeURL(r.endpoint.url("/v1"));
  EXPECT_EQ(sheet.message(), std::nullopt) << "a new address clears the message";
  // The key is trimmed before the test for empty, so a space and a newline count as no key.
  sheet.keyField()->setText(" \n");
  r.check();
  EXPECT_EQ(sheet.message(), "키가 비어 있습니다. 키를 넣으세요.");
  // Lets pending work run first, so that a request sent late by one of the three refused checks
  // would still be counted.
  pumpTurns(3);
  EXPECT_EQ(r.endpoint.requestCount(), 0u);
}

TEST(AddProviderSheet, AnOpenAIEndpointIsAskedTrimmedAndItsFirstModelIsPicked) {
  AddRig r;
  r.make();
  AddProviderSheet& sheet = r.open();
  // The first model carries a length field and the second has no extra fields, so both shapes of
  // entry have to be read.
  r.endpoint.respond(test::Response::json(200, test::fake_lists::openAIModels({{"qwen-32b", R"("max_model_len":32768)"},
                                                                                {"llama-70b", ""}})));
  r.choose("openai-compatible");
  r.typeURL("  " + r.endpoint.url("/v1") + "\t ");
  // Padded like the address above; the Authorization header below must carry the key without the
  // blanks.
  sheet.keyField()->setText(QString::fromStdString(" " + testKey + " "));
  // Clicked directly and not through check(), which waits for the end: the progress controls and
  // the disabled button have to be seen while the check is still running.
  QTest::mouseClick(sheet.checkButton(), Qt::LeftButton);
  EXPECT_TRUE(sheet.checking());
  EXPECT_FALSE(sheet.checkButton()->isEnabled());
  EXPECT_TRUE(r.shown(sheet.progress()));
  EXPECT_EQ(sheet.checkingLabel()->text(), sheet.urlField()->text() + QStringLiteral(" 확인 중…"));
  ASSERT_TRUE(pumpUntil([&] { return !sheet.checking(); }));
  ASSERT_EQ(r.endpoint.requestCount(), 1u);
  const auto request = r.endpoint.requests()[0];
  // "models" is appended to the typed path: "/v1" with blanks around it becomes "/v1/models".
  EXPECT_EQ(request.target, "/v1/models");
  EXPECT_EQ(request.header("authorization"), "Bearer " + testKey);
  EXPECT_FALSE(r.shown(sheet.progress()));

  // Fatal, because the next line dereferences the result.
  ASSERT_TRUE(sheet.found());
  EXPECT_EQ(sheet.found()->size(), 2u);
  // The server's order decides, not the alphabet: "llama-70b" would come first if the list were
  // sorted.
  EXPECT_EQ(sheet.picked(), "qwen-32b");
  EXPECT_TRUE(r.shown(sheet.modelPicker()));
  EXPECT_EQ(sheet.modelPickerLabel()->text().toStdString(), "모델 (2개)");
  EXPECT_EQ(sheet.modelPicker()->currentText().toStdString(), "qwen-32b");
  EXPECT_FALSE(r.shown(sheet.idField()));
  EXPECT_FALSE(r.shown(sheet.checkButton()));
  EXPECT_TRUE(r.shown(sheet.addButton()));
  EXPECT_TRUE(sheet.addButton()->isEnabled());

  // Another address goes back to asking.
  r.typeURL(r.endpoint.url("/v2"));
  // The list belongs to the address that was asked. Dropping it on an edit keeps a model found at
  // one address from being added under another.
  EXPECT_FALSE(sheet.found());
  EXPECT_EQ(sheet.picked(), "");
  EXPECT_FALSE(r.shown(sheet.modelPicker()));
  EXPECT_TRUE(r.shown(sheet.checkButton()));
  EXPECT_FALSE(r.shown(sheet.addButton()));
  expectHidden(r, sheet, testKey);
}

TEST(AddProviderSheet, AnAnthropicEndpointLeavesTheIdToTheUser) {
  AddRig r;
  r.make();
  AddProviderSheet& sheet = r.open();
  r.endpoint.respond(test::Response::json(200, test::fake_lists::anthropicModels({"claude-a", "claude-b"})));
  // The sheet already starts on the Anthropic preset, so replacing the address is enough to reach
  // the local server.
  r.typeURL(r.endpoint.baseURL());
  sheet.keyField()->setText(QString::fromStdString(testKey));
  r.check();
  const auto request = r.endpoint.requests().at(0);
  // The address was given without a path here, so the version part is added too, unlike the
  // OpenAI-compatible case, where it is typed.
  EXPECT_EQ(request.target, "/v1/models");
  EXPECT_EQ(request.header("x-api-key"), testKey);
  EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
  ASSERT_TRUE(sheet.found());
  // Nothing is chosen on the user's behalf for this protocol. The picker stands at -1, Qt's value
  // for no selection, and adding stays off until there is an id.
  EXPECT_EQ(sheet.picked(), "");
  EXPECT_TRUE(r.shown(sheet.idField()));
  EXPECT_EQ(sheet.idField()->text(), QString());
  EXPECT_EQ(sheet.idField()->placeholderText().toStdString(), "예: claude-sonnet-4-5");
  EXPECT_TRUE(r.shown(sheet.modelPicker()));
  EXPECT_EQ(sheet.modelPicker()->currentIndex(), -1);
  EXPECT_FALSE(sheet.addButton()->isEnabled());

  sheet.modelPicker()->setCurrentIndex(1);
  // QComboBox sends activated for a user's choice and not for setCurrentIndex, so the test emits
  // it to act as that user.
  emit sheet.modelPicker()->activated(1);
  EXPECT_EQ(sheet.picked(), "claude-b");
  EXPECT_EQ(sheet.idField()->text().toStdString(), "claude-b");
  EXPECT_TRUE(sheet.addButton()->isEnabled());
  sheet.idField()->clear();
  QTest::keyClicks(sheet.idField(), "  ");
  EXPECT_FALSE(sheet.addButton()->isEnabled()) << "an id of blanks is no id";
  // The two blanks from before are still in the field, so the id now has leading spaces and yet
  // counts as one.
  QTest::keyClicks(sheet.idField(), "claude-typed");
  EXPECT_TRUE(sheet.addButton()->isEnabled());

  // An empty Anthropic list still shows the id field alone.
  r.endpoint.respond(test::Response::json(200, test::fake_lists::anthropicModels({})));
  // The added slash makes the address text different, which drops the earlier list and brings back
  // the check button that check() clicks.
  r.typeURL(r.endpoint.baseURL() + "/");
  r.check();
  ASSERT_TRUE(sheet.found());
  // For this protocol an empty list is still a successful check: found() is set but has no
  // entries, and the user can type an id.
  EXPECT_TRUE(sheet.found()->empty());
  EXPECT_TRUE(r.shown(sheet.idField()));
  EXPECT_FALSE(r.shown(sheet.modelPicker()));
}

TEST(AddProviderSheet, AnEmptyListOrAFailedCheckSaysSoAndNothingIsListed) {
  AddRig r;
  r.make();
  AddProviderSheet& sheet = r.open();
  r.choose("openai-compatible");
  r.typeURL(r.endpoint.url("/v1"));
  sheet.keyField()->setText(QString::fromStdString(testKey));
  r.endpoint.respond(test::Response::json(200, test::fake_lists::openAIModels({})));
  r.check();
  EXPECT_EQ(sheet.message(), "엔드포인트가 모델을 돌려주지 않았습니다. base_url을 확인하세요.");
  // Here an empty list counts as a failure, because without a listed model there is nothing to
  // pick. The check button stays, so the next check needs no edit.
  EXPECT_FALSE(sheet.found());
  EXPECT_TRUE(r.shown(sheet.checkButton()));

  // The server repeats the key in its error body, so a sheet that passed the body on unchanged
  // would reveal it; expectHidden at the end looks for that.
  r.endpoint.respond(test::Response::json(401, R"({"error":{"message":"bad key )" + testKey + R"("}})"));
  r.check();
  ASSERT_TRUE(sheet.message());
  EXPECT_TRUE(sheet.message()->starts_with("엔드포인트 확인에 실패해 키를 저장하지 않았습니다: ")) << *sheet.message();
  EXPECT_FALSE(sheet.found());
  // Keys are filed under a name derived from the address, so looking up that name shows that the
  // failed check stored none.
  EXPECT_FALSE(r.store->peek(UserModelRow::secretName(r.endpoint.url("/v1"))));
  expectHidden(r, sheet, testKey);
}

TEST(AddProviderSheet, OllamaAsksForNoKeyAndSendsTheOneKnownForItsAddress) {
  AddRig r;
  // The endpoint exists as soon as the rig does, so its address can go into the settings before
  // the model reads them.
  const std::string address = r.endpoint.baseURL();
  r.writeSettings(R"({"models": [{"id": "llama3", "provider": "ollama", "base_url": ")" + address +
                  R"(", "key": ")" + testKey + R"("}]})");
  r.make();
  AddProviderSheet& sheet = r.open();
  r.choose("ollama");
  EXPECT_EQ(sheet.url(), "http://127.0.0.1:11434");
  EXPECT_EQ(sheet.kindPicker()->currentText().toStdString(), "ollama — http://127.0.0.1:11434 (no key)");
  // The key field is hidden for this preset, for its default address and also for the registered
  // one chosen below.
  EXPECT_FALSE(r.shown(sheet.keyField()));
  EXPECT_FALSE(r.shown(sheet.keyKnownLabel()));
  EXPECT_EQ(r.menu(), std::vector<std::string>{address});
  // Triggering the action stands for a choice in the menu, which copies the address into the
  // field.
  sheet.registeredMenu()->menu()->actions().front()->trigger();
  EXPECT_EQ(sheet.url(), address);
  EXPECT_FALSE(r.shown(sheet.keyField()));
  r.endpoint.respond(test::Response::json(200, test::fake_lists::ollamaTags({"qwen3:8b", "llama3"})));
  r.check();
  const auto request = r.endpoint.requests().at(0);
  EXPECT_EQ(request.target, "/api/tags");
  // No key was typed, so this one can only come from the settings row with the same address.
  EXPECT_EQ(request.header("authorization"), "Bearer " + testKey) << "the same address's own key";
  EXPECT_EQ(sheet.picked(), "qwen3:8b");
  expectHidden(r, sheet, testKey);
}

TEST(AddProviderSheet, TheRegisteredMenuListsEachTypedAddressOfTheProtocolOnce) {
  AddRig r;
  // The rows a1 and a2 share an address and give one entry. The row o1 has no address and o2 has
  // the provider's usual one, and neither is listed. The litellm address appears for two presets.
  // The two ollama rows differ in the "/v1" ending: the ollama preset shows the address without it
  // and the OpenAI-compatible preset the one with it.
  r.writeSettings(R"({"models": [
    {"id": "a1", "provider": "openai", "base_url": "https://gw.example.test/v1"},
    {"id": "a2", "provider": "openai", "base_url": "https://gw.example.test/v1"},
    {"id": "o1", "provider": "openai"},
    {"id": "o2", "provider": "openai", "base_url": "https://api.openai.com/v1"},
    {"id": "l1", "provider": "litellm", "base_url": "https://llm.example.test"},
    {"id": "c1", "provider": "anthropic", "base_url": "https://proxy.example.test"},
    {"id": "k1", "provider": "ollama", "base_url": "http://box.example.test:11434"},
    {"id": "k2", "provider": "ollama", "base_url": "http://box.example.test:11434/v1"}
  ]})");
  r.make();
  AddProviderSheet& sheet = r.open();
  // The anthropic and openai presets expect no list, although the settings hold a row of each
  // provider with an address of its own.
  const struct {
    std::string preset;
    std::vector<std::string> addresses;
  } cases[] = {
      {"anthropic", {}},
      {"openai", {}},
      {"openai-compatible",
       {"https://gw.example.test/v1", "https://llm.example.test", "http://box.example.test:11434/v1"}},
      {"ollama", {"http://box.example.test:11434"}},
      {"litellm", {"https://llm.example.test"}},
  };
  for (const auto& c : cases) {
    r.choose(c.preset);
    EXPECT_EQ(sheet.registered(), c.addresses) << c.preset;
    // The menu is built from registered(), so both must agree after each change of preset, with
    // nothing left over from the one before.
    EXPECT_EQ(r.menu(), c.addresses) << c.preset;
    EXPECT_EQ(r.shown(sheet.registeredMenu()), !c.addresses.empty()) << c.preset;
    EXPECT_EQ(sheet.registeredMenu()->text().toStdString(), "등록된 주소");
  }
}

TEST(AddProviderSheet, CancelStopsAStalledCheckAndWritesNothing) {
  AddRig r;
  const std::string before = R"({"models": []})";
  r.writeSettings(before);
  r.make();
  AddProviderSheet& sheet = r.open();
  // The stall comes before the only piece of the body, so this check cannot finish by itself and
  // ends through the cancel.
  r.endpoint.respond(test::Response{200,
                                    {{"content-type", "application/json"}},
                                    {test::Stall{"never"}, test::Piece{test::fake_lists::openAIModels({{"m", ""}})}}});
  r.choose("openai-compatible");
  r.typeURL(r.endpoint.url("/v1"));
  sheet.keyField()->setText(QString::fromStdString(testKey));
  QTest::mouseClick(sheet.checkButton(), Qt::LeftButton);
  // Waits until the server has the request, so the cancel meets a transfer that is under way and
  // not one yet to start.
  ASSERT_TRUE(r.endpoint.waitForRequests(1));
  QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(sheet.result(), QDialog::Rejected);
  EXPECT_TRUE(r.endpoint.waitForClientClose(0)) << "the transfer ends with the check";
  // The sheet closes at once, but the check winds down afterwards, so its end and its message are
  // awaited.
  ASSERT_TRUE(pumpUntil([&] { return !sheet.checking(); }));
  EXPECT_EQ(sheet.message(), "확인을 취소했습니다.");
  EXPECT_FALSE(sheet.found());
  EXPECT_EQ(r.readSettings(), before);
  EXPECT_FALSE(r.store->peek(UserModelRow::secretName(r.endpoint.url("/v1"))));
}

// Brings the sheet to the point where only the add is left. The address can be initialised from
// the endpoint because the base is complete before this struct's own members.
struct Listed : AddRig {
  std::string address = endpoint.url("/v1");
  // An OpenAI-compatible endpoint checked with a typed key, its two models listed.
  AddProviderSheet& listed() {
    endpoint.respond(test::Response::json(200, test::fake_lists::openAIModels({{"m-new", R"("context_length":65536)"},
                                                                                 {"m-old", ""}})));
    // The test must call make() beforehand; this order lets it write its own settings first.
    open();
    choose("openai-compatible");
    typeURL(address);
    sheet->keyField()->setText(QString::fromStdString(testKey));
    check();
    EXPECT_TRUE(sheet->found());
    return *sheet;
  }
};

TEST(AddProviderSheet, AddingAppendsTheRowStoresTheTypedKeyAndSelectsTheModel) {
  Listed r;
  // A row for the second listed model already exists at another address. The first model, "m-new",
  // is the one picked, so its id is free.
  r.writeSettings(R"({"models": [{"id": "m-old", "provider": "openai", "base_url": "https://elsewhere.test/v1"}]})");
  r.make();
  // There must be a selected session before the add, since the new model is also to be set on it.
  // The copy keeps the model from before for the comparison at the end.
  const SessionMeta session = r.selectNewSession();
  AddProviderSheet& sheet = r.listed();
  QTest::mouseClick(sheet.addButton(), Qt::LeftButton);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  EXPECT_EQ(*r.model->state().notice, "m-new를 추가하고 선택했습니다.");
  // The key is filed by address and not by model id.
  EXPECT_EQ(r.store->peek(UserModelRow::secretName(r.address)), testKey);
  ASSERT_EQ(r.a().userRows->size(), 2u);
  const UserModelRow& added = r.a().userRows->back();
  EXPECT_EQ(added.id, "m-new");
  EXPECT_EQ(added.baseURL, r.address);
  // Taken from the "context_length" that the endpoint gave for this model.
  EXPECT_EQ(added.contextWindow, 65536);
  EXPECT_FALSE(added.key) << "the key goes to the keyring, never into the file";
  EXPECT_EQ(r.readSettings().find(testKey), std::string::npos);
  EXPECT_EQ(r.model->selectedMeta()->model, "m-new");
  EXPECT_NE(session.model, "m-new");
  expectHidden(r, sheet, testKey);
}

// An id must be unique across the whole file: the existing "m-new" has a different address and
// still blocks the add. The refusal comes before the key is stored.
TEST(AddProviderSheet, AKnownIdIsRefusedAndNothingIsWritten) {
  Listed r;
  const std::string before =
      R"({"models": [{"id": "m-new", "provider": "openai", "base_url": "https://elsewhere.test/v1"}]})";
  r.writeSettings(before);
  r.make();
  AddProviderSheet& sheet = r.listed();
  QTest::mouseClick(sheet.addButton(), Qt::LeftButton);
  EXPECT_EQ(sheet.message(), "이미 있는 모델 id입니다: m-new");
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(r.readSettings(), before);
  EXPECT_FALSE(r.store->peek(UserModelRow::secretName(r.address)));
  // The star reaches the held value, itself an optional, so nullopt means that no notice was set.
  EXPECT_EQ(*r.model->state().notice, std::nullopt);
}

TEST(AddProviderSheet, AFileWhoseModelsIsNoListKeepsTheSheetOpenWithTheFailure) {
  Listed r;
  r.make();
  AddProviderSheet& sheet = r.listed();
  // Broken after the check succeeded, so the failure comes from the save itself and not from
  // opening the sheet.
  r.writeSettings(R"({"models": 5})");
  QTest::mouseClick(sheet.addButton(), Qt::LeftButton);
  EXPECT_EQ(sheet.message(), R"(저장하지 못했습니다: settings.json: "models" must be a list)");
  EXPECT_TRUE(sheet.isVisible());
  // The unexpected value is left as it was and not replaced by a new list.
  EXPECT_EQ(r.readSettings(), R"({"models": 5})");
  EXPECT_EQ(*r.model->state().notice, std::nullopt);
}

}  // namespace
}  // namespace quv::app
