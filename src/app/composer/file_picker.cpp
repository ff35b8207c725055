/*
 * Turns the toolkit's file dialog into a chooser that can return folders as well as files, with a
 * message row added below its own widgets.
 */
#include "app/composer/file_picker.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>

#include <algorithm>

namespace quv::app {

FilePicker::FilePicker(const QString& folder, const QString& message, QWidget* parent) : QFileDialog(parent) {
  setObjectName("filePicker");
  setOption(QFileDialog::DontUseNativeDialog, true);
  setFileMode(QFileDialog::ExistingFiles);
  setAcceptMode(QFileDialog::AcceptOpen);
  if (!folder.isEmpty()) setDirectory(folder);
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    auto* label = new QLabel(message, this);
    label->setObjectName("filePickerMessage");
    label->setWordWrap(true);
    grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
  }
}

void FilePicker::accept() {
  const QStringList files = selectedFiles();
  // Starting afresh keeps paths of an earlier attempt, which the base class may have turned down,
  // out of the result.
  chosen_.clear();
  for (const QString& file : files) chosen_.push_back(file.toStdString());
  // One folder in the selection is enough to bypass QFileDialog::accept, which would enter a
  // folder instead of returning it.
  if (std::ranges::any_of(files, [](const QString& file) { return QFileInfo(file).isDir(); })) {
    QDialog::accept();
    return;
  }
  QFileDialog::accept();
}

}  // namespace quv::app
