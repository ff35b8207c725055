/*
 * Builds the settings sections of the Claude and Ollama command-line wrappers from the state at
 * the moment of the call. Both follow one path: the switch, a busy line while a check runs, the
 * problem if there is one, and, once the wrapper is on and its program found, the path, the models
 * and a reload button. Nothing here updates a section later, so new state shows only in a newly
 * built one. The handlers keep references to the models, which must outlive the section.
 */
#include "app/settings/wrapper_sections.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/panes/terminal_store.h"
#include "app/platform/view_env.h"
#include "app/settings/models_page_texts.h"
#include "app/style/quv_colors.h"
#include "core/settings/claude_wrapper_setup.h"
#include "core/settings/ollama_wrapper_setup.h"
#include "core/settings/quv_strings.h"
#include "engine/agentcli/claude_launch.h"

namespace quv::app {
namespace {

namespace texts = models_page_texts;

// Reads the user's own file, not the merged settings of a folder. A failed load counts as an empty
// object, so the switches are then judged as if nothing had been set.
JSONObject userSettings(AppModel& model) { return model.state().settingsFile->load().value_or(JSONObject{}); }

// The switch with its title and its caption below.
QCheckBox* addSwitch(FormSection* section, const ViewEnv& view, const std::string& title, const std::string& help,
                     bool on, bool busy) {
  auto* box = new QWidget;
  auto* stack = new QVBoxLayout(box);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(2);
  auto* toggle = new QCheckBox(QString::fromStdString(title));
  toggle->setObjectName(QStringLiteral("switch"));
  // The caller connects toggled only after this function returns, so setting the initial state
  // does not run its handler.
  toggle->setChecked(on);
  // Locked while a check is running, so the setting cannot be flipped again before that check
  // ends.
  toggle->setEnabled(!busy);
  stack->addWidget(toggle);
  auto* caption = new ToneLabel(QString::fromStdString(help), QuvColors::secondary, *view.appearance);
  caption->setObjectName(QStringLiteral("switchHelp"));
  caption->setFont(view.fonts.font(TextStyle::caption));
  caption->setWordWrap(true);
  stack->addWidget(caption);
  section->rows()->addWidget(box);
  return toggle;
}

void addBusy(FormSection* section, const ViewEnv& view, const std::string& text) {
  auto* line = new QWidget;
  line->setObjectName(QStringLiteral("busy"));
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 1, 0, 1);
  auto* spinner = new QProgressBar;
  spinner->setRange(0, 0);  // a busy indicator
  spinner->setTextVisible(false);
  spinner->setFixedSize(48, 8);
  layout->addWidget(spinner);
  auto* caption = new QLabel(QString::fromStdString(text));
  caption->setObjectName(QStringLiteral("busyText"));
  caption->setFont(view.fonts.font(TextStyle::caption));
  layout->addWidget(caption, 1);
  section->rows()->addWidget(line);
}

// The given name goes on the line, while the text inside is called "value" in each of them;
// finding one value means finding its line first. The name is read as Latin-1.
void addValue(FormSection* section, const ViewEnv& view, std::string_view label, const std::string& value,
              const char* name) {
  auto* line = new QWidget;
  line->setObjectName(QString::fromLatin1(name));
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 1, 0, 1);
  auto* title = new QLabel(qtext(label));
  title->setFont(view.fonts.font(TextStyle::caption));
  layout->addWidget(title);
  layout->addStretch(1);
  auto* text = new ToneLabel(QString::fromStdString(value), QuvColors::secondary, *view.appearance);
  text->setObjectName(QStringLiteral("value"));
  text->setFont(view.fonts.font(TextStyle::caption));
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(text);
  section->rows()->addWidget(line);
}

// The catalogue's entries of a wrapper: a CLI path and the wrapper's protocol, in the catalogue's order.
std::vector<QuvModel> wrapperRows(const std::vector<QuvModel>& catalogue, std::string_view protocol) {
  std::vector<QuvModel> rows;
  for (const QuvModel& entry : catalogue) {
    // Both optionals are tested before the protocol is dereferenced. An entry with the right
    // protocol but no CLI path is left out.
    if (entry.cliPath && entry.endpoint.protocolName && *entry.endpoint.protocolName == protocol) rows.push_back(entry);
  }
  return rows;
}

// The rows share one object name, so the modelID property is what tells them apart.
void addModelRow(FormSection* section, const ViewEnv& view, const QuvModel& entry, bool withCaption) {
  auto* line = new QWidget;
  line->setObjectName(QStringLiteral("wrapperModel"));
  line->setProperty("modelID", QString::fromStdString(entry.id));
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 1, 0, 1);
  auto* id = new QLabel(QString::fromStdString(entry.id));
  id->setObjectName(QStringLiteral("id"));
  id->setFont(view.fonts.fixed(TextStyle::callout));
  layout->addWidget(id);
  layout->addStretch(1);
  if (withCaption) {
    std::string caption;
    // Missing parts are skipped and the joiner goes only between two present ones: a label alone
    // stands without it, and with neither the caption is an empty string.
    for (const auto& part : {entry.label, entry.note}) {
      if (!part) continue;
      caption += (caption.empty() ? "" : std::string(texts::detailsJoin)) + *part;
    }
    auto* text = new ToneLabel(QString::fromStdString(caption), QuvColors::secondary, *view.appearance);
    text->setObjectName(QStringLiteral("caption"));
    text->setFont(view.fonts.font(TextStyle::caption));
    layout->addWidget(text);
  }
  section->rows()->addWidget(line);
}

