// The model row sheet: its two field readers as tables, then the sheet over the real app model and the user's
// settings file: fields filled from the row, the first failure shown, values written back, the Ollama note,
// a failed write and a cancel that leave the file as it was.
#include "app/settings/model_row_sheet.h"

#include <QtTest/QTest>

#include "model_sheet_rig.h"

namespace quv::app {
namespace {

// Feeds texts to the sheet's two static field readers, then drives whole sheets over an app model
// and a settings file in a temporary home. RowRig turns a row id into an open sheet; the test sets
// fields, saves by click, Return or a direct call, and looks at the message, the model's rows or
// the raw file. The settings have to be written before make(), because open() looks the id up in
// the rows that make() read. The error texts are shared by the reader table and the sheet tests,
// so both hold the same wording.
const std::string windowMessage = "컨텍스트 크기는 0 이상의 정수여야 합니다";
const std::string priceMessage = "가격은 0 이상의 숫자여야 합니다";

// The result has two layers: a failure carries a message, while a success may still be an empty
// optional, meaning unset. So "0" and "," succeed with nothing inside and "-1" fails.
// "99999999999999999999" has twenty digits, more than an int64 can hold, and must fail rather than
// wrap. "+-1" and "++1" check that dropping a leading plus does not let a second sign through.
TEST(ModelRowFields, WholeNumbersDropCommasAndBlanksAndZeroMeansUnset) {
  const struct {
    std::string text;
    std::optional<std::int64_t> value;
    bool fails = false;
  } cases[] = {
      {" 128,000 ", 128000}, {"\t200,000", 200000}, {"+42", 42}, {"0", std::nullopt}, {"", std::nullopt},
      {"  ", std::nullopt},  {",", std::nullopt},   {"-0", std::nullopt}, {"12.5", {}, true}, {"-1", {}, true},
      {"abc", {}, true},     {"1e3", {}, true},     {"99999999999999999999", {}, true}, {"+-1", {}, true},
      {"++1", {}, true},
  };
  for (const auto& c : cases) {
    const auto read = ModelRowSheet::wholeNumber(c.text, "컨텍스트 크기");
    if (c.fails) {
      // Stops the test on a wrong success, since the next line reads error().
      ASSERT_FALSE(read) << c.text;
      EXPECT_EQ(read.error().message, windowMessage) << c.text;
    } else {
      ASSERT_TRUE(read) << c.text;
      EXPECT_EQ(*read, c.value) << c.text;
    }
  }
}

// A comma is refused here, unlike in the whole numbers: dropped, it would turn "1,5" into 15.
// "1e999" is past the range of a double, so it must fail instead of becoming infinity.
TEST(ModelRowFields, PricesAreFiniteNumbersOfAtLeastZero) {
  const struct {
    std::string text;
    std::optional<double> value;  // none: fails
  } cases[] = {
      {"", 0.0},     {" ", 0.0},         {"0", 0.0},           {"2.5", 2.5},       {" 3 ", 3.0},
      {"+1.25", 1.25}, {"1e-1", 0.1},    {"-0", 0.0},          {"1,5", std::nullopt}, {"nan", std::nullopt},
      {"NaN", std::nullopt}, {"inf", std::nullopt}, {"-inf", std::nullopt}, {"infinity", std::nullopt},
      {"-0.5", std::nullopt}, {"abc", std::nullopt}, {"1e999", std::nullopt}, {"$3", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto read = ModelRowSheet::price(c.text);
    if (!c.value) {
      ASSERT_FALSE(read) << c.text;
      EXPECT_EQ(read.error().message, priceMessage) << c.text;
    } else {
      ASSERT_TRUE(read) << c.text;
      EXPECT_EQ(*read, *c.value) << c.text;
      // -0.0 equals 0.0, so the comparison above passes for either; the sign bit shows whether
      // "-0" came back as plain zero.
      EXPECT_FALSE(std::signbit(*read)) << c.text;
    }
  }
  // Whole prices keep one decimal, 3 becoming "3.0", and a very large one goes over to the
  // exponent form.
  for (const auto& [value, text] : std::vector<std::pair<double, std::string>>{
           {3, "3.0"}, {15, "15.0"}, {0.25, "0.25"}, {2.5, "2.5"}, {0.1, "0.1"}, {1e21, "1e+21"}}) {
    EXPECT_EQ(ModelRowSheet::priceText(value).toStdString(), text);
  }
}

// The sheet is a member of the derived rig, so it is destroyed before the base destructor resets
// the model it refers to.
struct RowRig : SheetRig {
  std::unique_ptr<ModelRowSheet> sheet;
  // The id must be among the rows the model has already read. A second call replaces the sheet,
  // which ends the life of the one returned before.
  ModelRowSheet& open(std::string_view id) {
    const auto& rows = *account->userRows;
    const auto row = std::ranges::find(rows, id, &UserModelRow::id);
    EXPECT_NE(row, rows.end());
    sheet = std::make_unique<ModelRowSheet>(*model, *row, *view);
    sheet->show();
    return *sheet;
  }
  // The row's object in the file.
  JSONObject stored(std::size_t index) const {
    const JSONValue file = *JSONValue::parse(readSettings());
    return *(*file["models"]).asArray()->at(index).asObject();
  }
};

// "plain" has no optional values and "priced" has them all, with vision false rather than absent.
// The two ollama rows differ just in the /v1 at the end of the address.
const std::string rows = R"({"models": [
  {"id": "plain", "provider": "openai", "base_url": "https://gw.example.test/v1"},
  {"id": "priced", "provider": "anthropic", "context_window": 200000, "auto_compact_tokens": 150000, "vision": false,
   "pricing": {"in": 3, "out": 15}},
  {"id": "local", "provider": "ollama", "base_url": "http://box.example.test:11434"},
  {"id": "local-v1", "provider": "ollama", "base_url": "http://box.example.test:11434/v1"}
]})";

