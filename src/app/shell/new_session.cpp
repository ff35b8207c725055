/*
 * Asks for a folder, settles the trust of its project and hands the folder to the model.
 * NewSession::pick sets the order and reaches the user only through the Prompter; DialogPrompter
 * answers with dialogs that block until they are closed, so pick runs straight through. Trust is
 * looked up and stored for the project root, while the session is created for the picked folder
 * itself.
 */
#include "app/shell/new_session.h"

#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <algorithm>

#include "app/model/app_model.h"
#include "app/shell/shell_texts.h"
#include "core/settings/folder_trust.h"

namespace quv::app {
namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// What the picked folder's own configuration and its project's would run, each note once.
std::vector<std::string> trustNotes(const std::string& picked, const std::string& project) {
  // The picked folder's notes come first, then those of the project that are not there yet: A, B
  // and B, C give A, B, C. When both are the same folder, it is read only once.
  std::vector<std::string> notes = FolderTrust::notes(picked);
  if (project != picked) {
    for (std::string& note : FolderTrust::notes(project)) {
      if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(std::move(note));
    }
  }
  return notes;
}

}  // namespace

std::optional<std::filesystem::path> DialogPrompter::chooseFolder() {
  QFileDialog dialog(parent_, q(shell_texts::pickMessage));
  dialog.setObjectName(QStringLiteral("newSessionFolder"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setLabelText(QFileDialog::Accept, q(shell_texts::pickButton));
  dialog.setWindowModality(Qt::WindowModal);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  return std::filesystem::path(chosen.front().toStdString());
}

// Only builds the box; the caller shows it and owns it.
std::unique_ptr<QMessageBox> trustQuestion(QWidget* parent, const std::string& informative) {
  auto box = std::make_unique<QMessageBox>(parent);
  box->setObjectName(QStringLiteral("trustQuestion"));
  box->setIcon(QMessageBox::Question);
  box->setText(q(FolderTrust::promptTitle));
  box->setInformativeText(QString::fromStdString(informative));
  QPushButton* trust = box->addButton(q(FolderTrust::trustButton), QMessageBox::AcceptRole);
  QPushButton* cancel = box->addButton(q(FolderTrust::cancelButton), QMessageBox::RejectRole);
  box->setDefaultButton(trust);
  box->setEscapeButton(cancel);
  box->setWindowModality(Qt::WindowModal);
  return box;
}

bool DialogPrompter::confirmTrust(const std::string& informative) {
  const auto box = trustQuestion(parent_, informative);
  box->exec();
  // The trust button is recognised by being the default button, so giving trustQuestion another
  // default would change what counts as a yes. Escape counts as the cancel button and gives false.
  return box->clickedButton() == box->defaultButton();
}

void NewSession::pick(AppModel& model, Prompter& prompter) {
  const auto chosen = prompter.chooseFolder();
  if (!chosen) return;
  const std::string picked = chosen->string();
  const FolderTrust trust(model.env().paths.dataRoot, model.env().home);
  const std::string project = FolderTrust::root(picked);
  if (!trust.isTrusted(project)) {
    // Leaves before remember, so a refusal stores nothing and creates no session.
    if (!prompter.confirmTrust(FolderTrust::message(project, trustNotes(picked, project)))) return;
    // A failed save does not stop the session: the user has agreed, so the failure only becomes a
    // notice.
    if (auto saved = trust.remember(project); !saved) {
      model.setNotice(std::string(FolderTrust::saveFailed) + saved.error().describe());
    }
  }
  model.createSession(*chosen);
}

}  // namespace quv::app
