/*
 * Shows editable setting rows and keeps them, the footer, the problem list and the file rows in
 * step with the app model. The constructor makes the lasting widgets once and watches the model's
 * publishers; a change to a relevant field runs refresh(), which fetches the settings for the
 * selected session's folder and pushes them into those widgets. Edits go the other way, through a
 * write callback into the model. File rows look at the disk themselves each time they are given a
 * path.
 */
#include "app/settings/layered_settings.h"

#include <QtCore/QUrl>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/controls/elided_label.h"
#include "app/controls/scheme_bindings.h"
#include "app/model/account/account_models.h"
#include "app/settings/layered_settings_texts.h"
#include "app/settings/setting_row_view.h"
#include "app/settings/settings_form.h"
#include "app/style/quv_colors.h"
#include "core/settings/setting_row.h"
#include "core/settings/settings_file_create.h"
#include "core/settings/settings_stack.h"
#include "core/workspace/home_path.h"

namespace quv::app {

namespace texts = layered_settings_texts;

SettingsFileRow::SettingsFileRow(const QString& title, bool creatable, AppModel& model, const ViewEnv& view,
                                 QWidget* parent)
    : QWidget(parent), model_(model), creatable_(creatable) {
  setObjectName(QStringLiteral("fileRow"));
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 2, 0, 2);
  auto* names = new QVBoxLayout;
  names->setSpacing(1);
  title_ = new QLabel(title);
  title_->setObjectName(QStringLiteral("title"));
  names->addWidget(title_);
  path_ = new ElidedLabel;
  path_->setObjectName(QStringLiteral("path"));
  path_->setFont(view.fonts.font(TextStyle::caption2));
  followTextColour(path_, *view.appearance, QuvColors::tertiary);
  names->addWidget(path_);
  line->addLayout(names, 1);
  status_ = new ToneLabel({}, QuvColors::secondary, *view.appearance);
  status_->setObjectName(QStringLiteral("status"));
  line->addWidget(status_);
  button_ = new QPushButton;
  button_->setObjectName(QStringLiteral("fileButton"));
  // Otherwise Enter could press this button when the row sits in a dialog.
  button_->setAutoDefault(false);
  connect(button_, &QPushButton::clicked, this, &SettingsFileRow::press);
  line->addWidget(button_);
}

QString SettingsFileRow::title() const { return title_->text(); }

QLabel* SettingsFileRow::path() const { return path_; }

void SettingsFileRow::setFile(const std::filesystem::path& file) {
  // A settings page refreshes every row after any change, mostly over the same files: the path is shown again
  // only when it changed (eliding lays the text out), the texts only when the file came or went.
  if (!shown_ || file.native() != file_.native()) {
    file_ = file;
    if (const QString shown = QString::fromStdString(home_path::abbreviated(file.string(), model_.env().home));
        shown != path_->fullText()) {
      path_->setFullText(shown);
    }
  }
  // The error_code overload does not throw; a path that cannot be examined counts as missing.
  std::error_code error;
  const bool present = std::filesystem::exists(file, error);
  if (shown_ && present == present_) return;
  shown_ = true;
  present_ = present;
  status_->setText(qtext(present_ ? texts::present : texts::missing));
  button_->setText(qtext(present_ ? texts::open : texts::create));
  // A missing file that may not be created leaves no action, so the button goes away and only the
  // status remains.
  button_->setVisible(present_ || creatable_);
}

// Acts on the presence last shown, not on a new look at the disk. A created file falls through to
// be opened at once, and the closing setFile() then turns the status and the button text over.
// When creation fails, setFile() runs alone, so a file that appeared meanwhile is offered for
// opening on the next press.
void SettingsFileRow::press() {
  if (!present_) {
    if (!creatable_) return;
    // A failure (a file or link that appeared at the path meanwhile) opens nothing.
    if (!settings_file_create::create(file_)) {
      setFile(file_);
      return;
    }
  }
  model_.env().opener->openUrl(QUrl::fromLocalFile(QString::fromStdString(file_.string())));
  setFile(file_);
}

LayeredSettings::LayeredSettings(std::vector<SettingItem> items, bool rowsOnly, AppModel& model, const ViewEnv& view,
                                 QWidget* parent)
    : QWidget(parent), model_(model), view_(view), items_(std::move(items)), rowsOnly_(rowsOnly) {
  setObjectName(QStringLiteral("layeredSettings"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);

  auto* rows = new QWidget;
  rows->setObjectName(QStringLiteral("rows"));
  auto* rowColumn = new QVBoxLayout(rows);
  rowColumn->setContentsMargins(0, 0, 0, 0);
  // Only hands the edit to the model. The page is not refreshed from here but when one of the
  // watched fields changes.
  const SettingRowView::Write write = [this](const SettingsKeyPath& key, const std::optional<JSONValue>& value) {
    model_.setSetting(key, value);
  };
  // Walks items_, since the parameter was moved from in the initialiser list. Each row starts with
  // an empty SettingRow, which the refresh() at the end of the constructor replaces.
  for (const SettingItem& item : items_) {
    auto* row = new SettingRowView(item, SettingRow{}, view, write);
    // emplace keeps the first row if two items share an id, while itemRows_ takes both; refresh()
    // therefore goes by index and not through this map.
    rows_.emplace(item.id(), row);
    itemRows_.push_back(row);
    rowColumn->addWidget(row);
  }
  if (rowsOnly_) {
    column->addWidget(rows);
  } else {
    buildPage(column, rows);
  }

  coalescer_.watch(model.publisher());
  // The account topic is reached through its interface, so its publisher can be watched only when
  // the object behind it is an AccountModels.
  if (auto* account = dynamic_cast<AccountModels*>(model.topics().account.get())) coalescer_.watch(account->publisher);
  // refresh() redoes everything, so one relevant field in the batch is enough and the rest need no
  // look.
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this](const std::vector<Field>& fields) {
    for (const Field& field : fields) {
      if (field.is(SessionsField::settingsRevision) || field.is(SessionsField::selectedID) ||
          field.is(SessionsField::sessions) || field.is(AccountField::models)) {
        refresh();
        return;
      }
    }
  });
  refresh();
}

