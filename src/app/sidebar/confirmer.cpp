/*
 * Runs the question as a blocking message box and reports true only if the destructive button was
 * the one clicked.
 */
#include "app/sidebar/confirmer.h"

#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace quv::app {

bool DialogConfirmer::confirm(QWidget* parent, const Confirmation& question) {
  QMessageBox box(parent);
  box.setObjectName("confirmation");
  box.setIcon(QMessageBox::Warning);
  // Window modality needs a parent window to block; without one the whole application is blocked.
  box.setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  box.setText(QString::fromStdString(question.title));
  box.setInformativeText(QString::fromStdString(question.message));
  QPushButton* yes = box.addButton(QString::fromStdString(question.confirm), QMessageBox::DestructiveRole);
  QPushButton* no = box.addButton(QString::fromStdString(question.cancel), QMessageBox::RejectRole);
  yes->setObjectName("confirmation.confirm");
  no->setObjectName("confirmation.cancel");
  // Push buttons in a dialog are auto-default unless told otherwise, which would let Enter pick an
  // answer.
  yes->setAutoDefault(false);
  no->setAutoDefault(false);
  // Closing the box by its title bar counts as this button too, so it yields false.
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

}  // namespace quv::app
