#include "composer_window.h"

#include <QtGui/QInputMethodEvent>
#include <QtGui/QTextCharFormat>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include "app/composer/composer.h"
#include "app/composer/recording_composer_model.h"

namespace quv::scenarios {

struct ComposerWindow::Parts {
  test::RecordingComposerModel model;
  app::ComposerDraft draft;
};

ComposerWindow::ComposerWindow(app::ViewEnv& view, State state, QWidget* parent)
    : QWidget(parent), parts_(std::make_unique<Parts>()) {
  auto& model = parts_->model;
  model.folder = "/home/user/work/project";
  model.running = state == State::running;
  model.held = state == State::offline ? 2 : 0;
  model.compacting = state == State::compacting;
  if (state == State::running) {
    model.queuedTexts = {"테스트도 돌려 줘"};
    parts_->draft.text = "다음 단계도 해 줘";
  }
  if (state == State::preedit) parts_->draft.text = "안녕";
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch();
  auto* composer = new app::Composer(model, parts_->draft, view, this);
  layout->addWidget(composer);
  if (state == State::preedit) {
    // "하" under composition after the committed text, underlined as an input method draws it.
    QTextCharFormat underline;
    underline.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    QInputMethodEvent preedit(QStringLiteral("하"),
                              {{QInputMethodEvent::TextFormat, 0, 1, underline},
                               {QInputMethodEvent::Cursor, 1, 1, QVariant()}});
    composer->input().moveCursor(QTextCursor::End);
    QApplication::sendEvent(&composer->input(), &preedit);
  }
}

ComposerWindow::~ComposerWindow() = default;

}  // namespace quv::scenarios
