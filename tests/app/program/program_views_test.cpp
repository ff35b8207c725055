// The program's view factories give the window the real views: the session list, the chat column, the sign-in
// card and every sheet that exists; only the views still to come are labelled placeholders. (The terminal and
// browser panes need the process's stores and a display; the program's own test starts them.)
#include "app/program/program_views.h"

#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

#include <memory>

#include "app/chat/chat_view.h"
#include "app/model/account/account_models.h"
#include "app/model/dispatch/dispatch_model.h"
#include "app/sheets/login_card_view.h"
#include "app/sidebar/session_list.h"
#include "support/app/event_loop.h"
#include "support/app/recording_notifier.h"
#include "support/app/recording_topics.h"
#include "support/app/test_env.h"

namespace quv::test {
namespace {

using app::Sheet;

// Builds a model over a test environment and takes the view factories from it, without starting
// the whole program. The default member initializers run before the constructor body, so the
// environment, view environment, confirmer and window already exist when the body makes the model
// and then the factories. The factories are handed raw pointers to those members, so the rig has
// to outlive every view made through them.
struct ProgramRig {
  ProgramRig() {
    model = std::make_unique<app::AppModel>(t->env, [this](app::AppModel& m) {
      // The recording topics stand in for the rest, and the account topic is then replaced by a
      // real AccountModels over the same model.
      app::ModelTopics topics = recordingTopicsWithDispatch(setup, &dispatch)(m);
      topics.account = std::make_unique<app::AccountModels>(m);
      return topics;
    });
    // No QuvApp exists in this rig, so the app getter answers null.
    factories = app::programViews({.view = view.get(),
                                   .preferences = t->env.preferences.get(),
                                   .confirmer = &confirmer,
                                   .app = [] { return nullptr; }});
  }
  // Window and model go first, by hand, so that events left by their teardown are still handled
  // while the environment, view environment and confirmer are alive.
  ~ProgramRig() {
    window.reset();
    model.reset();
    pumpTurns(3);
  }

  std::unique_ptr<TestEnv> t = makeTestEnv();
  RecordingTopicsSetup setup;
  app::DispatchModel* dispatch = nullptr;
  std::unique_ptr<app::ViewEnv> view =
      app::ViewEnv::fixed(app::ColorScheme::light, std::make_unique<RecordingNotifier>());
  app::DialogConfirmer confirmer;
  std::unique_ptr<app::AppModel> model;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  app::ViewFactories factories;
};

// Searches the descendants at any depth for a label of that object name; `view` itself is not
// tested and must not be null.
bool isPlaceholder(const QWidget* view) { return view->findChild<QLabel*>("placeholderLabel") != nullptr; }

TEST(ProgramViews, TheWindowGetsTheRealViewsAndPlaceholdersOnlyForViewsStillToCome) {
  ProgramRig rig;
  // The test owns each view. Being declared after the rig, they are destroyed before its model.
  std::unique_ptr<QWidget> list(rig.factories.sessionList(*rig.model));
  EXPECT_NE(qobject_cast<app::SessionList*>(list.get()), nullptr);
  std::unique_ptr<QWidget> chat(rig.factories.chat(*rig.model));
  EXPECT_NE(qobject_cast<app::ChatView*>(chat.get()), nullptr);
  std::unique_ptr<QWidget> card(rig.factories.loginCard(*rig.model));
  EXPECT_NE(qobject_cast<app::LoginCardView*>(card.get()), nullptr);
  EXPECT_FALSE(isPlaceholder(card.get()));

  struct Row {
    Sheet sheet;
    const char* type;  // none: still a placeholder
  };
  for (const Row& row : {
           Row{Sheet::signIn, "quv::app::SignInSheet"},
           Row{Sheet::context, "quv::app::ContextSheet"},
           Row{Sheet::compact, "quv::app::CompactSheet"},
           Row{Sheet::inbox, "quv::app::InboxSheet"},
           Row{Sheet::dispatchSessions, "quv::app::DispatchSessionsSheet"},
           Row{Sheet::workgroup, "quv::app::WorkgroupSheet"},
           Row{Sheet::goal, "quv::app::GoalSheet"},
           Row{Sheet::persona, "quv::app::PersonaSheet"},
           Row{Sheet::status, "quv::app::StatusSheet"},
           Row{Sheet::modeRecommendation, "quv::app::ModeRecommendationSheet"},
           Row{Sheet::bugs, "quv::app::BugSheet"},
           Row{Sheet::workflowNew, "quv::app::WorkflowNewSheet"},
       }) {
    SCOPED_TRACE(std::string(app::sheetName(row.sheet)));
    // The sheet has both a parent and a unique_ptr: deleting it at the end of each turn also takes
    // it off the window, so it is not deleted twice.
    std::unique_ptr<QDialog> sheet(rig.factories.sheet(row.sheet, *rig.model, rig.window.get()));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->parentWidget(), rig.window.get());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    if (row.type != nullptr) {
      // Compares the exact qualified class name, so a subclass with its own meta-object would fail
      // here, where qobject_cast would accept it.
      EXPECT_STREQ(sheet->metaObject()->className(), row.type);
      EXPECT_FALSE(isPlaceholder(sheet.get()));
    } else {
      EXPECT_TRUE(isPlaceholder(sheet.get()));
    }
  }
}

}  // namespace
}  // namespace quv::test
