/*
 * Builds a settings page once, in the constructor, and then repaints it from the state the app
 * model publishes. Publisher changes pass through coalescer_, whose batches reach refresh() when
 * at least one field in them is watched(); a colour scheme change calls refresh() directly. The
 * line sections are emptied and refilled on each pass, while server tables get a whole new vector
 * of rows and project sections are kept per folder in projects_. Removal runs askRemove(), then
 * the question's finished signal, then confirmRemove(), with removing_ carrying the name between
 * them.
 */
#include "app/settings/mcp_settings.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "app/controls/elided_label.h"
#include "app/model/account/account_models.h"
#include "app/model/dispatch/dispatch_model.h"
#include "app/model/mcp/mcp_model.h"
#include "app/settings/add_mcp_server.h"
#include "app/settings/mcp_page_texts.h"
#include "app/style/quv_colors.h"
#include "core/settings/mcp_status_text.h"
#include "core/status/dispatch_status.h"
#include "core/status/dispatch_text.h"

namespace quv::app {

namespace texts = mcp_page_texts;

namespace {

// Empties a section so a refresh can refill it. A taken item belongs to the caller, and deleting
// it does not delete its widget, so both are disposed of here. The widget is hidden at once
// because deleteLater() waits for the event loop and the old line would otherwise show beside its
// replacement. A nested layout would lose only itself, not its widgets, so these rows should hold
// widgets directly.
void clear(QVBoxLayout* rows) {
  while (QLayoutItem* item = rows->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
}

// Decides which published fields cost a repaint. Any MCP field counts, but of the dispatch and
// account topics only the ones refresh() draws from; a newly displayed field of those topics must
// be added here or the page goes stale.
bool watched(const Field& field) {
  if (field.topic == typeid(MCPField)) return true;
  return field.is(DispatchField::dispatchSession) || field.is(DispatchField::dispatchLink) ||
         field.is(DispatchField::dispatchUnread) || field.is(DispatchField::dispatchProblem) ||
         field.is(AccountField::account);
}

}  // namespace

// Compares whole configs, not names: a server that shares its name with a user entry but differs
// in another field comes out as builtIn. The managed test runs first, so a server in both lists is
// managed. A managed list that is present but empty matches nothing and falls through to the user
// test.
MCPRowKind MCPSettings::kindOf(const MCPServerConfig& server, const std::vector<MCPServerConfig>& user,
                               const std::optional<std::vector<MCPServerConfig>>& managed) {
  if (managed && std::ranges::find(*managed, server) != managed->end()) return MCPRowKind::managed;
  if (std::ranges::find(user, server) == user.end()) return MCPRowKind::builtIn;
  return MCPRowKind::user;
}

// With home "/home/u/" the base becomes "/home/u", so "/home/u/src" gives "~/src", while
// "/home/user2" stays whole because the character after the base is "s" and not "/".
std::string MCPSettings::shortPath(const std::string& folder, const std::string& home) {
  std::string base = home;
  while (base.size() > 1 && base.ends_with('/')) base.pop_back();
  // An empty home or the root would turn every absolute path into a "~" path, so neither shortens
  // anything.
  if (base.empty() || base == "/") return folder;
  if (folder == base) return "~";
  // The equal case has returned already, so a folder that starts with base is longer than it and
  // the index is in range.
  if (folder.starts_with(base) && folder[base.size()] == '/') return "~" + folder.substr(base.size());
  return folder;
}

// Creates the widgets in page order, subscribes to the model, then fills everything with a first
// refresh(). dispatchTopic_ is null when the topic is not a DispatchModel, so each use of it has
// to be guarded.
MCPSettings::MCPSettings(AppModel& model, const ViewEnv& view, QWidget* parent)
    : QWidget(parent),
      model_(model),
      view_(view),
      mcp_(AddMCPServer::topicOf(model)),
      dispatchTopic_(dynamic_cast<DispatchModel*>(model.topics().dispatch.get())) {
  setObjectName(QStringLiteral("mcpSettings"));
  // Must come before the first section() or addLayout() call, since they append to column_.
  column_ = scrolledColumn(this);

  // 1 and 2.
  problem_ = section({}, "mcpProblem");
  managed_ = section({}, "mcpManaged");

  // 3. The app's servers.
  app_ = section({}, "mcpApp");
  // This line lives as long as the page and is only shown or hidden by refreshApp(). The empty
  // lines of the project sections are instead rebuilt on each refresh.
  appEmpty_ = caption(qtext(texts::noServers), QuvColors::secondary);
  appEmpty_->setObjectName(QStringLiteral("empty"));
  appEmpty_->setFont(view.fonts.font(TextStyle::body));
  app_->rows()->addWidget(appEmpty_);
  const MCPRowActions actions{
      .remove = [this](const std::string& name) { askRemove(name); },
      .signIn = [this](const MCPServerConfig& server) { mcp_.startClientLogin(server); },
  };
  appRows_ = new MCPServerRows(view, actions);
  app_->rows()->addWidget(appRows_);
  app_->setFooter(qtext(texts::appFooter));

  // 4. One section per project folder, made as folders come.
  projectsColumn_ = new QVBoxLayout;
  projectsColumn_->setContentsMargins(0, 0, 0, 0);
  column_->addLayout(projectsColumn_);

  // 5 and 6.
  dispatch_ = section(texts::dispatchHeader, "mcpDispatch");
  warnings_ = section(texts::missingTools, "mcpWarnings");

  // 7. The actions.
  auto* actionsRow = new QHBoxLayout;
  add_ = new QPushButton(qtext(texts::addServer));
  add_->setObjectName(QStringLiteral("addServer"));
  reload_ = new QPushButton(qtext(texts::reload));
  reload_->setObjectName(QStringLiteral("reload"));
  openFile_ = new QPushButton(qtext(texts::openFile));
  openFile_->setObjectName(QStringLiteral("openSettingsFile"));
  // An auto-default button in a dialog answers Return when focused; these act on a click or their
  // own key press only.
  for (QPushButton* button : {add_, reload_, openFile_}) button->setAutoDefault(false);
  actionsRow->addWidget(add_);
  actionsRow->addWidget(reload_);
  actionsRow->addStretch(1);
  actionsRow->addWidget(openFile_);
  column_->addLayout(actionsRow);
  failureLabel_ = caption({}, QuvColors::danger, true);
  failureLabel_->setObjectName(QStringLiteral("failure"));
  column_->addWidget(failureLabel_);
  column_->addStretch(1);

  connect(add_, &QPushButton::clicked, this, &MCPSettings::openAdd);
  connect(reload_, &QPushButton::clicked, this, [this] { mcp_.reloadMCP(); });
  connect(openFile_, &QPushButton::clicked, this, [this] { mcp_.openSettingsFile(); });

  coalescer_.watch(mcp_.publisher);
  if (dispatchTopic_) coalescer_.watch(dispatchTopic_->publisher);
  if (auto* account = dynamic_cast<AccountModels*>(model.topics().account.get())) coalescer_.watch(account->publisher);
  // One batch leads to at most one refresh(), however many watched fields it names.
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this](const std::vector<Field>& fields) {
    if (std::ranges::any_of(fields, watched)) refresh();
  });
  // Colours resolved by hand, such as the project headers' palette, are fixed values and need a
  // new pass when the scheme changes.
  connect(view.appearance.get(), &Appearance::schemeChanged, this, [this] { refresh(); });
  // Comes last because refresh() touches every section, button and label made above.
  refresh();
}