// The button is returned unconnected because each wrapper reloads through a different call.
QPushButton* addReload(FormSection* section, bool busy) {
  auto* line = new QHBoxLayout;
  auto* reload = new QPushButton(qtext(texts::reloadModels));
  reload->setObjectName(QStringLiteral("reload"));
  reload->setEnabled(!busy);
  line->addWidget(reload);
  line->addStretch(1);
  section->rows()->addLayout(line);
  return reload;
}

}  // namespace

FormSection* claudeWrapperSection(AppModel& model, AccountModels& account, const ViewEnv& view) {
  auto* section = new FormSection(qtext(texts::claudeHeader), *view.appearance);
  section->setObjectName(QStringLiteral("claudeWrapper"));
  // The switch reflects the setting in the file, while path and problem come from the account's
  // last check, so a wrapper can be on and still show a problem.
  const bool on = claude_wrapper_setup::enabled(userSettings(model));
  const bool busy = *account.claudeLoading;
  const claude_wrapper_setup::State& state = *account.claude;
  QCheckBox* toggle = addSwitch(section, view, std::string(texts::claudeSwitch), std::string(texts::claudeSwitchHelp),
                                on, busy);
  // With the section as context object, Qt drops the connection when the section is destroyed.
  QObject::connect(toggle, &QCheckBox::toggled, section, [&account](bool checked) { account.setClaude(checked); });
  if (busy) addBusy(section, view, std::string(texts::claudeChecking));
  if (state.problem) {
    section->rows()->addWidget(new WarningLine(QString::fromStdString(*state.problem), view));
    // The login button needs all three: the problem must be exactly the not-logged-in text, the
    // program's path must be known for the command, and a session must be selected for the
    // terminal to run it in.
    if (*state.problem == claude_wrapper_setup::notLoggedIn && state.path && model.selectedMeta()) {
      auto* line = new QHBoxLayout;
      auto* login = new QPushButton(qtext(texts::claudeLogin));
      login->setObjectName(QStringLiteral("login"));
      // The path is copied into the handler because the account's state may change before the
      // click.
      QObject::connect(login, &QPushButton::clicked, section, [&model, path = *state.path] {
        // Asked again at the click, since the selection may have gone after the section was built;
        // without one the click does nothing.
        const auto selected = model.selectedMeta();
        if (!selected) return;
        TerminalStore::shared().run(claude_wrapper_setup::loginCommand(path), *selected);
      });
      line->addWidget(login);
      line->addStretch(1);
      section->rows()->addLayout(line);
    }
  }
  // Does not depend on busy: during a reload the known models stay listed and only the button is
  // disabled.
  if (on && state.path) {
    addValue(section, view, texts::cliLabel, *state.path, "cli");
    for (const QuvModel& entry : wrapperRows(*account.modelList, claude_cli::protocolName)) {
      addModelRow(section, view, entry, true);
    }
    QPushButton* reload = addReload(section, busy);
    QObject::connect(reload, &QPushButton::clicked, section, [&account] { account.loadClaude(true); });
  }
  return section;
}

FormSection* ollamaWrapperSection(AppModel& model, AccountModels& account, const OllamaWrapper& wrapper,
                                  const ViewEnv& view) {
  auto* section = new FormSection(QString::fromStdString(wrapper.title + std::string(texts::ollamaHeader)),
                                  *view.appearance);
  section->setObjectName(QStringLiteral("ollamaWrapper"));
  // Sections of different Ollama wrappers share the object name above; this property tells them
  // apart.
  section->setProperty("wrapper", QString::fromStdString(wrapper.name));
  const ollama_wrapper_setup::State state = account.wrapperState(wrapper);
  // Loading is tracked by wrapper name, so a check of one wrapper does not lock the others'
  // switches.
  const bool busy = account.ollamaLoading->contains(wrapper.name);
  const bool on = ollama_wrapper_setup::enabled(wrapper, userSettings(model));
  QCheckBox* toggle = addSwitch(
      section, view, wrapper.title + std::string(texts::ollamaSwitch),
      wrapper.account + std::string(texts::ollamaHelpStart) + wrapper.name + std::string(texts::ollamaHelpEnd), on,
      busy);
  // The wrapper is captured by copy because the handler outlives this call and the parameter is
  // only a reference.
  QObject::connect(toggle, &QCheckBox::toggled, section,
                   [&account, wrapper](bool checked) { account.setWrapper(wrapper, checked); });
  if (busy) addBusy(section, view, wrapper.cli + std::string(texts::ollamaChecking));
  if (state.problem) {
    // An unreachable server is recognised by comparing the problem with its translated text, and a
    // waiting message is shown instead. Other problems appear word for word.
    const bool unreachable = *state.problem == QuvStrings::t(ollama_wrapper_setup::unreachableKey);
    const std::string text = unreachable ? QuvStrings::t(texts::ollamaWaitingKey) : *state.problem;
    section->rows()->addWidget(new WarningLine(QString::fromStdString(text), view));
  }
  // Unlike Claude's section, this one also needs a known server, because its address is shown
  // here.
  if (on && state.path && state.server) {
    addValue(section, view, texts::cliLabel, *state.path, "cli");
    addValue(section, view, texts::ollamaLabel, state.server->address(), "server");
    for (const QuvModel& entry : wrapperRows(*account.modelList, wrapper.protocolName)) {
      // Without the caption these rows show the model id alone.
      addModelRow(section, view, entry, false);
    }
    QPushButton* reload = addReload(section, busy);
    QObject::connect(reload, &QPushButton::clicked, section,
                     [&account, wrapper] { account.loadWrapper(wrapper, true, false); });
  }
  return section;
}

}  // namespace quv::app