TEST(ModelRowSheet, OpensWithTheRowsValuesAndSavesThemUnchanged) {
  RowRig r;
  r.writeSettings(rows);
  r.make();
  ModelRowSheet& plain = r.open("plain");
  EXPECT_EQ(plain.width(), 460);
  EXPECT_EQ(plain.findChild<QLabel*>("headline")->text().toStdString(), "plain");
  EXPECT_TRUE(plain.windowField()->text().isEmpty());
  EXPECT_EQ(plain.windowField()->placeholderText().toStdString(), "비우면 서버가 알려 준 값");
  EXPECT_TRUE(plain.compactField()->text().isEmpty());
  EXPECT_EQ(plain.visionPicker()->currentText().toStdString(), "모름");
  EXPECT_TRUE(plain.priceInField()->text().isEmpty());
  EXPECT_TRUE(plain.priceOutField()->text().isEmpty());
  QTest::mouseClick(plain.saveButton(), Qt::LeftButton);
  EXPECT_FALSE(plain.isVisible());
  // Compares the whole object, so a save that added a null or a zero for an empty field would fail
  // here.
  EXPECT_EQ(r.stored(0), (JSONObject{{"id", JSONValue("plain")}, {"provider", JSONValue("openai")},
                                     {"base_url", JSONValue("https://gw.example.test/v1")}}));

  ModelRowSheet& priced = r.open("priced");
  EXPECT_EQ(priced.windowField()->text().toStdString(), "200000");
  EXPECT_EQ(priced.compactField()->text().toStdString(), "150000");
  EXPECT_EQ(priced.visionPicker()->currentText().toStdString(), "아니오");
  EXPECT_EQ(priced.priceInField()->text().toStdString(), "3.0");
  EXPECT_EQ(priced.priceOutField()->text().toStdString(), "15.0");
  priced.save();
  EXPECT_EQ(priced.message(), std::nullopt);
  const JSONObject saved = r.stored(1);
  EXPECT_EQ(saved.at("pricing"), JSONValue(JSONObject{{"in", JSONValue(3.0)}, {"out", JSONValue(15.0)}}));
  EXPECT_EQ(saved.at("context_window"), JSONValue(200000.0));
  EXPECT_EQ(saved.at("vision"), JSONValue(false));
  // Parsed numbers do not tell 3 from 3.0. The raw text shows that the "3.0" in the field went
  // back to the file as 3.
  EXPECT_NE(r.readSettings().find(R"("in": 3)"), std::string::npos) << r.readSettings();
}

