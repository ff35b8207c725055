/*
 * Shows the subagent definitions the workspace finds for the current folder and offers buttons
 * that open the folders they come from. fill() does the reading: it stores the result in loaded_,
 * builds one row() per definition, and renews the widget pointers that the accessors return. The
 * buttons lead to open(), which creates the folder if needed and passes it to the desktop's opener
 * without reading the list again.
 */
#include "app/settings/agents_settings.h"

#include <QtCore/QUrl>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <system_error>

#include "app/settings/agents_page_texts.h"
#include "app/settings/service_page_kit.h"
#include "app/settings/settings_form.h"
#include "core/settings/quv_strings.h"
#include "core/settings/trust_memo.h"
#include "core/workspace/home_path.h"
#include "engine/base/files.h"

namespace quv::app {

namespace texts = agents_page_texts;

namespace {

// Gives "Read, Grep" for two names and an empty string for none; row() handles the empty case
// itself with a text of its own.
QString joined(const std::vector<std::string>& names) {
  QStringList list;
  for (const std::string& name : names) list << QString::fromStdString(name);
  return list.join(QStringLiteral(", "));
}

}  // namespace

AgentsSettings::AgentsSettings(AppModel& model, const ViewEnv& view, QWidget* parent)
    : ReloadingPage(model, view, parent) {
  setObjectName(QStringLiteral("AgentsSettings"));
}

void AgentsSettings::open(const std::filesystem::path& folder) {
  // The paths are compared as written, without resolving links, so the private mode applies when
  // the caller passes userAgents() itself.
  if (folder == model_.state().workspace->userAgents()) {
    (void)files::ensureFolder(folder, 0700);
  } else {
    // The error_code overload reports a failure instead of throwing, and the opener is asked even
    // if the folder could not be made.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
  }
  // Without an opener in the environment the folder is still created, but nothing is shown.
  if (Opener* opener = model_.env().opener.get()) {
    (void)opener->openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
  }
}

// Finds the rows by the "agent:" prefix that row() puts in their object names, so the two must
// stay in step. The search is recursive, but the labels inside a row have names without the
// prefix. Before the first fill() the result is empty.
std::vector<QWidget*> AgentsSettings::rows() const {
  std::vector<QWidget*> out;
  if (section_ == nullptr) return out;
  for (QWidget* child : section_->findChildren<QWidget*>()) {
    if (child->objectName().startsWith(QStringLiteral("agent:"))) out.push_back(child);
  }
  return out;
}

void AgentsSettings::fill(QVBoxLayout* column) {
  const Workspace& workspace = *model_.state().workspace;
  const std::optional<std::string> cwd = service_page::folder(model_);
  // With no folder the workspace gets an empty path. The trust check goes along with the request,
  // so the workspace has it while reading.
  loaded_ = workspace.agents(cwd.value_or(std::string()), model_.state().trust->check());

  const std::optional<std::string> folder = shownFolder();
  section_ = new FormSection(folder ? qtext(texts::headerLead) + QString::fromStdString(*folder)
                                    : qtext(texts::headerNoSession),
                             *view_.appearance);
  section_->setObjectName(QStringLiteral("agentsSection"));
  // Cleared before the branches below, so a part this read does not show gives null and not the
  // widget of an earlier read.
  problemLabel_ = nullptr;
  emptyLabel_ = nullptr;
  // A problem takes precedence over the "none" line, so the page does not claim there are no
  // definitions when they could not be used. Definitions that did load are still listed under the
  // problem.
  if (loaded_.problem) {
    problemLabel_ = new WarningLine(QString::fromStdString(*loaded_.problem), view_, nullptr,
                                    "exclamationmark.triangle", &QuvColors::warning, TextStyle::body);
    problemLabel_->setObjectName(QStringLiteral("problem"));
    problemLabel_->label()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    section_->rows()->addWidget(problemLabel_);
  } else if (loaded_.definitions.empty()) {
    auto* empty = new ToneLabel(qtext(texts::none), QuvColors::secondary, *view_.appearance);
    empty->setObjectName(QStringLiteral("none"));
    emptyLabel_ = empty;
    section_->rows()->addWidget(empty);
  }
  for (const goals::SubagentDefinition& definition : loaded_.definitions) section_->rows()->addWidget(row(definition));
  section_->setFooter(qtext(texts::footer));
  column->addWidget(section_);

  auto* buttons = new FormSection({}, *view_.appearance);
  openUser_ = new QPushButton(qtext(texts::openUser));
  openUser_->setObjectName(QStringLiteral("openUser"));
  // The user's folder is looked up at the click, whereas the session button below keeps the folder
  // this fill() was built for.
  connect(openUser_, &QPushButton::clicked, this, [this] { open(model_.state().workspace->userAgents()); });
  std::vector<QWidget*> leading{openUser_};
  // Stays null when there is no session folder, and the button is then left out of the row.
  openSession_ = nullptr;
  if (cwd) {
    openSession_ = new QPushButton(qtext(texts::openSession));
    openSession_->setObjectName(QStringLiteral("openSession"));
    connect(openSession_, &QPushButton::clicked, this,
            [this, dir = goals::subagents::projectDir(*cwd)] { open(dir); });
    leading.push_back(openSession_);
  }
  buttons->rows()->addWidget(buttonRow(leading));
  column->addWidget(buttons);
}

// The row is made without a parent; adding it to the section's layout in fill() gives it one,
// which then owns it.
QWidget* AgentsSettings::row(const goals::SubagentDefinition& definition) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("agent:") + QString::fromStdString(definition.name));
  auto* stack = new QVBoxLayout(row);
  stack->setContentsMargins(0, 2, 0, 2);
  stack->setSpacing(2);

  auto* head = new QWidget;
  auto* line = new QHBoxLayout(head);
  line->setContentsMargins(0, 0, 0, 0);
  auto* name = new QLabel(QString::fromStdString(definition.name));
  name->setObjectName(QStringLiteral("name"));
  // QLabel would otherwise guess the format, and a name such as "<b>x</b>" would be drawn as
  // markup instead of as written.
  name->setTextFormat(Qt::PlainText);
  name->setFont(view_.fonts.font(TextStyle::body, QFont::DemiBold));
  line->addWidget(name, 0, Qt::AlignVCenter);
  // The built-in definition's description is written for the model; the user reads it in the user's words.
  const bool builtin = definition.file.empty() && definition.name == goals::subagents::builtinName;
  // Both the empty file and the built-in name are required, so a definition file that reuses the
  // name shows its own description.
  auto* description = new ToneLabel(
      QString::fromStdString(builtin ? QuvStrings::t(texts::builtinDescriptionKey) : definition.description),
      QuvColors::secondary, *view_.appearance);
  description->setObjectName(QStringLiteral("description"));
  description->setTextFormat(Qt::PlainText);
  description->setWordWrap(true);
  // Limits the wrapped text to two lines of its font: with a line spacing of 16 pixels the label
  // is at most 32 high, and longer descriptions are cut off.
  description->setMaximumHeight(QFontMetrics(description->font()).lineSpacing() * 2);
  line->addWidget(description, 1, Qt::AlignVCenter);
  stack->addWidget(head);

  // An empty tool list means no restriction, so it is shown as all the default tools and not as a
  // blank.
  auto* tools = captionLabel(qtext(texts::toolsLead) + (definition.tools.empty() ? qtext(texts::everyTool)
                                                                                 : joined(definition.tools)),
                             QuvColors::secondary, view_);
  tools->setObjectName(QStringLiteral("tools"));
  stack->addWidget(tools);

  auto* file = captionLabel(definition.file.empty()
                                ? qtext(texts::builtin)
                                : QString::fromStdString(home_path::abbreviated(definition.file, model_.env().home)),
                            QuvColors::tertiary, view_, true);
  file->setObjectName(QStringLiteral("file"));
  // Replaces the font captionLabel() gave the label, so it has to come after that call.
  file->setFont(view_.fonts.fixed(TextStyle::caption));
  stack->addWidget(file);
  return row;
}

}  // namespace quv::app
