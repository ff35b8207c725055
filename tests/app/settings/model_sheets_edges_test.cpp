// The models page's sheets walked through their edge list as one table, each case on a fresh app model with
// a user file of its own and loopback model servers: trimmed and refused addresses, the Anthropic id left to
// the user, a key already known for the address, the Ollama preset, the model row's number fields, and the
// key variable cleared.
#include <QtTest/QTest>

#include <functional>

#include "app/settings/add_provider_sheet.h"
#include "app/settings/model_row_sheet.h"
#include "app/settings/provider_key_sheets.h"
#include "model_sheet_rig.h"
#include "support/fake_model_lists.h"
#include "support/http_server.h"

namespace quv::app {
namespace {

// Runs a table of named cases, each a function handed a fresh EdgeRig, against an HTTP server
// inside the test. A case sets its file or environment before make(), queues the server's reply
// before check(), and then looks at the sheet's message, the requests that arrived or the model's
// rows. The sheets are locals of the case, so they are gone before the rig takes the model down.
const std::string knownKey = "sk-edge-91b2";

struct EdgeRig : SheetRig {
  test::HTTPServer endpoint;

  // Uses the preset's position in ProviderPreset::all() as the picker's index, so the picker must
  // list the presets in that same order. The name has to be one of them.
  std::unique_ptr<AddProviderSheet> addSheet(std::string_view preset) const {
    auto sheet = std::make_unique<AddProviderSheet>(*model, *view);
    sheet->show();
    const auto& all = ProviderPreset::all();
    sheet->kindPicker()->setCurrentIndex(int(std::ranges::find(all, preset, &ProviderPreset::name) - all.begin()));
    return sheet;
  }
  // The click starts the check and the wait runs the event loop until it has ended. An address
  // refused without a request ends the wait too.
  static void check(AddProviderSheet& sheet) {
    QTest::mouseClick(sheet.checkButton(), Qt::LeftButton);
    EXPECT_TRUE(pumpUntil([&] { return !sheet.checking(); }));
  }
  // Asks whether the widget would show if the sheet did, so the answer does not hang on the
  // sheet's own window being visible.
  static bool shown(const QWidget* w, const QWidget* sheet) { return w->isVisibleTo(sheet); }
};

TEST(ModelSheetEdges, Table) {
  const std::vector<std::pair<std::string, std::function<void(EdgeRig&)>>> edges{
      {"an address is probed trimmed; one without http:// or https:// is refused before any request",
       [](EdgeRig& r) {
         r.make();
         auto sheet = r.addSheet("openai-compatible");
         sheet->keyField()->setText(QString::fromStdString(knownKey));
         sheet->urlField()->setText(QString::fromStdString(r.endpoint.host() + "/v1"));
         EdgeRig::check(*sheet);
         EXPECT_EQ(sheet->message(), "base_url은 http:// 또는 https://로 시작해야 합니다.");
         // The message alone would not prove that the refusal came first; the server's count of
         // zero does.
         EXPECT_EQ(r.endpoint.requestCount(), 0u);
         r.endpoint.respond(test::Response::json(200, test::fake_lists::openAIModels({{"m", ""}})));
         sheet->urlField()->setText(QString::fromStdString("  " + r.endpoint.url("/v1") + "\t"));
         EdgeRig::check(*sheet);
         EXPECT_EQ(r.endpoint.requests().at(0).target, "/v1/models");
       }},
      {"anthropic: the id stays empty after a check that listed models, and 추가 waits for an id",
       [](EdgeRig& r) {
         r.make();
         auto sheet = r.addSheet("anthropic");
         r.endpoint.respond(test::Response::json(200, test::fake_lists::anthropicModels({"claude-a", "claude-b"})));
         sheet->urlField()->setText(QString::fromStdString(r.endpoint.baseURL()));
         sheet->keyField()->setText(QString::fromStdString(knownKey));
         EdgeRig::check(*sheet);
         // Two models came back, yet neither is filled in, so the add button stays disabled until
         // the typed id below.
         EXPECT_EQ(sheet->idField()->text(), QString());
         EXPECT_FALSE(sheet->addButton()->isEnabled());
         QTest::keyClicks(sheet->idField(), "claude-typed");
         EXPECT_TRUE(sheet->addButton()->isEnabled());
       }},
      {"a key already known for the address is used for the check while the field it keeps is empty, a typed one "
       "instead",
       [](EdgeRig& r) {
         // Set before make(), which builds the app model from this environment.
         r.t->env.environment["ANTHROPIC_API_KEY"] = knownKey;
         r.make();
         auto sheet = r.addSheet("anthropic");
         EXPECT_TRUE(EdgeRig::shown(sheet->keyField(), sheet.get()));
         // The known key adds a note but does not hide the field, since a typed key must still be
         // able to take its place.
         EXPECT_TRUE(EdgeRig::shown(sheet->keyKnownLabel(), sheet.get()));
         r.endpoint.respond(test::Response::json(200, test::fake_lists::anthropicModels({"claude-a"})));
         sheet->urlField()->setText(QString::fromStdString(r.endpoint.baseURL()));
         EdgeRig::check(*sheet);
         ASSERT_EQ(r.endpoint.requests().size(), 1u);
         // The field was left empty, so this header can only come from the environment variable.
         EXPECT_EQ(r.endpoint.requests().at(0).header("x-api-key"), knownKey);
         sheet->keyField()->setText(QStringLiteral("sk-typed-instead"));
         EdgeRig::check(*sheet);
         ASSERT_EQ(r.endpoint.requests().size(), 2u);
         EXPECT_EQ(r.endpoint.requests().at(1).header("x-api-key"), "sk-typed-instead");
       }},
      {"the ollama preset fills this machine's port 11434 and asks for no key",
       [](EdgeRig& r) {
         r.make();
         auto sheet = r.addSheet("ollama");
         EXPECT_EQ(sheet->url(), "http://127.0.0.1:11434");
         EXPECT_FALSE(EdgeRig::shown(sheet->keyField(), sheet.get()));
       }},
      {"model row: 1,000 saves 1000, 0 unsets, a negative number or letters say so, prices 0 and 0 remove the pricing",
       [](EdgeRig& r) {
         r.writeSettings(R"({"models": [{"id": "m", "provider": "openai", "base_url": "https://gw.example.test/v1",
                                          "pricing": {"input": 3, "output": 15}}]})");
         r.make();
         // Reads the front row at the time of the call, so a sheet opened after a save starts from
         // the saved values.
         const auto open = [&] {
           auto sheet = std::make_unique<ModelRowSheet>(*r.model, r.a().userRows->front(), *r.view);
           sheet->show();
           return sheet;
         };
         for (const char* bad : {"-1", "abc"}) {
           const std::string before = r.readSettings();
           auto sheet = open();
           sheet->windowField()->setText(bad);
           sheet->save();
           EXPECT_EQ(sheet->message(), "컨텍스트 크기는 0 이상의 정수여야 합니다") << bad;
           EXPECT_EQ(r.readSettings(), before) << bad;
         }
         auto sheet = open();
         // The comma is dropped, giving 1000; the zero below means unset, and two zero prices
         // together remove the pricing.
         sheet->windowField()->setText("1,000");
         sheet->compactField()->setText("0");
         sheet->priceInField()->setText("0");
         sheet->priceOutField()->setText("0");
         sheet->save();
         // Taken after the save, so it refers to the rows as they stand then.
         const UserModelRow& row = r.a().userRows->front();
         EXPECT_EQ(row.contextWindow, 1000);
         EXPECT_EQ(row.autoCompactTokens, std::nullopt);
         EXPECT_EQ(row.pricing, std::nullopt);
       }},
      {"key variable: an empty name puts the row back on its default variable",
       [](EdgeRig& r) {
         r.writeSettings(R"({"models": [{"id": "m", "provider": "openai", "base_url": "https://gw.example.test/v1",
                                          "env_key": "GW_KEY"}]})");
         r.make();
         auto sheet = std::make_unique<KeyVariableSheet>(*r.model, r.groups().front(), *r.view);
         sheet->show();
         // A single blank counts as an empty name, which removes the row's "GW_KEY".
         sheet->nameField()->setText(" ");
         sheet->save();
         EXPECT_EQ(sheet->message(), std::nullopt);
         EXPECT_EQ(r.a().userRows->front().envKey, std::nullopt);
       }},
  };
  // The trace puts the case's name on its failures. A failed ASSERT leaves just that case's
  // function, so the later cases still run.
  for (const auto& [edge, run] : edges) {
    SCOPED_TRACE(edge);
    EdgeRig r;
    run(r);
  }
}

}  // namespace
}  // namespace quv::app