// Appends below whatever column_ already holds, so the order of calls is the order on the page.
// The name becomes the widget's object name.
FormSection* MCPSettings::section(std::string_view header, const char* name) {
  auto* made = new FormSection(qtext(header), *view_.appearance);
  made->setObjectName(QString::fromLatin1(name));
  column_->addWidget(made);
  return made;
}

ToneLabel* MCPSettings::caption(const QString& text, const ColorPair& tone, bool selectable) const {
  return captionLabel(text, tone, view_, selectable);
}

// The caller has to add the line to a layout; the callers here use row layouts that clear()
// empties on the next refresh.
QWidget* MCPSettings::problemLine(const std::string& text) const {
  auto* line = new WarningLine(QString::fromStdString(text), view_, nullptr, "exclamationmark.triangle",
                               &QuvColors::danger);
  line->setObjectName(QStringLiteral("problem"));
  line->label()->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return line;
}

// Redraws the whole page from current model values, without looking at which field changed. The
// account is asked once, so the app rows and the dispatch hint agree on whether the user is signed
// in.
void MCPSettings::refresh() {
  const bool signedIn = model_.topics().account->hasAccount();
  refreshTop();
  refreshApp(signedIn);
  refreshProjects();
  refreshDispatch(signedIn);
  refreshWarnings();
  // The presence of a managed list disables adding, even if that list is empty; openAdd() applies
  // the same test.
  add_->setEnabled(!mcp_.managedMCPServers->has_value());
  // The text stays through later refreshes until a confirmed removal succeeds or fails with
  // another text.
  failureLabel_->setText(failure_ ? QString::fromStdString(*failure_) : QString());
  failureLabel_->setVisible(failure_.has_value());
}

