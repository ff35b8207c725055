/*
 * Shows the status sheet or the bug sheet inside one window, over a test rig the window keeps as a
 * member. The plain status state uses session_ and every other state bugs_, whose server gets its
 * reports before the bug sheet is built. The constructor returns early for the simpler states; the
 * form states build on one another, from the filled fields through two pictures to the
 * confirmation box.
 */
#include "bug_sheets_window.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

#include "app/sheets/bug_capture.h"
#include "app/sheets/bug_report_form.h"
#include "app/sheets/bug_rig.h"
#include "app/sheets/sheet_test_rig.h"
#include "app/sheets/status_sheet.h"
#include "engine/base/isotime.h"

namespace quv::scenarios {
namespace {

using namespace std::chrono_literals;

// Qt::Widget turns a dialog into an ordinary child the layout can hold. The window must have its
// layout already, which is why the constructor makes the column first.
void embed(QWidget* window, QWidget* dialog) {
  dialog->setWindowFlags(Qt::Widget);
  window->layout()->addWidget(dialog);
}

// A small picture standing in for a screenshot.
std::optional<BugImage> picture(QColor colour) {
  QImage image(320, 200, QImage::Format_RGB32);
  image.fill(colour);
  QPainter painter(&image);
  painter.fillRect(20, 20, 120, 60, Qt::white);
  // Painting has to end before the image is encoded below.
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  // The PNG is made in memory and goes through bug_capture::image, whose optional result the
  // form's add takes as it is.
  return app::bug_capture::image(bytes.toStdString());
}

// Puts one report of each status on the server: closed, taken, open and rejected. Only the closed
// one has a note, an image count and an update time.
void fillBoard(app::BugRig& rig) {
  // Ages are counted back from the model's own clock, so they come out the same on each run.
  const WallTime now = rig.model->env().clock->now();
  rig.server.addBug(JSONObject{{"id", "b-1"}, {"kind", "bug"}, {"product", "CHAT"}, {"title", "긴 대화에서 스크롤이 맨 위로 튑니다"},
                               {"status", "closed"}, {"note", "1.4.1에서 고쳤습니다.\n다시 보이면 알려 주세요."},
                               {"image_count", 2}, {"created_at", isotime::formatSeconds(now - 96h)},
                               {"updated_at", isotime::formatSeconds(now - 2h)}});
  rig.server.addBug(JSONObject{{"id", "b-2"}, {"kind", "improvement"}, {"product", "SETTINGS"},
                               {"title", "설정 창에서 검색하기"}, {"status", "taken"},
                               {"created_at", isotime::formatSeconds(now - 30h)}});
  rig.server.addBug(JSONObject{{"id", "b-3"}, {"kind", "bug"}, {"product", "MCP"}, {"title", "MCP 서버가 두 번 켜집니다"},
                               {"status", "open"}, {"created_at", isotime::formatSeconds(now - 1h)}});
  rig.server.addBug(JSONObject{{"id", "b-4"}, {"kind", "improvement"}, {"product", "APP"}, {"title", "창 크기 기억"},
                               {"status", "rejected"}, {"created_at", isotime::formatSeconds(now - 400h)}});
}

}  // namespace

BugSheetsWindow::BugSheetsWindow(Context& context, State state, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  if (state == State::status) {
    session_ = std::make_unique<app::ContextSheetRig>();
    auto* sheet = new app::StatusSheet(session_->model(), context.view);
    embed(this, sheet);
    (void)test::pumpUntil([&] { return !sheet->status().empty(); });
    return;
  }
  bugs_ = std::make_unique<app::BugRig>();
  app::BugRig& rig = *bugs_;
  rig.makeRunning();
  if (state == State::statusNoSession) {
    auto* sheet = new app::StatusSheet(*rig.model, context.view);
    embed(this, sheet);
    // A fixed number of turns here, where the state above waits for status() to fill.
    test::pumpTurns(3);
    return;
  }
  fillBoard(rig);
  // The flag is true in every state but list, and those are the states that use sheet->form()
  // below.
  auto* sheet = new app::BugSheet(*rig.model, context.view, state != State::list, nullptr, "UTC");
  embed(this, sheet);
  (void)test::pumpUntil([&] { return !sheet->busy(); });
  if (state == State::list) {
    // The rows come from the server, so one can be selected only after the wait above.
    sheet->table()->selectRow(0);
    return;
  }
  app::BugReportForm& form = *sheet->form();
  form.titleField()->setText(QStringLiteral("로그인 뒤 모델 목록이 비어 있습니다"));
  form.bodyField()->setPlainText(QStringLiteral(
      "1. 개인 계정으로 로그인\n2. 모델 메뉴를 엶\n기대: 모델 목록\n실제: 빈 목록\n설정 파일에 password= 를 넣어 봤습니다"));
  // The confirm state passes through here too, so the report it asks about carries both pictures.
  if (state == State::captures || state == State::confirm) {
    form.add(picture(QColor(47, 74, 102)));
    form.add(picture(QColor(138, 90, 18)));
  }
  if (state == State::confirm) {
    // The click takes the form's own way to the question. If no box came up, the form stays on
    // view alone; otherwise the box is added under the sheet and left unanswered.
    form.sendButton()->click();
    if (QMessageBox* box = form.confirmBox()) embed(this, box);
  }
}

BugSheetsWindow::~BugSheetsWindow() = default;

}  // namespace quv::scenarios
