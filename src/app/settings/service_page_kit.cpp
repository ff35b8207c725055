/*
 * Finds the selected session's folder, tells which model fields can change what a settings page
 * shows, and builds the section that stands in for unreadable settings.
 */
#include "app/settings/service_page_kit.h"

#include <QtWidgets/QVBoxLayout>

namespace quv::app::service_page {

std::optional<std::string> folder(AppModel& model) {
  const std::optional<SessionMeta> selected = model.selectedMeta();
  return selected ? std::optional(selected->cwd) : std::nullopt;
}

bool settingsField(const Field& field) {
  // The folder comes from the selected session's entry, so a changed selection or session list
  // counts as well as changed settings.
  return field.is(SessionsField::settingsRevision) || field.is(SessionsField::selectedID) ||
         field.is(SessionsField::sessions);
}

ProblemSection::ProblemSection(std::string_view hint, const ViewEnv& view, QWidget* parent)
    : FormSection({}, *view.appearance, parent) {
  line_ = new WarningLine({}, view);
  line_->setObjectName(QStringLiteral("problem"));
  // Selectable, so that the problem's text can be copied. It stays empty until setProblem(), while
  // the hint is fixed here.
  line_->label()->setTextInteractionFlags(Qt::TextSelectableByMouse);
  rows()->addWidget(line_);
  auto* hintLabel = captionLabel(qtext(hint), QuvColors::secondary, view);
  hintLabel->setObjectName(QStringLiteral("hint"));
  rows()->addWidget(hintLabel);
}

void ProblemSection::setProblem(const std::string& problem) { line_->label()->setText(QString::fromStdString(problem)); }

}  // namespace quv::app::service_page