// Both sections are emptied first and then filled only if there is something to say. A section
// without content is hidden as a whole.
void MCPSettings::refreshTop() {
  clear(problem_->rows());
  const std::optional<std::string>& problem = *mcp_.listProblem;
  problem_->setVisible(problem.has_value());
  if (problem) {
    problem_->rows()->addWidget(problemLine(*problem));
    problem_->rows()->addWidget(caption(qtext(texts::fixFileAndReload), QuvColors::secondary));
  }
  clear(managed_->rows());
  managed_->setVisible(mcp_.managedMCPServers->has_value());
  if (mcp_.managedMCPServers->has_value()) {
    auto* note = new WarningLine(qtext(mcp_status_text::managedNote), view_, nullptr, "building.2", nullptr,
                                 TextStyle::callout);
    note->setObjectName(QStringLiteral("managedNote"));
    managed_->rows()->addWidget(note);
  }
}

// Joins the effective servers with the published statuses by name and hands the result over as one
// vector. The order of the servers is kept.
void MCPSettings::refreshApp(bool signedIn) {
  const auto& servers = *mcp_.effectiveServers;
  const auto& statuses = *mcp_.mcpStatuses;
  std::vector<MCPRow> rows;
  for (const MCPServerConfig& server : servers) {
    MCPRow row{.config = server,
               .kind = kindOf(server, *mcp_.userMCPServers, *mcp_.managedMCPServers),
               .signedIn = signedIn};
    // The first status with the server's name wins. A server without one still gets a row, with
    // its status left at the default.
    const auto status = std::ranges::find(statuses, server.name, &MCPServerStatus::name);
    if (status != statuses.end()) row.status = *status;
    rows.push_back(std::move(row));
  }
  appEmpty_->setVisible(servers.empty());
  appRows_->setRows(rows);
}

// Builds the frame of one folder's section; refreshProjects() fills it. The folder is the key in
// projects_, so the header text is set once here and only its colour is updated later.
MCPSettings::ProjectSection MCPSettings::makeProject(const std::string& folder) {
  ProjectSection made;
  made.section = new FormSection({}, *view_.appearance);
  made.section->setObjectName(QStringLiteral("mcpProject"));
  made.header = new ElidedLabel(qtext(texts::projectHeader) +
                                QString::fromStdString(shortPath(folder, model_.env().home)));
  made.header->setObjectName(QStringLiteral("section.header"));
  made.header->setTextFormat(Qt::PlainText);
  made.header->setFont(view_.fonts.font(TextStyle::subheadline, QFont::DemiBold));
  // The section was made with an empty header, and this eliding label takes the top position so
  // that a long path can be shortened to fit. The unchecked cast relies on FormSection's outer
  // layout being a QVBoxLayout.
  static_cast<QVBoxLayout*>(made.section->layout())->insertWidget(0, made.header);
  // A layout of its own above the rows lets a refresh clear the problem or empty line without
  // touching the server table beneath it.
  made.problem = new QVBoxLayout;
  made.problem->setContentsMargins(0, 0, 0, 0);
  made.section->rows()->addLayout(made.problem);
  // No callbacks are passed: project rows get neither the remove nor the sign-in action that the
  // app rows have.
  made.rows = new MCPServerRows(view_, MCPRowActions{});
  made.section->rows()->addWidget(made.rows);
  made.section->setFooter(qtext(mcp_status_text::projectNote));
  return made;
}