TEST(ModelRowSheet, WritesTheEditedValuesAndUnsetsWhatIsEmptyOrZero) {
  RowRig r;
  r.writeSettings(rows);
  r.make();
  ModelRowSheet& sheet = r.open("priced");
  sheet.windowField()->setText(" 128,000 ");
  sheet.compactField()->setText("0");
  // Entry 1 is stored as true; entry 0, picked further down, takes the key out of the file.
  sheet.visionPicker()->setCurrentIndex(1);
  // A zero price next to a non-zero one is a real value: the pricing stays, as {0, 2.5}.
  sheet.priceInField()->setText("0");
  sheet.priceOutField()->setText("2.5");
  QTest::keyClick(sheet.priceOutField(), Qt::Key_Return);
  EXPECT_FALSE(sheet.isVisible());
  const UserModelRow& row = r.a().userRows->at(1);
  EXPECT_EQ(row.contextWindow, 128000);
  EXPECT_EQ(row.autoCompactTokens, std::nullopt);
  EXPECT_EQ(row.vision, true);
  EXPECT_EQ(row.pricing, (ModelPricing{0, 2.5}));
  EXPECT_EQ(row.provider, "anthropic") << "the rest of the row stays";

  ModelRowSheet& again = r.open("priced");
  again.windowField()->setText("");
  again.visionPicker()->setCurrentIndex(0);
  again.priceInField()->setText("0");
  // A blank price reads as 0, so both prices are now 0 and the pricing key goes.
  again.priceOutField()->setText(" ");
  again.save();
  const JSONObject saved = r.stored(1);
  for (const char* key : {"context_window", "auto_compact_tokens", "vision", "pricing"}) {
    EXPECT_FALSE(saved.contains(key)) << key;
  }
}

// The third case has two bad fields, "abc" and "x", and expects the window's message, which fixes
// that the window is read before the compaction tokens.
TEST(ModelRowSheet, TheFirstFieldThatDoesNotReadStopsTheSaveAndNothingIsWritten) {
  RowRig r;
  r.writeSettings(rows);
  r.make();
  const struct {
    std::string window, compact, in, out, message;
  } cases[] = {
      {"12.5", "", "", "", windowMessage},
      {"-1", "", "", "", windowMessage},
      {"abc", "x", "", "", windowMessage},
      {"", "1.5", "", "", "자동 압축 토큰은 0 이상의 정수여야 합니다"},
      {"", "", "1,5", "", priceMessage},
      {"", "", "", "nan", priceMessage},
      {"", "", "inf", "", priceMessage},
      {"", "", "-0.5", "", priceMessage},
  };
  for (const auto& c : cases) {
    ModelRowSheet& sheet = r.open("plain");
    sheet.windowField()->setText(QString::fromStdString(c.window));
    sheet.compactField()->setText(QString::fromStdString(c.compact));
    sheet.priceInField()->setText(QString::fromStdString(c.in));
    sheet.priceOutField()->setText(QString::fromStdString(c.out));
    sheet.save();
    EXPECT_EQ(sheet.message(), c.message) << c.window << "|" << c.compact << "|" << c.in << "|" << c.out;
    EXPECT_FALSE(sheet.messageLabel()->isHidden());
    EXPECT_TRUE(sheet.isVisible());
    // Compares the text itself, so even a rewrite of the same values with other spacing would be
    // noticed.
    EXPECT_EQ(r.readSettings(), rows);
  }
}

// "local" and "local-v1" name the same provider, so the name alone does not decide: the /v1
// address gets no note.
TEST(ModelRowSheet, TheNumCtxNoteShowsOnlyOverTheOllamaProtocol) {
  RowRig r;
  r.writeSettings(rows);
  r.make();
  EXPECT_EQ(r.open("plain").ollamaNote(), nullptr);
  EXPECT_EQ(r.open("local-v1").ollamaNote(), nullptr);
  ModelRowSheet& local = r.open("local");
  ASSERT_NE(local.ollamaNote(), nullptr);
  EXPECT_EQ(local.ollamaNote()->text().toStdString(),
            "Ollama는 컨텍스트 크기를 넣으면 그 값을 num_ctx로 보냅니다. 비우면 서버가 쓰는 크기를 묻습니다.");
  EXPECT_TRUE(local.ollamaNote()->isVisible());
}

TEST(ModelRowSheet, AFailedWriteKeepsTheSheetOpenAndCancelLeavesTheFile) {
  RowRig r;
  r.writeSettings(rows);
  r.make();
  ModelRowSheet& sheet = r.open("plain");
  // The row is gone from the file behind the sheet's back (an edit in another window).
  const std::string edited = R"({"models": 7})";
  r.writeSettings(edited);
  sheet.windowField()->setText("4096");
  sheet.save();
  ASSERT_TRUE(sheet.message());
  EXPECT_TRUE(sheet.message()->starts_with("저장하지 못했습니다: ")) << *sheet.message();
  EXPECT_TRUE(sheet.isVisible());
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(sheet.result(), QDialog::Rejected);
  EXPECT_EQ(r.readSettings(), edited);

  // Opens although the file has lost the row, because open() takes it from the rows the model
  // still holds.
  ModelRowSheet& other = r.open("plain");
  other.windowField()->setText("8192");
  QTest::mouseClick(other.cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(other.isVisible());
  EXPECT_EQ(r.readSettings(), edited);
}

}  // namespace
}  // namespace quv::app
