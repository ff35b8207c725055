// The composer over the real app model: what its input shows while a run goes and once it ended, however it
// ended.
#include <gtest/gtest.h>

#include <QtCore/QEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "app/composer/composer.h"
#include "app/composer/composer_texts.h"
#include "app/model/send_rig.h"
#include "app/platform/view_env.h"
#include "support/app/recording_notifier.h"

namespace quv::app {
namespace {

// Counts the paints of a widget, so a test sees what reaches the screen and not only a property.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget* watched) { watched->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

struct Ending {
  const char* name;
  // The events that end the run; none: the stream closes without a result.
  std::vector<EngineEvent> events;
};

TEST(ComposerOverTheModel, ThePlaceholderLeavesTheRunningTextAtEveryKindOfRunEnd) {
  const std::vector<Ending> endings = {
      {"success", {test::assistant("done"), test::result(RunResult::Subtype::success)}},
      {"refused connection", {test::result(RunResult::Subtype::error, "connection")}},
      {"error", {test::result(RunResult::Subtype::error, "server")}},
      {"cancelled", {test::result(RunResult::Subtype::cancelled)}},
      {"max turns", {test::result(RunResult::Subtype::errorMaxTurns)}},
      {"no result", {}},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    test::SendRig rig;
    auto view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
    ComposerDraft draft;
    std::unique_ptr<Composer> composer = Composer::over(rig.model(), draft, *view, nullptr, {});
    composer->resize(640, 200);
    composer->show();
    auto* input = composer->findChild<QPlainTextEdit*>("messageInput");
    ASSERT_NE(input, nullptr);
    const auto placeholder = [&] { return input->placeholderText().toStdString(); };

    ASSERT_TRUE(rig.model().send("hello"));
    ASSERT_TRUE(rig.started());
    ASSERT_TRUE(test::pumpUntil([&] { return placeholder() == composer_texts::placeholderRunning; }));
    test::pumpTurns(3);

    PaintCounter paints(input->viewport());
    if (!ending.events.empty()) rig.feed(ending.events);
    ASSERT_TRUE(rig.close());
    test::pumpTurns(3);
    EXPECT_EQ(placeholder(), composer_texts::placeholderIdle);
    EXPECT_FALSE(composer->findChild<QPushButton*>("composerStop")->isVisible());
    // The idle text is drawn, not only set: the input's face was painted again after the run ended.
    EXPECT_GT(paints.paints, 0);
  }
}

}  // namespace
}  // namespace quv::app