// Works in two passes: first sections whose folder has left the published state are dropped, then
// each remaining or new folder is updated and put in its place. Existing sections are reused
// rather than rebuilt.
void MCPSettings::refreshProjects() {
  const ProjectMCPStates& states = *mcp_.projectMCPState;
  for (auto it = projects_.begin(); it != projects_.end();) {
    if (states.contains(it->first)) {
      ++it;
      continue;
    }
    // Hidden right away, since the deletion itself waits for the event loop while the map entry
    // goes now.
    it->second.section->hide();
    it->second.section->deleteLater();
    it = projects_.erase(it);
  }
  int index = 0;
  // The map's order is the byte order of the paths.
  for (const auto& [folder, state] : states) {
    auto found = projects_.find(folder);
    // Looked up before inserting so that makeProject() builds widgets only for a folder that has
    // no section yet.
    if (found == projects_.end()) found = projects_.emplace(folder, makeProject(folder)).first;
    ProjectSection& project = found->second;
    QPalette palette = project.header->palette();
    palette.setColor(QPalette::WindowText, view_.appearance->resolve(QuvColors::secondary));
    project.header->setPalette(palette);
    clear(project.problem);
    // A problem takes precedence over the empty line. The rows below are set in either case, so
    // servers published along with a problem still show.
    if (state.problem) {
      project.problem->addWidget(problemLine(*state.problem));
    } else if (state.servers.empty()) {
      auto* empty = caption(qtext(texts::noServers), QuvColors::secondary);
      empty->setObjectName(QStringLiteral("empty"));
      empty->setFont(view_.fonts.font(TextStyle::body));
      project.problem->addWidget(empty);
    }
    std::vector<MCPRow> rows;
    for (const MCPServerConfig& server : state.servers) {
      MCPRow row{.config = server, .kind = MCPRowKind::project};
      const auto status = std::ranges::find(state.statuses, server.name, &MCPServerStatus::name);
      if (status != state.statuses.end()) row.status = *status;
      rows.push_back(std::move(row));
    }
    project.rows->setRows(rows);
    // Taking each section out and putting it back at the running index keeps the layout in map
    // order. With "/a" and "/c" shown, a new "/b" goes in at 1 and "/c" is set again at 2.
    // Sections still waiting for deletion are pushed behind the live ones. Removing a section that
    // is not yet in the layout does nothing.
    projectsColumn_->removeWidget(project.section);
    projectsColumn_->insertWidget(index++, project.section);
  }
}

// The section shows when an effective server has its dispatch flag set or when there is a problem
// to report. A session alone does not bring it up.
void MCPSettings::refreshDispatch(bool signedIn) {
  const std::optional<std::string> problem = dispatchTopic_ ? *dispatchTopic_->dispatchProblem : std::nullopt;
  const bool configured = std::ranges::any_of(*mcp_.effectiveServers, &MCPServerConfig::dispatch);
  clear(dispatch_->rows());
  dispatch_->setVisible(configured || problem);
  if (!configured && !problem) return;
  if (problem) dispatch_->rows()->addWidget(problemLine(*problem));
  const std::optional<DispatchSession> session =
      dispatchTopic_ ? *dispatchTopic_->dispatchSession : std::optional<DispatchSession>();
  if (session) {
    auto* line = caption(qtext(texts::reportedSession) + QString::fromStdString(dispatch_text::address(session)),
                         QuvColors::ink);
    line->setObjectName(QStringLiteral("reportedSession"));
    dispatch_->rows()->addWidget(line);
    // dispatchTopic_ can be dereferenced without a test here: a session is only present when the
    // topic gave one.
    const DispatchStatus status(*session, *dispatchTopic_->dispatchLink, *dispatchTopic_->dispatchUnread);
    auto* state = caption(QString::fromStdString(status.text), QuvColors::secondary);
    state->setObjectName(QStringLiteral("dispatchStatus"));
    dispatch_->rows()->addWidget(state);
  } else {
    auto* hint = caption(qtext(signedIn ? texts::openASession : texts::signInToReport), QuvColors::secondary);
    hint->setObjectName(QStringLiteral("dispatchHint"));
    dispatch_->rows()->addWidget(hint);
  }
  auto* explained = caption(qtext(texts::dispatchExplained), QuvColors::secondary);
  explained->setObjectName(QStringLiteral("dispatchExplained"));
  dispatch_->rows()->addWidget(explained);
}

