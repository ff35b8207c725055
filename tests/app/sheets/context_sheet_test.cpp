/*
 * Checks what the context sheet shows and allows, first alone over a model and last as presented
 * by Presentations. The sheet reads the session, its memory folder and its running state from the
 * model, and the buttons follow from those. Going on to compaction passes through two flags in the
 * model's state, which Presentations turns into sheets on later turns of the event loop.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <fstream>
#include <QtWidgets/QLabel>

#include "app/shell/presentations.h"
#include "app/sheets/compact_sheet.h"
#include "app/sheets/context_sheet.h"
#include "app/updater/app_updater.h"
#include "sheet_test_rig.h"

namespace quv::app {
namespace {

QString labelText(QWidget& root, const char* name) {
  auto* label = root.findChild<QLabel*>(name);
  return label ? label->text() : QStringLiteral("<none>");
}

TEST(ContextSheet, WithoutASessionOnlyAsksForOne) {
  test::ModelFixture f;
  *f.setup.signedIn = true;
  f.make();
  auto view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  ContextSheet sheet(*f.model, *view);
  EXPECT_EQ(labelText(sheet, "noSession"), QStringLiteral("세션을 고르세요."));
  // Without a session the sections are not made at all, while the memory button exists but is
  // hidden.
  EXPECT_EQ(sheet.findChild<QWidget*>("contextSection"), nullptr);
  EXPECT_FALSE(sheet.memoryButton()->isVisibleTo(&sheet));
  EXPECT_FALSE(sheet.compactButton()->isEnabled());
  EXPECT_EQ(sheet.width(), ContextSheet::sheetWidth);
}

TEST(ContextSheet, ASessionShowsItsSectionsAndAMemoryFolderWithoutDigests) {
  ContextSheetRig r;
  ContextSheet sheet(r.model(), *r.view);
  ASSERT_NE(sheet.findChild<QWidget*>("contextSection"), nullptr);
  ASSERT_NE(sheet.findChild<QWidget*>("usageSection"), nullptr);
  EXPECT_EQ(labelText(*sheet.findChild<QWidget*>("contextSection"), "sectionTitle"), QStringLiteral("컨텍스트"));
  EXPECT_EQ(labelText(*sheet.findChild<QWidget*>("usageSection"), "sectionTitle"), QStringLiteral("사용량"));
  const auto memory = r.model().memoryInfo();
  ASSERT_TRUE(memory.has_value());
  // Pins down the reason for the disabled button below: the folder is known but holds no digests.
  ASSERT_EQ(memory->digests, 0);
  EXPECT_TRUE(sheet.memoryButton()->isVisibleTo(&sheet));
  EXPECT_FALSE(sheet.memoryButton()->isEnabled());
  EXPECT_EQ(sheet.memoryButton()->toolTip().toStdString(), memory->dir.string());
  EXPECT_TRUE(sheet.compactButton()->isEnabled());
}

TEST(ContextSheet, TheMemoryButtonOpensTheFolderAndTheSheetStays) {
  ContextSheetRig r;
  const auto dir = r.model().memoryInfo()->dir;
  std::filesystem::create_directories(dir);
  // The digest must be on disk before the sheet is made, because the button is checked without
  // waiting for an update. The temporary stream closes the file at the end of this statement.
  std::ofstream(dir / "0123456789abcdef0123456789abcdef.md") << "digest\n";
  ContextSheet sheet(r.model(), *r.view);
  sheet.open();
  ASSERT_TRUE(sheet.memoryButton()->isEnabled());
  sheet.memoryButton()->click();
  // The test's opener records the folder, so the click can be checked without a file manager.
  EXPECT_EQ(r.f.t->opener->folders, std::vector<std::filesystem::path>{dir});
  EXPECT_TRUE(sheet.isVisible());
}

TEST(ContextSheet, CompactionTurnsOffWhileTheSessionRuns) {
  ContextSheetRig r;
  ContextSheet sheet(r.model(), *r.view);
  ASSERT_TRUE(sheet.compactButton()->isEnabled());
  r.run();
  ASSERT_TRUE(test::pumpUntil([&] { return !sheet.compactButton()->isEnabled(); })) << "the sheet follows the model";
}

TEST(ContextSheet, ALongValueWrapsAndTheLabelsStayRightAligned) {
  auto view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  QWidget box;
  // Fixes the width so that the long value has to wrap instead of widening the box.
  box.setFixedWidth(ContextSheet::sheetWidth - 40);
  auto* layout = new QVBoxLayout(&box);
  layout->setContentsMargins(0, 0, 0, 0);
  std::string words;
  for (int i = 0; i < 60; ++i) words += "word" + std::to_string(i) + " ";
  layout->addWidget(ContextSheet::section(*view, "contextSection", "컨텍스트",
                                          {{"짧은", "1"}, {"훨씬 더 긴 라벨", words}, {"크기", "2"}}));
  box.show();
  // The geometry compared below is only valid once the box is shown and its layout has run.
  QApplication::processEvents();
  const auto labels = box.findChildren<QLabel*>("rowLabel");
  const auto values = box.findChildren<QLabel*>("rowValue");
  ASSERT_EQ(labels.size(), 3);
  ASSERT_EQ(values.size(), 3);
  EXPECT_EQ(labels[0]->geometry().right(), labels[1]->geometry().right());
  EXPECT_EQ(labels[1]->geometry().right(), labels[2]->geometry().right());
  // The labels keep their own widths while their right edges match, so the short one is pushed
  // right and not stretched to the column.
  EXPECT_LT(labels[0]->width(), labels[1]->width());
  // Taller than two line spacings means the 60 words take up more than two lines.
  EXPECT_GT(values[1]->height(), 2 * values[1]->fontMetrics().lineSpacing()) << "the value wraps";
  EXPECT_LE(values[1]->geometry().right(), box.width());
  EXPECT_GT(values[1]->geometry().left(), labels[1]->geometry().right());
  EXPECT_TRUE(values[1]->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST(ContextSheet, CompactClosesThisSheetBeforeTheCompactSheetOpens) {
  ContextSheetRig r;
  AppUpdater updater(r.f.t->env.paths.dataRoot);
  QWidget window;
  window.resize(900, 600);
  window.show();
  std::vector<Sheet> made;
  // Stands in for the app's sheet factory and notes each request, so the order and number of
  // sheets made can be checked at the end.
  auto sheets = [&](Sheet sheet, AppModel& model, QWidget* parent) -> QDialog* {
    made.push_back(sheet);
    if (sheet == Sheet::context) return new ContextSheet(model, *r.view, parent);
    if (sheet == Sheet::compact) return new CompactSheet(model, *r.view, parent);
    return placeholderSheet(sheet, parent);
  };
  auto* presentations = new Presentations(r.model(), updater, sheets, {}, &window);
  // Setting the flag is the whole request; Presentations notices it and makes the sheet while the
  // loop is pumped.
  r.s().showContext = true;
  ASSERT_TRUE(test::pumpUntil([&] { return presentations->currentKind() == Presentations::Kind::context; }));
  // The cast holds because the kind was just checked and the factory makes a ContextSheet for it.
  auto* context = static_cast<ContextSheet*>(presentations->current());
  context->compactButton()->click();
  // Checked straight after the click, with no pumping: the flags have already changed over and the
  // first sheet is gone, but the second is not made yet. Pumping here would hide that gap.
  EXPECT_FALSE(*r.s().showContext);
  EXPECT_TRUE(*r.s().showCompact);
  EXPECT_EQ(presentations->current(), nullptr) << "the two are never shown together";
  ASSERT_TRUE(test::pumpUntil([&] { return presentations->currentKind() == Presentations::Kind::compact; }));
  // Exactly one of each, in this order; a sheet made twice would show up as an extra entry.
  EXPECT_EQ(made, (std::vector<Sheet>{Sheet::context, Sheet::compact}));
}

}  // namespace
}  // namespace quv::app
