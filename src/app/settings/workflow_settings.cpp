/*
 * Shows a plain-text report on the selected session's folder. The constructor only builds the
 * widgets; the first read comes from showEvent(), and the switch and the reload button run the
 * same refresh(). Each read replaces the whole text, both in text_ and in the view.
 */
#include "app/settings/workflow_settings.h"

#include <QtGui/QShowEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/settings/reloading_page.h"
#include "app/settings/settings_form.h"
#include "app/settings/workflow_page_texts.h"
#include "app/style/quv_colors.h"
#include "engine/workflow/setup/setup_status.h"

namespace quv::app {

namespace texts = workflow_page_texts;

WorkflowSettings::WorkflowSettings(AppModel& model, const ViewEnv& view, PackSource pack, QWidget* parent)
    : QWidget(parent), model_(model), pack_(std::move(pack)) {
  setObjectName(QStringLiteral("WorkflowSettings"));
  // Calling an empty std::function throws, so the default has to be in place before the first
  // refresh().
  if (!pack_) pack_ = [] { return workflow::WorkflowPackContent::shared(); };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(10);

  auto* note = captionLabel(qtext(texts::note), QuvColors::secondary, view);
  note->setObjectName(QStringLiteral("note"));
  note->setFont(view.fonts.font(TextStyle::callout));
  note->setWordWrap(true);
  column->addWidget(note);

  switch_ = new QCheckBox(qtext(texts::verboseSwitch));
  switch_->setObjectName(QStringLiteral("verboseSwitch"));
  column->addWidget(switch_);

  report_ = new QPlainTextEdit;
  report_->setObjectName(QStringLiteral("report"));
  report_->setReadOnly(true);
  report_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  report_->setFont(view.fonts.fixed(TextStyle::callout));
  // As wide as the page: long lines wrap, and only the height scrolls.
  report_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  report_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A bar that is always there keeps the text width constant, so lines do not wrap anew when the
  // report grows past the view.
  report_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  column->addWidget(report_, 1);

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  reload_ = new QPushButton(qtext(ReloadingPage::reloadLabel));
  reload_->setObjectName(QStringLiteral("reload"));
  // Inside a dialog, an auto-default button could be pressed by Enter.
  reload_->setAutoDefault(false);
  row->addWidget(reload_);
  column->addLayout(row);

  // verbose_ is set first because refresh() reads it to build the report.
  connect(switch_, &QCheckBox::toggled, this, [this](bool on) {
    verbose_ = on;
    refresh();
  });
  connect(reload_, &QPushButton::clicked, this, &WorkflowSettings::refresh);
}

// The pack is tested before the selection because both remaining branches dereference it. Without
// a session the text still gives the pack's version under the hint.
void WorkflowSettings::refresh() {
  ++reads_;
  const workflow::WorkflowPackContent* pack = pack_();
  const std::optional<SessionMeta> selected = model_.selectedMeta();
  if (pack == nullptr) {
    text_ = std::string(texts::noPack);
  } else if (!selected) {
    text_ = std::string(texts::noSession) + "\n" + std::string(workflow::WorkflowSetupStatus::packLabel) +
            pack->version();
  } else {
    text_ = workflow::WorkflowSetupStatus::run(std::filesystem::path(selected->cwd), *pack, verbose_).text;
  }
  report_->setPlainText(QString::fromStdString(text_));
}

void WorkflowSettings::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The window coming back from the task bar is not the page being shown anew.
  if (!event->spontaneous()) refresh();
}

}  // namespace quv::app
