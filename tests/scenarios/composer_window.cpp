/*
 * Places a Composer at the bottom of an empty column and brings it to the requested state. Values
 * the model and draft can hold by themselves, such as running, held messages or queued texts, are
 * filled in before the composer is built. Menus, history search, attachments and composed text are
 * then reached by driving the finished widget with simulated keys, pasted data and input-method
 * events.
 */
#include "composer_window.h"

#include <QtCore/QBuffer>
#include <QtCore/QMimeData>
#include <QtGui/QImage>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QTextCharFormat>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include "app/composer/at_index_builder.h"
#include "app/composer/composer.h"
#include "app/composer/recording_composer_model.h"

namespace quv::scenarios {

// The composer takes both by reference, so they live here for as long as the window does.
struct ComposerWindow::Parts {
  test::RecordingComposerModel model;
  ComposerDraft draft;
};

ComposerWindow::ComposerWindow(app::ViewEnv& view, app::AppEnv& env, State state, QWidget* parent)
    : QWidget(parent), parts_(std::make_unique<Parts>()) {
  auto& model = parts_->model;
  model.folder = "/home/user/work/project";
  // After an error the composer was first drawn running; the run then ended (a refused connection).
  model.running = state == State::running || state == State::afterError;
  model.held = state == State::offline ? 2 : 0;
  model.compacting = state == State::compacting;
  if (state == State::running) {
    model.queuedTexts = {"테스트도 돌려 줘"};
    parts_->draft.text = "다음 단계도 해 줘";
  }
  if (state == State::preedit) parts_->draft.text = "안녕";
  // The first assignment to running leaves it false for this state, so it is set again here along
  // with the queue.
  if (state == State::queuedList) {
    model.running = true;
    model.queuedTexts = {"README도 고쳐 줘", "테스트가 실패하면\n로그를 보여 줘", "커밋은 하지 마", "하나 더", "마지막"};
  }
  // The history search types "git", which matches the first of these entries and not the second.
  model.history.record("git status 보여 줘");
  model.history.record("테스트 돌려 줘");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch();
  auto* composer = new app::Composer(model, parts_->draft, view, this);
  layout->addWidget(composer);
  if (state == State::atMenu) {
    composer->useAtIndex(*env.workers, env.clock);
    // The lister is replaced before "@" is typed, so the menu lists these fixed paths and not
    // whatever is on the disk. The folder argument is ignored.
    composer->atIndex()->lister = [](const std::filesystem::path&) {
      at_files::PathList listed;
      listed.paths = {"src/", "docs/", "src/composer/", "README.md", "src/composer/message_input.cpp",
                      "src/composer/composer_controller.cpp", "src/composer/a very long folder name/of/nested/"
                      "paths/that/gets/cut/in/the/middle.cpp", "docs/guide.md"};
      listed.partial = true;
      return listed;
    };
    QTest::keyClicks(&composer->input(), "@");
    // Loading ends on a later pass of the event loop, so the wait keeps events running for up to
    // 10 seconds. The Down key must follow it, or there would be no loaded rows to move through;
    // on a timeout the program aborts instead of showing a half-loaded menu.
    if (!QTest::qWaitFor([composer] { return !composer->atIndex()->loading(); }, 10000)) {
      qFatal("composer scenario: the @ list never finished loading");
    }
    QTest::keyClick(&composer->input(), Qt::Key_Down);
  }
  if (state == State::slashMenu) {
    QTest::keyClicks(&composer->input(), "/");
    QTest::keyClick(&composer->input(), Qt::Key_Down);
  }
  if (state == State::historySearch) {
    composer->input().applyEdit("초안", 2);
    QTest::keyClick(&composer->input(), Qt::Key_R, Qt::ControlModifier);
    // The field is looked up by object name after Ctrl+R, the key that opens the search.
    auto* field = composer->findChild<QLineEdit*>("historySearchField");
    QTest::keyClicks(field, "git");
  }
  if (state == State::attachments) {
    // A screenshot pasted as PNG data (a picture), then a file whose stand-in data draws none.
    QImage shot(1200, 800, QImage::Format_RGB32);
    QPainter painter(&shot);
    QLinearGradient ground(0, 0, 1200, 800);
    ground.setColorAt(0, QColor(52, 120, 246));
    ground.setColorAt(1, QColor(250, 190, 60));
    painter.fillRect(shot.rect(), ground);
    // Painting must end before the image is encoded below.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    shot.save(&buffer, "PNG");
    QMimeData mime;
    mime.setData(QStringLiteral("image/png"), png);
    // 11 is the length of this text with its spaces, as 2 is for the history search draft.
    composer->input().applyEdit("이 화면 좀 봐 줘 ", 11);
    // onImages gives optional text to stand for the picture; without it nothing is inserted.
    composer->input().insertPlainText(QString::fromStdString(composer->onImages(mime).value_or("")));
    composer->addFiles({"/home/user/work/project/docs/diagram.png"});
  }
  if (state == State::afterError) {
    // Pending events are handled while the model still says running. The flag is a plain field, so
    // refresh() is what makes the composer take up the change.
    QApplication::processEvents();
    model.running = false;
    composer->refresh();
  }
  if (state == State::preedit) {
    // "하" under composition after the committed text, underlined as an input method draws it.
    QTextCharFormat underline;
    underline.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    // The format covers the one composed character. The cursor attribute puts the caret at
    // position 1, after it, and its nonzero length makes the caret visible. There is no commit
    // string, so the document text stays "안녕".
    QInputMethodEvent preedit(QStringLiteral("하"),
                              {{QInputMethodEvent::TextFormat, 0, 1, underline},
                               {QInputMethodEvent::Cursor, 1, 1, QVariant()}});
    composer->input().moveCursor(QTextCursor::End);
    QApplication::sendEvent(&composer->input(), &preedit);
  }
}

// The base class would delete the composer too late, after parts_ is gone.
ComposerWindow::~ComposerWindow() {
  // The composer goes before the draft and model it uses.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

}  // namespace quv::scenarios