// Rebuilds one selectable line per warning and hides the section, header included, when there are
// none.
void MCPSettings::refreshWarnings() {
  const auto& warnings = *mcp_.mcpWarnings;
  clear(warnings_->rows());
  warnings_->setVisible(!warnings.empty());
  for (const std::string& warning : warnings) {
    auto* line = caption(QString::fromStdString(warning), QuvColors::ink, true);
    line->setObjectName(QStringLiteral("warning"));
    warnings_->rows()->addWidget(line);
  }
}

// Reads the order from the layout, not from the map, so it reports what is on screen. The pairs
// sort by layout index first.
std::vector<std::string> MCPSettings::projectFolders() const {
  std::vector<std::pair<int, std::string>> placed;
  for (const auto& [folder, project] : projects_) placed.emplace_back(projectsColumn_->indexOf(project.section), folder);
  std::ranges::sort(placed);
  std::vector<std::string> out;
  for (auto& [index, folder] : placed) out.push_back(std::move(folder));
  return out;
}

// Gives null for a folder without a section. A returned pointer is good only until a refresh finds
// the folder gone, as the section is then scheduled for deletion.
FormSection* MCPSettings::projectSection(const std::string& folder) const {
  const auto found = projects_.find(folder);
  return found == projects_.end() ? nullptr : found->second.section;
}

MCPServerRows* MCPSettings::projectRows(const std::string& folder) const {
  const auto found = projects_.find(folder);
  return found == projects_.end() ? nullptr : found->second.rows;
}

// Does nothing while a sheet is open or a managed list is present. The managed test is repeated
// here because this method can be called without going through the disabled button.
void MCPSettings::openAdd() {
  if (sheet_ || mcp_.managedMCPServers->has_value()) return;
  sheet_ = new AddMCPServer(model_, view_, this);
  connect(sheet_, &QDialog::finished, this, [this, sheet = sheet_.data()] {
    // Cleared by hand so that adding() turns false now and not when the deferred deletion runs.
    // The comparison keeps a late signal from an earlier sheet from clearing a newer one.
    if (sheet_ == sheet) sheet_ = nullptr;
    sheet->deleteLater();
  });
  sheet_->open();
}

// A second request while a question is open is dropped, so removing_ keeps matching the name in
// the visible text. The question opens without blocking, and its answer arrives through the
// finished signal.
void MCPSettings::askRemove(const std::string& name) {
  if (question_) return;
  removing_ = name;
  question_ = new QMessageBox(this);
  question_->setObjectName(QStringLiteral("removeQuestion"));
  question_->setWindowModality(Qt::WindowModal);
  question_->setIcon(QMessageBox::Warning);
  // The server name is part of the text, and plain format keeps any markup in it from being
  // rendered.
  question_->setTextFormat(Qt::PlainText);
  question_->setText(QString::fromStdString(name) + qtext(texts::removeQuestion));
  QPushButton* remove = question_->addButton(qtext(texts::remove), QMessageBox::DestructiveRole);
  remove->setObjectName(QStringLiteral("remove"));
  // Escape and every other way out cancel; only the button removes.
  QPushButton* cancel = question_->addButton(qtext(texts::cancel), QMessageBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancel"));
  question_->setDefaultButton(cancel);
  question_->setEscapeButton(cancel);
  connect(question_, &QMessageBox::finished, this, [this, question = question_.data(), remove] {
    // The finished code does not identify custom buttons dependably, so the clicked button itself
    // is compared. Closing the box in another way counts as cancelling.
    const bool confirmed = question->clickedButton() == remove;
    question->deleteLater();
    if (question_ == question) question_ = nullptr;
    if (confirmed) {
      confirmRemove();
    } else {
      // confirmRemove() drops the name itself; on this path nobody else would.
      removing_.reset();
    }
  });
  question_->open();
}

// Removes the pending server and records the outcome in failure_. The name is dropped on failure
// too, so another try starts again from askRemove(). Without a pending name this is only a
// refresh.
void MCPSettings::confirmRemove() {
  if (removing_) {
    if (auto removed = mcp_.removeMCPServer(*removing_); removed) {
      failure_.reset();
    } else {
      failure_ = std::string(texts::saveFailed) + removed.error().describe();
    }
  }
  removing_.reset();
  // failure_ is the page's own state and no publisher announces it, so the label would not change
  // without this call.
  refresh();
}

}  // namespace quv::app
