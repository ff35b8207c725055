/*
 * Rebuilds the whole hooks page from the settings each time fill runs, and changes none of them.
 * fill asks the model for the settings of the current folder, parses their hooks value into either
 * config_ or problem_, and lays out the section from these: the problem or the empty line, a block
 * from eventBlock for each event that has hooks, the managed note and the footer. The widget
 * pointers belong to the latest fill, so a caller should fetch them again after a reload and not
 * keep them.
 */
#include "app/settings/hooks_settings.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/model/mcp/mcp_model.h"
#include "app/settings/hooks_page_texts.h"
#include "app/settings/service_page_kit.h"
#include "app/settings/settings_form.h"

namespace quv::app {

namespace texts = hooks_page_texts;

namespace {

// A command shows at most this many lines.
constexpr int commandLines = 3;

// Whether the value names an event at all, even with an empty list.
bool namesEvents(const std::optional<JSONValue>& hooks) {
  // A missing value and one that is not an object both give null and count as naming nothing. An
  // object whose only event has an empty list gives true, so fill leaves out the "none" line
  // although no event block follows.
  const JSONObject* events = hooks ? hooks->asObject() : nullptr;
  return events != nullptr && !events->empty();
}

}  // namespace

HooksSettings::HooksSettings(AppModel& model, const ViewEnv& view, QWidget* parent)
    : ReloadingPage(model, view, parent) {
  setObjectName(QStringLiteral("HooksSettings"));
}

// Looks in the managed layer and not in the merged settings, so the same key in a user's or
// project's file has no effect on the answer. Only a JSON boolean true counts: the string "true"
// or the number 1 gives false.
bool HooksSettings::managedHooksOnly(const LoadedSettings& settings) {
  const auto managed = settings.layers.find(SettingsLayer::managed);
  if (managed == settings.layers.end() || managed->second.empty()) return false;
  const auto only = managed->second.find("allowManagedHooksOnly");
  if (only == managed->second.end()) return false;
  const bool* value = only->second.asBool();
  return value != nullptr && *value;
}

void HooksSettings::fill(QVBoxLayout* column) {
  const auto settings = model_.settings(service_page::folder(model_));
  managedOnly_ = managedHooksOnly(*settings);
  const std::optional<JSONValue> hooks = settings->hooks();
  auto parsed = HookConfig::parse(hooks);
  if (parsed) {
    config_ = std::move(*parsed);
    problem_.reset();
  } else {
    // The old configuration is dropped together with the failed parse, so hooks of an earlier read
    // do not stay listed beside the new problem.
    config_ = HookConfig();
    problem_ = std::string(texts::problemLead) + parsed.error().describe();
  }

  const std::optional<std::string> folder = shownFolder();
  section_ = new FormSection(folder ? qtext(texts::headerLead) + QString::fromStdString(*folder)
                                    : qtext(texts::headerNoSession),
                             *view_.appearance);
  section_->setObjectName(QStringLiteral("hooksSection"));
  // Each of these is set again only in the branch that shows it; without the reset an accessor
  // would hand out a widget of the previous fill.
  problemLabel_ = nullptr;
  emptyLabel_ = nullptr;
  managedNote_ = nullptr;
  if (problem_) {
    problemLabel_ = new WarningLine(QString::fromStdString(*problem_), view_, nullptr, "exclamationmark.triangle",
                                    &QuvColors::warning, TextStyle::body);
    problemLabel_->setObjectName(QStringLiteral("problem"));
    problemLabel_->label()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    section_->rows()->addWidget(problemLabel_);
  } else if (!namesEvents(hooks)) {
    auto* empty = new ToneLabel(qtext(texts::none), QuvColors::secondary, *view_.appearance);
    empty->setObjectName(QStringLiteral("none"));
    emptyLabel_ = empty;
    section_->rows()->addWidget(empty);
  }
  for (HookEvent event : hook_event::allCases) {
    // This list holds the event's parsed hooks and hides the raw settings value of the same name
    // outside the loop. Events without hooks get no block, and the order is that of allCases, not
    // of the settings file.
    const std::vector<HookDefinition> hooks = config_.list(event);
    if (!hooks.empty()) section_->rows()->addWidget(eventBlock(event, hooks));
  }
  if (managedOnly_) {
    auto* note = captionLabel(qtext(texts::managedOnly), QuvColors::secondary, view_);
    note->setObjectName(QStringLiteral("managedOnly"));
    managedNote_ = note;
    section_->rows()->addWidget(note);
  }
  section_->setFooter(qtext(texts::footer));
  column->addWidget(section_);

  auto* buttons = new FormSection({}, *view_.appearance);
  openFile_ = new QPushButton(qtext(texts::openUserFile));
  openFile_->setObjectName(QStringLiteral("openUserFile"));
  connect(openFile_, &QPushButton::clicked, this, [this] {
    // When the topic is absent or of another type the cast gives null and the click does nothing.
    if (auto* mcp = dynamic_cast<MCPModels*>(model_.topics().mcp.get())) mcp->openSettingsFile();
  });
  buttons->rows()->addWidget(buttonRow({openFile_}));
  column->addWidget(buttons);
}

QWidget* HooksSettings::eventBlock(HookEvent event, const std::vector<HookDefinition>& hooks) {
  auto* block = new QWidget;
  // The object names make the parts findable: the block carries its event's name, and its lines
  // are numbered from "hook:0" in list order.
  block->setObjectName(QString::fromUtf8("event:") + qtext(hook_event::name(event)));
  auto* stack = new QVBoxLayout(block);
  stack->setContentsMargins(0, 2, 0, 2);
  stack->setSpacing(4);
  auto* title = new QLabel(qtext(hook_event::name(event)) + QStringLiteral(" (%1)").arg(hooks.size()));
  title->setObjectName(QStringLiteral("title"));
  title->setTextFormat(Qt::PlainText);
  title->setFont(view_.fonts.font(TextStyle::body, QFont::DemiBold));
  stack->addWidget(title);
  const QFont mono = view_.fonts.fixed(TextStyle::caption);
  for (std::size_t i = 0; i < hooks.size(); ++i) {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("hook:%1").arg(i));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // A matcher is shown for tool events only. An empty one is spelled out as every tool, so the
    // row does not look as if something were left out.
    if (hook_event::isToolEvent(event)) {
      const std::string& matcher = hooks[i].matcher;
      auto* label = new ToneLabel(matcher.empty() ? qtext(texts::everyTool) : QString::fromStdString(matcher),
                                  QuvColors::secondary, *view_.appearance);
      label->setObjectName(QStringLiteral("matcher"));
      label->setTextFormat(Qt::PlainText);
      label->setFont(mono);
      row->addWidget(label, 0, Qt::AlignTop);
    }
    auto* command = new QLabel(QString::fromStdString(hooks[i].command));
    command->setObjectName(QStringLiteral("command"));
    // The command comes from a settings file and may contain HTML tags; with QLabel's automatic
    // detection it could be rendered as rich text instead of being shown as written.
    command->setTextFormat(Qt::PlainText);
    command->setFont(mono);
    command->setWordWrap(true);
    command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The height is capped, not the text: with a line spacing of 15 px the label ends at 45 px,
    // and what wraps beyond the third line is out of sight though still in the label.
    command->setMaximumHeight(QFontMetrics(mono).lineSpacing() * commandLines);
    command->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(command, 1, Qt::AlignTop);
    stack->addWidget(line);
  }
  return block;
}

}  // namespace quv::app
