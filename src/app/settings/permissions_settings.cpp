/*
 * Lays the page out once and afterwards swaps only its middle part. The constructor creates the
 * form, an empty slot for the rules, the trusted folders and the log, connects the signals and
 * calls rebuild(), which fills the slot and ends in refreshForm(). A new rule goes from the field
 * and the pickers through add() to the model; add() does not touch the lists on screen, which
 * follow the model's change signal instead. Form, pickers and error_ sit outside the replaced
 * widget, so a rebuild leaves them as they are.
 */
#include "app/settings/permissions_settings.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/controls/scheme_bindings.h"
#include "app/settings/permission_log_section.h"
#include "app/settings/permission_page_texts.h"
#include "app/settings/rule_row.h"
#include "app/settings/trusted_folders_section.h"
#include "app/style/quv_colors.h"
#include "engine/base/text.h"

namespace quv::app {

namespace texts = permission_page_texts;

namespace {

// The picker label and the hint of one scope. Both are views that own no characters, so they must
// point at text that outlives them.
struct ScopeLook {
  std::string_view label, hint;
};

// Project leaves the switch and takes the final return. A scope added to the enum without a case
// here would get the project texts too.
ScopeLook lookOf(PermissionsSettings::Scope scope) {
  switch (scope) {
    case PermissionsSettings::Scope::session:
      return {texts::sessionScope, texts::sessionHint};
    case PermissionsSettings::Scope::user:
      return {texts::userScope, texts::userHint};
    case PermissionsSettings::Scope::project:
      break;
  }
  return {texts::projectScope, texts::projectHint};
}

// Maps a picker index to a scope: the constructor adds the labels in this order and scope()
// indexes the array with the current choice. The order must also equal the enum's, because the
// constructor preselects with int(Scope::project): that is 1, and scopes[1] is project. Reordering
// only one of the two would preselect another scope.
constexpr PermissionsSettings::Scope scopes[] = {PermissionsSettings::Scope::session,
                                                 PermissionsSettings::Scope::project,
                                                 PermissionsSettings::Scope::user};

// Asks for one layer at a time, so that each section can show where its rules live. The braces
// fill PermissionRules by position: allow, ask, deny.
PermissionRules layerRules(const LoadedSettings& settings, SettingsLayer layer) {
  return {settings.rules(RuleList::allow, layer), settings.rules(RuleList::ask, layer),
          settings.rules(RuleList::deny, layer)};
}

}  // namespace

// An empty result is a valid target, not a failure: addRule() and removeRule() are both given the
// session this way.
std::optional<RuleScope> PermissionsSettings::ruleScope(Scope scope) {
  switch (scope) {
    case Scope::project:
      return RuleScope::project;
    case Scope::user:
      return RuleScope::user;
    case Scope::session:
      break;
  }
  return std::nullopt;
}

// The controls that refreshForm() reads must exist before rebuild() runs as the last step, since
// that call gives the hint, the Add button and the error label their first state.
PermissionsSettings::PermissionsSettings(AppModel& model, const ViewEnv& view, QWidget* parent)
    : QWidget(parent), model_(model), view_(view) {
  setObjectName(QStringLiteral("permissionsSettings"));
  QVBoxLayout* column = scrolledColumn(this);

  // 1. The rule form.
  auto* form = new FormSection(qtext(texts::addHeader), *view.appearance);
  form->setObjectName(QStringLiteral("addRule"));
  auto labelledRow = [&](std::string_view label, QWidget* control) {
    auto* line = new QHBoxLayout;
    auto* name = new QLabel(qtext(label));
    // The common minimum width lines the controls up as long as no label is wider than 48.
    name->setMinimumWidth(48);
    line->addWidget(name);
    line->addWidget(control, 1);
    form->rows()->addLayout(line);
  };
  std::vector<QString> listLabels;
  // The labels follow allCases, and list() uses the picked index on that same array, so index and
  // list stay in step.
  for (RuleList list : rule_list::allCases) listLabels.push_back(qtext(rule_list::label(list)));
  listPicker_ = new SegmentedPicker(listLabels);
  listPicker_->setObjectName(QStringLiteral("listPicker"));
  labelledRow(texts::listLabel, listPicker_);
  field_ = new QLineEdit;
  field_->setObjectName(QStringLiteral("ruleField"));
  field_->setPlaceholderText(qtext(texts::rulePlaceholder));
  field_->setFont(view.fonts.fixed(TextStyle::callout));
  labelledRow(texts::ruleLabel, field_);
  std::vector<QString> scopeLabels;
  for (Scope scope : scopes) scopeLabels.push_back(qtext(lookOf(scope).label));
  scopePicker_ = new SegmentedPicker(scopeLabels);
  scopePicker_->setObjectName(QStringLiteral("scopePicker"));
  scopePicker_->choose(int(Scope::project));
  labelledRow(texts::scopeLabel, scopePicker_);
  auto* addLine = new QHBoxLayout;
  hint_ = new ToneLabel({}, QuvColors::secondary, *view.appearance);
  hint_->setObjectName(QStringLiteral("scopeHint"));
  hint_->setFont(view.fonts.font(TextStyle::caption));
  addLine->addWidget(hint_);
  addLine->addStretch(1);
  add_ = new QPushButton(qtext(texts::add));
  add_->setObjectName(QStringLiteral("add"));
  // An auto-default button in a dialog can be pressed by Return, and Return in the rule field
  // already calls add().
  add_->setAutoDefault(false);
  addLine->addWidget(add_);
  form->rows()->addLayout(addLine);
  errorLabel_ = new ToneLabel({}, QuvColors::danger, *view.appearance);
  errorLabel_->setObjectName(QStringLiteral("addError"));
  errorLabel_->setFont(view.fonts.font(TextStyle::caption));
  errorLabel_->setWordWrap(true);
  errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Without this, QLabel guesses the format, and a message that looks like HTML would be rendered
  // as markup.
  errorLabel_->setTextFormat(Qt::PlainText);
  form->rows()->addWidget(errorLabel_);
  form->setFooter(qtext(texts::addFooter) + QLatin1Char('\n') + qtext(texts::shellRules));
  column->addWidget(form);

  // 2 to 7. The rules, rebuilt on every change.
  rulesSlot_ = new QVBoxLayout;
  rulesSlot_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(rulesSlot_);

  // 8 and 9.
  trusted_ = new TrustedFoldersSection(model, view);
  column->addWidget(trusted_);
  log_ = new PermissionLogSection(model, view);
  column->addWidget(log_);
  column->addStretch(1);

  // Text and scope decide whether Add is enabled, so both refresh the form. The chosen list does
  // not matter for that, so its picker needs no connection.
  connect(field_, &QLineEdit::textChanged, this, &PermissionsSettings::refreshForm);
  connect(field_, &QLineEdit::returnPressed, this, &PermissionsSettings::add);
  connect(add_, &QPushButton::clicked, this, &PermissionsSettings::add);
  connect(scopePicker_, &SegmentedPicker::chosen, this, &PermissionsSettings::refreshForm);
  // Only changes that can alter the rule sections cause a rebuild. With `this` as the context the
  // connection ends with the page, so the lambda cannot run on a destroyed one.
  connect(&model.publisher(), &Publisher::changed, this, [this](Field field) {
    if (field.is(SessionsField::settingsRevision) || field.is(SessionsField::selectedID) ||
        field.is(SessionsField::sessions) || field.is(SessionsField::sessionRules)) {
      rebuild();
    }
  });
  rebuild();
}

RuleList PermissionsSettings::list() const { return rule_list::allCases[std::size_t(listPicker_->current())]; }

PermissionsSettings::Scope PermissionsSettings::scope() const { return scopes[scopePicker_->current()]; }

// Keeps the model's answer as it is: an empty optional means success and also wipes the failure of
// an earlier try. After a failure the text stays in the field for correction. Clearing the field
// already refreshes the form through textChanged, but the failure path changes no text and needs
// the call at the end.
void PermissionsSettings::add() {
  error_ = model_.addRule(field_->text().toStdString(), list(), ruleScope(scope()));
  if (!error_) field_->clear();
  refreshForm();
}

void PermissionsSettings::refreshForm() {
  const bool selected = model_.state().selectedID->has_value();
  const std::string typed = field_->text().toStdString();
  const bool blank = text::trim(typed, text::TrimSet::spacesAndTabs).empty();
  // Session and project rules need a selected session, user rules do not. With nothing selected, a
  // typed "x" enables the button in the user scope and leaves it disabled in the project scope.
  add_->setEnabled(!blank && (selected || scope() == Scope::user));
  hint_->setText(qtext(lookOf(scope()).hint));
  // Typing does not reset error_, so the message stays until the next add() replaces or clears it.
  errorLabel_->setText(error_ ? QString::fromStdString(*error_) : QString());
  errorLabel_->setVisible(error_.has_value());
}

// Adds one titled section with its rows in the order of allCases. The scope is only handed on to
// removeRule(). Nothing refers to `rules` after the return, because rows and callbacks hold
// copies; rebuild() relies on this when it passes a temporary.
void PermissionsSettings::addRuleSection(QVBoxLayout* column, std::string_view header, const PermissionRules& rules,
                                         bool removable, std::optional<RuleScope> scope) {
  auto* section = new FormSection(qtext(header), *view_.appearance);
  section->setObjectName(QStringLiteral("ruleSection"));
  bool any = false;
  for (RuleList list : rule_list::allCases) {
    const auto& items = list == RuleList::allow ? rules.allow : list == RuleList::ask ? rules.ask : rules.deny;
    // Starts empty for each list, so only repeats within one list are dropped: allow holding a, b,
    // a gives two rows, while a in both allow and deny gives one row under each.
    std::vector<std::string> seen;
    for (const std::string& rule : items) {
      // Equal rules of one list are one entry.
      if (std::ranges::find(seen, rule) != seen.end()) continue;
      seen.push_back(rule);
      any = true;
      std::function<void()> remove;
      // Captures copies, since the click comes after the loop's references are gone. When the
      // section is not removable the function stays empty and RuleRow makes no button.
      if (removable) remove = [this, rule, list, scope] { model_.removeRule(rule, list, scope); };
      section->rows()->addWidget(new RuleRow(list, rule, view_, std::move(remove), qtext(texts::removeRule)));
    }
  }
  if (!any) {
    auto* none = new ToneLabel(qtext(texts::noRules), QuvColors::secondary, *view_.appearance);
    none->setObjectName(QStringLiteral("empty"));
    section->rows()->addWidget(none);
  }
  column->addWidget(section);
}

// Builds a whole new widget from the model instead of patching rows. The session, grant and
// project sections need a selected session; the warning, the user's section and the managed one do
// not.
void PermissionsSettings::rebuild() {
  if (rules_) {
    // A row's own button may have started this rebuild.
    rules_->hide();
    // Deletion waits for the event loop, so a button whose click is still being handled stays
    // alive. Until then the old widget is still in the slot, and hiding it keeps it from taking up
    // room beside the new one.
    rules_->deleteLater();
  }
  rules_ = new QWidget;
  rules_->setObjectName(QStringLiteral("rules"));
  auto* column = new QVBoxLayout(rules_);
  column->setContentsMargins(0, 0, 0, 0);

  (void)*model_.state().settingsRevision;
  const std::optional<SessionMeta> selected = model_.selectedMeta();
  // The selected session's folder is what ties the settings to a project; without a selection the
  // model is given no folder.
  const auto settings = model_.settings(selected ? std::optional(selected->cwd) : std::nullopt);

  if (const auto bad = settings->badRules(); !bad.empty()) {
    auto* warning = new QWidget;
    warning->setObjectName(QStringLiteral("badRules"));
    auto* line = new QHBoxLayout(warning);
    line->setContentsMargins(10, 4, 10, 4);
    auto* symbol = new QLabel;
    const int side = QFontMetrics(view_.fonts.font(TextStyle::caption)).height();
    followPixmap(symbol, view_, "exclamationmark.triangle", QSize(side, side), QuvColors::warning);
    line->addWidget(symbol, 0, Qt::AlignTop);
    std::string joined;
    // The separator goes in only once there is text before it: a and b give "a, b".
    for (const std::string& rule : bad) joined += (joined.empty() ? "" : ", ") + rule;
    auto* text = new ToneLabel(qtext(texts::badRules) + QString::fromStdString(joined), QuvColors::warning,
                               *view_.appearance);
    text->setObjectName(QStringLiteral("badRulesText"));
    text->setFont(view_.fonts.font(TextStyle::caption));
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    line->addWidget(text, 1);
    column->addWidget(warning);
  }
  if (selected) {
    const auto& all = *model_.state().sessionRules;
    const auto entry = all.find(selected->id);
    // A session without an entry gets an empty set, so its section still appears, with the text
    // for no rules.
    addRuleSection(column, texts::sessionHeader, entry == all.end() ? PermissionRules{} : entry->second, true);
    // Grants are plain strings in the session's own record, apart from its rules, so they are
    // removed through removeGrant(). Like the managed section, this one is left out when empty.
    if (!selected->sessionAllowedTools.empty()) {
      auto* grants = new FormSection(qtext(texts::grantsHeader), *view_.appearance);
      grants->setObjectName(QStringLiteral("grantSection"));
      std::vector<std::string> seen;
      for (const std::string& grant : selected->sessionAllowedTools) {
        if (std::ranges::find(seen, grant) != seen.end()) continue;
        seen.push_back(grant);
        grants->rows()->addWidget(new RuleRow(
            RuleList::allow, grant, view_, [this, grant] { model_.removeGrant(grant); }, qtext(texts::removeRule)));
      }
      column->addWidget(grants);
    }
    // The rows come from the local layer while their buttons name the project scope. The two must
    // mean the same rules, or a button would act on a different place than the one shown.
    addRuleSection(column, texts::projectHeader, layerRules(*settings, SettingsLayer::local), true,
                   RuleScope::project);
  }
  addRuleSection(column, texts::userHeader, layerRules(*settings, SettingsLayer::user), true, RuleScope::user);
  const PermissionRules managed = layerRules(*settings, SettingsLayer::managed);
  if (!managed.allow.empty() || !managed.ask.empty() || !managed.deny.empty()) {
    addRuleSection(column, texts::managedHeader, managed, false);
  }
  rulesSlot_->addWidget(rules_);
  // A changed selection can turn Add on or off, so the form is refreshed together with the rules.
  refreshForm();
}

}  // namespace quv::app
