/*
 * Keeps one content widget and replaces it whole on each read: reload() deletes the old one, lets
 * the subclass populate a new one through fill() and adds it to the page's scrolled column.
 */
#include "app/settings/reloading_page.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/settings/settings_form.h"
#include "core/workspace/home_path.h"

namespace quv::app {

// Makes no first read, because fill() is pure virtual and the subclass is not yet constructed
// here; showEvent() makes it.
ReloadingPage::ReloadingPage(AppModel& model, const ViewEnv& view, QWidget* parent)
    : QWidget(parent), model_(model), view_(view) {
  column_ = scrolledColumn(this);
  connect(&model.publisher(), &Publisher::changed, this, [this](const Field& field) {
    if (field.is(SessionsField::selectedID)) reload();
  });
}

void ReloadingPage::reload() {
  ++reads_;
  // Deletes at once, so a widget inside the content must not call reload() directly from its own
  // signal. On the first read the pointer is null and nothing happens.
  delete content_;
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("pageContent"));
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  fill(column);
  column->addStretch(1);
  column_->addWidget(content_);
}

// The row's layout becomes responsible for the leading widgets and gives them the row as parent.
// They are deleted with the content, so each fill() has to create new ones.
QWidget* ReloadingPage::buttonRow(const std::vector<QWidget*>& leading) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(10, 4, 10, 4);
  for (QWidget* widget : leading) line->addWidget(widget, 0, Qt::AlignVCenter);
  line->addStretch(1);
  reloadButton_ = new QPushButton(qtext(reloadLabel));
  reloadButton_->setObjectName(QStringLiteral("reload"));
  // The read replaces the row that holds the button: it runs once the click is over.
  connect(reloadButton_, &QPushButton::clicked, this, [this] { QMetaObject::invokeMethod(this, &ReloadingPage::reload, Qt::QueuedConnection); });
  line->addWidget(reloadButton_, 0, Qt::AlignVCenter);
  return row;
}

std::optional<std::string> ReloadingPage::shownFolder() const {
  const std::optional<SessionMeta> selected = model_.selectedMeta();
  if (!selected) return std::nullopt;
  return home_path::abbreviated(selected->cwd, model_.env().home);
}

void ReloadingPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  reload();
}

}  // namespace quv::app
