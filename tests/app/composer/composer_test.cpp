/*
 * These tests build a real composer widget over a recording model and check what the user would
 * see and what the model is asked to do. State goes in by setting the model's plain fields and
 * calling refresh(), or by key events on the input. It comes out as widget properties, the shared
 * draft and the model's list of calls. Widgets are found by object name, so renaming one in the
 * composer breaks the lookups here.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "app/composer/composer.h"
#include "app/composer/composer_texts.h"
#include "app/platform/view_env.h"
#include "core/settings/quv_strings.h"
#include "recording_composer_model.h"
#include "support/app/recording_notifier.h"

namespace quv::app {
namespace {

// The composer is built over references to the other three members. It is declared last, so it is
// destroyed first, while they are still alive.
struct Fixture {
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  test::RecordingComposerModel model;
  ComposerDraft draft;
  std::unique_ptr<Composer> composer;

  Fixture() {
    composer = std::make_unique<Composer>(model, draft, *view);
    composer->resize(640, 200);
    composer->show();
  }
  template <class T>
  T* child(const char* name) const {
    // Searches at any depth, and gives null when no child has both this object name and type T.
    return composer->findChild<T*>(name);
  }
};

TEST(Composer, ShowsTheOfflineCountOfTheSelectedSessionAndTheCompactionLine) {
  Fixture f;
  EXPECT_FALSE(f.child<QWidget>("composerOffline")->isVisible());
  EXPECT_FALSE(f.child<QWidget>("composerCompaction")->isVisible());
  // The model's fields are plain data and signal nothing, so the widgets follow them after
  // refresh().
  f.model.held = 2;
  f.model.compacting = true;
  f.composer->refresh();
  EXPECT_TRUE(f.child<QWidget>("composerOffline")->isVisible());
  EXPECT_EQ(f.child<QLabel>("composerOfflineText")->text().toStdString(),
            QuvStrings::t(composer_texts::heldKey) + " (2)");
  EXPECT_TRUE(f.child<QWidget>("composerCompaction")->isVisible());
}

TEST(Composer, ButtonsFollowTheRunAndTheDraft) {
  Fixture f;
  auto* send = f.child<QPushButton>("composerSend");
  auto* stop = f.child<QPushButton>("composerStop");
  auto* attach = f.child<QToolButton>("composerAttach");
  EXPECT_TRUE(send->isVisible());
  EXPECT_FALSE(stop->isVisible());
  EXPECT_FALSE(send->isEnabled());  // nothing to send
  EXPECT_TRUE(attach->isEnabled());
  EXPECT_EQ(send->toolTip(), QStringLiteral("보내기 (↩)"));

  QTest::keyClicks(&f.composer->input(), "hi");
  EXPECT_EQ(f.draft.text, "hi");
  EXPECT_TRUE(send->isEnabled());

  f.model.running = true;
  f.model.folder.reset();
  f.composer->refresh();
  EXPECT_FALSE(send->isVisible());
  EXPECT_TRUE(stop->isVisible());
  EXPECT_FALSE(attach->isEnabled());
  stop->click();
  EXPECT_EQ(f.model.calls.back(), "stop");
}

TEST(Composer, ReturnSendsTheDraftAndEmptiesTheInput) {
  Fixture f;
  QTest::keyClicks(&f.composer->input(), "hello");
  // Showing the composer and typing may record calls of their own. Clearing here makes the
  // comparison below cover the Return alone.
  f.model.calls.clear();
  QTest::keyClick(&f.composer->input(), Qt::Key_Return);
  EXPECT_EQ(f.model.calls, (std::vector<std::string>{"timing input.user_row", "send hello"}));
  EXPECT_EQ(f.draft.text, "");
  EXPECT_EQ(f.composer->input().text(), "");
  EXPECT_EQ(f.model.history.entries(), std::vector<std::string>{"hello"});
}

TEST(Composer, SlotsStandInTheirOrderAboveTheInput) {
  Fixture f;
  auto* queued = new QLabel("queued");
  auto* search = new QLabel("search");
  // Filled in the reverse of their expected order, so the positions below follow from the slot and
  // not from the order of the calls.
  f.composer->setSlot(Composer::Slot::historySearch, search);
  f.composer->setSlot(Composer::Slot::queuedList, queued);
  auto* stack = qobject_cast<QVBoxLayout*>(f.composer->layout());
  ASSERT_NE(stack, nullptr);
  // A layout's indexes count hidden widgets too, so the offline row holds place 1 although nothing
  // is held.
  EXPECT_EQ(stack->indexOf(queued), 0);
  EXPECT_EQ(stack->indexOf(f.child<QWidget>("composerOffline")), 1);
  EXPECT_EQ(stack->indexOf(f.child<QWidget>("composerCompaction")), 5);
  EXPECT_EQ(stack->indexOf(search), 6);
  EXPECT_EQ(stack->indexOf(f.child<QWidget>("composerInputRow")), 7);
}

}  // namespace
}  // namespace quv::app
