#include "app/sheets/org_key_import.h"

#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <memory>

#include "app/model/account/account_models.h"
#include "app/sheets/sheet_parts.h"

namespace quv::app {
namespace {

using sheet_parts::text;

constexpr std::string_view pickerPrompt = "가져오기";
constexpr std::string_view pickerMessage = "관리자에게 받은 조직 키 파일을 고르세요.";
constexpr std::string_view failureTitle = "조직 키 파일을 가져오지 못했습니다";
constexpr std::string_view failureOK = "확인";

// What a window manager's title bar takes beside the title: its buttons (close, maximise, minimise) and padding.
constexpr int kTitleBarRoom = 120;

// Widens `box` to what its title needs in a title bar, which draws it in bold and often a point larger than the
// text: a narrower box has its title cut. The box sets its own size from its layout whenever it shows.
void fitTitle(QMessageBox* box) {
  auto* grid = qobject_cast<QGridLayout*>(box->layout());
  if (grid == nullptr) return;
  QFont font = box->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() + 1);
  const int width = QFontMetrics(font).horizontalAdvance(box->windowTitle()) + kTitleBarRoom;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                std::max(1, grid->columnCount()));
}

}  // namespace

OrgKeyImport::OrgKeyImport(AccountModels* account, QObject* parent) : QObject(parent), account_(account) {
  picker_ = [](QWidget* parent) -> std::optional<std::filesystem::path> {
    std::unique_ptr<QFileDialog> panel(makePicker(parent));
    if (panel->exec() != QDialog::Accepted || panel->selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(panel->selectedFiles().front().toStdString());
  };
}

QFileDialog* OrgKeyImport::makePicker(QWidget* parent, bool native) {
  auto* panel = new QFileDialog(parent, text(pickerMessage));
  panel->setObjectName(QStringLiteral("orgKeyPicker"));
  panel->setAcceptMode(QFileDialog::AcceptOpen);
  panel->setFileMode(QFileDialog::ExistingFile);
  panel->setNameFilter(QStringLiteral("JSON (*.json)"));
  panel->setMimeTypeFilters({QStringLiteral("application/json")});
  panel->setLabelText(QFileDialog::Accept, text(pickerPrompt));
  panel->setOption(QFileDialog::DontUseNativeDialog, !native);
  return panel;
}

QMessageBox* OrgKeyImport::box(QWidget* parent, std::string_view title, const QString& message, const char* name) {
  auto* made = new QMessageBox(parent);
  made->setObjectName(QString::fromLatin1(name));
  made->setWindowModality(Qt::WindowModal);
  made->setIcon(QMessageBox::NoIcon);
  made->setWindowTitle(text(title));
  made->setText(text(title));
  made->setTextFormat(Qt::PlainText);
  made->setInformativeText(message);
  // The message may come from outside (a file's own texts): never read as markup.
  if (auto* informative = made->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    informative->setTextFormat(Qt::PlainText);
  }
  made->setAttribute(Qt::WA_DeleteOnClose);
  fitTitle(made);
  return made;
}

void OrgKeyImport::run(QWidget* window) {
  if (account_ == nullptr) return;
  const std::optional<std::filesystem::path> chosen = picker_(window);
  if (!chosen || chosen->empty()) return;
  const std::optional<std::string> failure = account_->importOrgKey(*chosen);
  if (!failure) return;
  if (alert_) alert_->close();
  alert_ = failureBox(window, QString::fromStdString(*failure));
  alert_->open();
}

QMessageBox* OrgKeyImport::failureBox(QWidget* parent, const QString& failure) {
  QMessageBox* made = box(parent, failureTitle, failure, "orgKeyFailure");
  made->addButton(text(failureOK), QMessageBox::RejectRole);
  return made;
}

}  // namespace quv::app