void LayeredSettings::buildPage(QVBoxLayout* column, QWidget* rows) {
  auto* settings = new FormSection(qtext(texts::settingsHeader), *view_.appearance);
  settings->setObjectName(QStringLiteral("settingsSection"));
  settings->rows()->addWidget(rows);
  settings->setFooter({});
  // Found by object name: footer_ would be null if FormSection named the label differently, and
  // refresh() writes through it on a full page.
  footer_ = settings->findChild<QLabel*>(QStringLiteral("section.footer"));
  column->addWidget(settings);

  problems_ = new FormSection(qtext(texts::problemsHeader), *view_.appearance);
  problems_->setObjectName(QStringLiteral("problemsSection"));
  column->addWidget(problems_);

  auto* files = new FormSection(qtext(texts::filesHeader), *view_.appearance);
  files->setObjectName(QStringLiteral("filesSection"));
  // The user's file is the only one passed as creatable; the other three can be opened but not
  // made from here.
  userFile_ = new SettingsFileRow(qtext(texts::userFile), true, model_, view_);
  projectFile_ = new SettingsFileRow(qtext(texts::projectFile), false, model_, view_);
  localFile_ = new SettingsFileRow(qtext(texts::localFile), false, model_, view_);
  managedFile_ = new SettingsFileRow(qtext(texts::managedFile), false, model_, view_);
  for (auto* row : {userFile_, projectFile_, localFile_, managedFile_}) files->rows()->addWidget(row);
  column->addWidget(files);
  column->addStretch(1);
}

std::vector<std::string> LayeredSettings::modelIDs() const {
  std::vector<std::string> ids;
  for (const QuvModel& model : model_.topics().account->models()) ids.push_back(model.id);
  return ids;
}

// Safe to call repeatedly, as it updates widgets and makes new ones only for changed problems.
// Without a selected session the folder is nullopt, and the model is asked for settings without
// one.
void LayeredSettings::refresh() {
  (void)*model_.state().settingsRevision;
  const std::optional<SessionMeta> selected = model_.selectedMeta();
  const std::optional<std::string> folder = selected ? std::optional(selected->cwd) : std::nullopt;
  const auto settings = model_.settings(folder);
  const std::vector<std::string> ids = modelIDs();
  // items_[i] belongs to itemRows_[i]; the two vectors must keep the same length and order.
  for (std::size_t i = 0; i < items_.size(); ++i) itemRows_[i]->setRow(SettingRow::derive(items_[i], *settings, ids));
  // The widgets used below exist only after buildPage(), so a rows-only page has to stop here.
  if (rowsOnly_) return;

  footer_->setText(folder ? qtext(texts::folderFooterLead) +
                                QString::fromStdString(home_path::abbreviated(*folder, model_.env().home)) +
                                qtext(texts::folderFooterTail)
                          : qtext(texts::noSessionFooter));
  showProblems(settings->problems);
  userFile_->setFile(model_.state().settingsFile->url());
  // Both files are found relative to the session's folder. Without one the rows are hidden and
  // keep their last path, which is replaced when a folder is back.
  projectFile_->setVisible(folder.has_value());
  localFile_->setVisible(folder.has_value());
  if (folder) {
    projectFile_->setFile(std::filesystem::path(*folder) / SettingsStack::projectFileName);
    localFile_->setFile(std::filesystem::path(*folder) / SettingsStack::localFileName);
  }
  managedFile_->setFile(model_.env().paths.managedSettings);
}

// Visibility is set before the comparison because the first call may bring an empty list, equal to
// the initial shownProblems_; returning earlier would leave an empty section on show. An unchanged
// list keeps its labels, and with them any text the user has selected.
void LayeredSettings::showProblems(const std::vector<std::string>& problems) {
  problems_->setVisible(!problems.empty());
  if (problems == shownProblems_) return;
  shownProblems_ = problems;
  QLayoutItem* item = nullptr;
  // takeAt() hands over the layout item but not its widget, which stays a child of the section, so
  // both are deleted.
  while ((item = problems_->rows()->takeAt(0))) {
    delete item->widget();
    delete item;
  }
  for (const std::string& problem : problems) {
    auto* line = new WarningLine(QString::fromStdString(problem), view_);
    line->setObjectName(QStringLiteral("problem"));
    line->label()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problems_->rows()->addWidget(line);
  }
}

// Reads the labels themselves rather than shownProblems_. A rows-only page has no problems section
// and gives an empty list.
std::vector<std::string> LayeredSettings::problemTexts() const {
  std::vector<std::string> texts;
  for (auto* line : problems_ ? problems_->findChildren<WarningLine*>() : QList<WarningLine*>()) {
    texts.push_back(line->text().toStdString());
  }
  return texts;
}

SettingRowView* LayeredSettings::row(const std::string& id) const {
  const auto found = rows_.find(id);
  return found == rows_.end() ? nullptr : found->second;
}

}  // namespace quv::app
