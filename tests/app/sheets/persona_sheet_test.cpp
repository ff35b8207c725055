// The persona sheet over the real model and session store: where it opens, the two levels and their
// highlighted rows, a double click, clearing, the current choice that records nothing, and an empty category.
#include "app/sheets/persona_sheet.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include "sheet_test_rig.h"

namespace quv::app {
namespace {

struct PersonaRig : ContextSheetRig {
  std::unique_ptr<PersonaSheet> sheet;
  // -1 is neither QDialog::Rejected (0) nor QDialog::Accepted (1), so it means the sheet has not
  // closed.
  int finished = -1;

  PersonaSheet& open(PersonaSheet::Catalogue catalogue = {}) {
    sheet = std::make_unique<PersonaSheet>(model(), *view, nullptr, std::move(catalogue));
    // Connected before the sheet is shown, so no close can be missed.
    QObject::connect(sheet.get(), &QDialog::finished, [this](int result) { finished = result; });
    sheet->show();
    test::pumpTurns(2);
    return *sheet;
  }
  ~PersonaRig() { sheet.reset(); }
  // The session's persona before the sheet opens, with no notice left.
  void persona(const std::string& name) {
    // This command records an event of its own. Tests that start with a persona therefore count
    // the events before opening the sheet and compare with that number, not with zero.
    model().personaCommand(name, id, false);
    model().setNotice(std::nullopt);
  }
  int personaEvents() const {
    int count = 0;
    // The events are read through a new store on the same data directory, so the count reflects
    // what was actually recorded and not what the sheet believes.
    const auto events = SessionStore(f.t->env.paths.dataRoot).read(id);
    for (const SessionEvent& event : *events) {
      if (event.type == SessionEvent::Kind::persona) ++count;
    }
    return count;
  }
  // The marked rows' names, and each row's name in list order.
  std::vector<std::string> marked() const {
    std::vector<std::string> out;
    for (int i = 0; i < sheet->list()->count(); ++i) {
      QWidget* line = sheet->list()->itemWidget(sheet->list()->item(i));
      // The marker shows the current choice and is separate from the selection: a row can be
      // highlighted without being marked.
      if (line->findChild<QLabel*>("marker")->text() == "*") out.push_back(line->findChild<QLabel*>("name")->text().toStdString());
    }
    return out;
  }
  QListWidgetItem* item(const std::string& name) const {
    for (int i = 0; i < sheet->list()->count(); ++i) {
      // Rows are matched by the name kept in their user data, not by displayed text.
      if (sheet->list()->item(i)->data(Qt::UserRole).toString().toStdString() == name) return sheet->list()->item(i);
    }
    return nullptr;
  }
  void doubleClick(const std::string& name) const {
    QListWidgetItem* row = item(name);
    // A failed assertion here ends only this helper, not the test that called it.
    ASSERT_NE(row, nullptr);
    // As the list reports a double click on the row.
    row->setSelected(true);
    // The signal is emitted directly, so neither the row's position nor scrolling matters. The row
    // is selected first, as a real double click would have done.
    emit sheet->list()->itemDoubleClicked(row);
  }
  std::optional<std::string> notice() { return *f.s().notice; }
};

TEST(PersonaSheet, WithoutAPersonaItOpensOnNoneAndApplyingOnlyCloses) {
  PersonaRig r;
  PersonaSheet& sheet = r.open();
  EXPECT_FALSE(sheet.category());
  EXPECT_EQ(sheet.picked(), "none");
  EXPECT_EQ(r.marked(), std::vector<std::string>{"none"});
  EXPECT_EQ(sheet.note()->text().toStdString(), "분야를 고른 뒤 역할을 고릅니다. 다음 메시지부터 적용됩니다.");
  EXPECT_EQ(sheet.primaryButton()->text().toStdString(), "적용");
  EXPECT_FALSE(sheet.backButton()->isVisibleTo(&sheet));
  ASSERT_TRUE(r.item("none")->isSelected());
  sheet.primaryButton()->click();
  EXPECT_EQ(r.finished, QDialog::Accepted);
  // None is already the current choice, so applying it closes the sheet without recording an event
  // or leaving a notice.
  EXPECT_EQ(r.personaEvents(), 0);
  EXPECT_EQ(r.notice(), std::nullopt);
}

TEST(PersonaSheet, ItOpensOnTheCurrentCategoryAndOpeningItHighlightsThePersona) {
  PersonaRig r;
  r.persona("tester");
  const int before = r.personaEvents();
  PersonaSheet& sheet = r.open();
  EXPECT_EQ(sheet.picked(), "quality");
  EXPECT_EQ(r.marked(), std::vector<std::string>{"quality"});
  // The same button opens a category or applies a choice, and its text follows the selected row: a
  // category reads "열기", while "none" on the same level reads "적용".
  EXPECT_EQ(sheet.primaryButton()->text().toStdString(), "열기");
  sheet.primaryButton()->click();
  EXPECT_EQ(sheet.category(), "quality");
  EXPECT_EQ(sheet.picked(), "tester");
  EXPECT_EQ(r.marked(), std::vector<std::string>{"tester"});
  EXPECT_EQ(sheet.note()->text().toStdString(), "품질·보안 (quality & security) — 이 세션의 역할을 고릅니다.");
  EXPECT_EQ(sheet.primaryButton()->text().toStdString(), "적용");
  EXPECT_TRUE(sheet.backButton()->isVisibleTo(&sheet));
  // Clearing the selection keeps what was picked.
  sheet.list()->clearSelection();
  EXPECT_EQ(sheet.picked(), "tester");
  // The current persona again records nothing and says nothing.
  sheet.primaryButton()->click();
  EXPECT_EQ(r.finished, QDialog::Accepted);
  EXPECT_EQ(r.personaEvents(), before);
  EXPECT_EQ(r.notice(), std::nullopt);
}

TEST(PersonaSheet, ACategoryWithoutTheCurrentPersonaHighlightsItsFirst) {
  PersonaRig r;
  r.persona("tester");
  PersonaSheet& sheet = r.open();
  r.doubleClick("dev");
  EXPECT_EQ(sheet.category(), "dev");
  ASSERT_FALSE(sheet.rows().empty());
  // The first row is highlighted so that the button has something to apply, but it is not marked,
  // because the current persona belongs to another category.
  EXPECT_EQ(sheet.picked(), sheet.rows().front().name);
  EXPECT_TRUE(r.marked().empty());
  sheet.backButton()->click();
  EXPECT_FALSE(sheet.category());
  // Going back highlights the current persona's category again, not "dev", which was just left.
  EXPECT_EQ(sheet.picked(), "quality");
}

TEST(PersonaSheet, ADoubleClickOnAPersonaAppliesIt) {
  PersonaRig r;
  PersonaSheet& sheet = r.open();
  r.doubleClick("quality");
  // The "verifier" row exists only once this category is open, so the test stops here if the first
  // double click did not open it.
  ASSERT_EQ(sheet.category(), "quality");
  r.doubleClick("verifier");
  EXPECT_EQ(r.finished, QDialog::Accepted);
  EXPECT_EQ(r.notice(), "페르소나: verifier (다음 메시지부터)");
  EXPECT_EQ(r.personaEvents(), 1);
  EXPECT_EQ(r.model().persona(r.id), "verifier");
}

TEST(PersonaSheet, NoneClearsThePersona) {
  PersonaRig r;
  r.persona("tester");
  const int before = r.personaEvents();
  PersonaSheet& sheet = r.open();
  // Selecting the row is enough to change the pick; no click is needed.
  r.item("none")->setSelected(true);
  EXPECT_EQ(sheet.picked(), "none");
  EXPECT_EQ(sheet.primaryButton()->text().toStdString(), "적용");
  sheet.primaryButton()->click();
  EXPECT_EQ(r.notice(), "페르소나: 해제했습니다 (다음 메시지부터)");
  // Clearing a persona is a change like any other and records one event, unlike applying "none"
  // when no persona was set.
  EXPECT_EQ(r.personaEvents(), before + 1);
  EXPECT_EQ(r.model().persona(r.id), "");
}

TEST(PersonaSheet, AnEmptyCategoryLeavesNothingToApply) {
  PersonaRig r;
  // The catalogue returns no rows for whatever category it is asked about, so any category opened
  // is empty.
  PersonaSheet& sheet = r.open({.categories = {},
                                .personas = [](std::string_view, std::string_view) {
                                  return std::vector<PersonaSheet::Row>{};
                                }});
  sheet.choose("dev");
  EXPECT_EQ(sheet.picked(), "");
  EXPECT_FALSE(sheet.primaryButton()->isEnabled());
  // Return must respect the disabled button too; otherwise the keyboard could apply an empty pick.
  QTest::keyClick(sheet.list(), Qt::Key_Return);
  test::pumpTurns(2);
  EXPECT_EQ(r.finished, -1);
  EXPECT_EQ(r.personaEvents(), 0);
}

}  // namespace
}  // namespace quv::app
