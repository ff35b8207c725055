/*
 * Shows where usage records go and edits the telemetry settings behind that. Controls are built
 * once in the constructor and hold no truth of their own: a user's change is written to the model,
 * whose publisher reaches refresh() through the coalescer, and refresh() sets the controls from
 * the settings in force. Langfuse keys take another path, into the model's key store, after which
 * keysChanged() redraws the key rows and the route line directly. shown_ carries the last readable
 * telemetry configuration between the two paths.
 */
#include "app/settings/usage_settings.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "app/model/account/account_models.h"
#include "app/settings/key_path_row.h"
#include "app/settings/layer_badge.h"
#include "app/settings/saved_text.h"
#include "app/settings/secret_key_row.h"
#include "app/settings/service_page_kit.h"
#include "app/settings/tokens_field.h"
#include "app/settings/usage_page_texts.h"
#include "app/settings/web_search_page_texts.h"
#include "core/settings/service_setting_writes.h"
#include "core/settings/setting_row.h"

namespace quv::app {

namespace texts = usage_page_texts;

namespace {

// The relay switch writes to this key itself, whereas the other controls write to keys beneath it.
const SettingsKeyPath telemetryKey{"telemetry"};
const SettingsKeyPath enabledKey{"telemetry", "enabled"};
const SettingsKeyPath hostKey{"telemetry", "langfuse", "host"};
const SettingsKeyPath publicEnvKey{"telemetry", "langfuse", "public_key_env"};
const SettingsKeyPath secretEnvKey{"telemetry", "langfuse", "secret_key_env"};
const SettingsKeyPath sendPromptsKey{"telemetry", "langfuse", "send_prompts"};
const SettingsKeyPath redactKey{"telemetry", "langfuse", "redact_tool_output"};
const SettingsKeyPath maxOutputKey{"telemetry", "langfuse", "max_output_chars"};
const SettingsKeyPath identityKey{"telemetry", "langfuse", "identity"};

// The text in force, or the empty text when no layer sets it (the placeholder shows the default). The default
// written out shows as written, so that emptying the field removes it.
std::string shownText(const LoadedSettings& settings, const SettingsKeyPath& key, const std::string& value) {
  return settings.layer(key) ? value : std::string();
}

std::string_view identityLabel(TelemetryConfig::Identity identity) {
  switch (identity) {
    case TelemetryConfig::Identity::plain: return texts::identityPlain;
    case TelemetryConfig::Identity::hash: return texts::identityHash;
    case TelemetryConfig::Identity::none: return texts::identityNone;
  }
  // Reached only by a value that matches no enumerator; it keeps the function returning a label.
  return texts::identityPlain;
}

QCheckBox* toggle(std::string_view label, const char* name) {
  auto* box = new QCheckBox(qtext(label));
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

}  // namespace

// Turns a route into the words after "지금: ". Off with the problem "p" gives "보내지 않음 — p", off
// without one gives "보내지 않음", and a route that is neither Langfuse nor off reads as the relay.
std::string UsageSettings::summary(const TelemetryRoute& route) {
  if (const auto* langfuse = std::get_if<TelemetryRoute::Langfuse>(&route.value)) {
    return std::string(texts::routeLangfuseLead) + langfuse->host + std::string(texts::routeLangfuseTail);
  }
  if (const auto* off = std::get_if<TelemetryRoute::Off>(&route.value)) {
    if (!off->problem) return std::string(texts::routeOff);
    return std::string(texts::routeOff) + std::string(texts::routeOffProblem) + *off->problem;
  }
  return std::string(texts::routeRelay);
}

// The child fields are destroyed by the QWidget base, after this class's own members are gone.
// Their save callbacks use this page, and those of the variable fields call keysChanged(), so
// saving has to be stopped while the members still exist.
UsageSettings::~UsageSettings() {
  for (SavedText* field : findChildren<SavedText*>()) field->stopSaving();
}

// Builds the five blocks in the order they appear, with empty fields and no values. Later
// refreshes change just values, badges and visibility, so the widget pointers stay the same for
// the page's life.
UsageSettings::UsageSettings(AppModel& model, const ViewEnv& view, QWidget* parent)
    : QWidget(parent), model_(model), view_(view) {
  setObjectName(QStringLiteral("UsageSettings"));
  QVBoxLayout* column = scrolledColumn(this);
  const auto callout = [&view](std::string_view text) {
    auto* label = captionLabel(qtext(text), QuvColors::ink, view);
    label->setFont(view.fonts.font(TextStyle::callout));
    return label;
  };

  // 1. Where the records go.
  records_ = new FormSection(qtext(texts::recordsHeader), *view.appearance);
  records_->setObjectName(QStringLiteral("recordsSection"));
  organization_ = new WarningLine(qtext(texts::organization), view, nullptr, "building.2", nullptr, TextStyle::callout);
  organization_->setObjectName(QStringLiteral("organization"));
  records_->rows()->addWidget(organization_);
  // Made directly and not through addRow(), which keeps it out of rows_: the badge loop in
  // refresh() passes it by, and refreshRecords() sets its layer by a rule of its own.
  relayRow_ = new KeyPathRow("row:telemetry", view);
  relayRow_->badge()->hide();
  relaySwitch_ = toggle(texts::relaySwitch, "relaySwitch");
  // clicked comes from the user's action and not from setChecked(), so a refresh that sets the box
  // does not write the setting back. The other check boxes rely on the same.
  connect(relaySwitch_, &QCheckBox::clicked, this,
          [this](bool on) { model_.setSetting(telemetryKey, telemetry_writes::relay(on)); });
  relayRow_->add(relaySwitch_);
  records_->rows()->addWidget(relayRow_);
  personal_ = callout(texts::personal);
  personal_->setObjectName(QStringLiteral("personal"));
  records_->rows()->addWidget(personal_);
  signedOut_ = callout(texts::signedOut);
  signedOut_->setObjectName(QStringLiteral("signedOut"));
  records_->rows()->addWidget(signedOut_);
  route_ = captionLabel({}, QuvColors::secondary, view, true);
  route_->setObjectName(QStringLiteral("route"));
  records_->rows()->addWidget(route_);
  column->addWidget(records_);

  // 2. The problem, in place of 3 to 5.
  problem_ = new service_page::ProblemSection(texts::invalidHint, view);
  problem_->setObjectName(QStringLiteral("telemetryProblem"));
  column->addWidget(problem_);

  // The callbacks below copy this lambda, as they outlive the constructor; what it holds on to is
  // the page itself.
  const auto write = [this](const SettingsKeyPath& key, const std::optional<JSONValue>& value) {
    model_.setSetting(key, value);
  };

  // 3. Langfuse.
  langfuse_ = new FormSection(qtext(texts::langfuseHeader), *view.appearance);
  langfuse_->setObjectName(QStringLiteral("langfuseSection"));
  enabled_ = toggle(texts::langfuseSwitch, "enabledSwitch");
  connect(enabled_, &QCheckBox::clicked, this,
          [write](bool on) { write(enabledKey, service_writes::toggle(on, false)); });
  addRow(langfuse_, "telemetry.enabled")->add(enabled_);
  KeyPathRow* hostRow = addRow(langfuse_, "telemetry.langfuse.host");
  hostRow->add(new QLabel(qtext(texts::address)));
  // The default host is a placeholder and not a value, so an untouched field can be told from one
  // where the default was written out.
  host_ = new SavedText({}, qtext(TelemetryConfig::defaultHost),
                        [write](const std::string& text) { write(hostKey, service_writes::text(text)); });
  host_->setObjectName(QStringLiteral("host"));
  hostRow->add(host_);
  langfuse_->setFooter(qtext(texts::hostFooterLead) + qtext(TelemetryConfig::defaultHost) +
                       qtext(texts::hostFooterTail));
  column->addWidget(langfuse_);

  // 4. The keys and their variables.
  keys_ = new FormSection(qtext(texts::keysHeader), *view.appearance);
  keys_->setObjectName(QStringLiteral("keysSection"));
  // Makes a row for each kind in allCases. keyRow() looks kinds up with at() and depends on none
  // being left out.
  for (LangfuseKeys::Kind kind : LangfuseKeys::allCases) {
    const std::string_view field =
        kind == LangfuseKeys::Kind::publicKey ? texts::publicKeyField : texts::secretKeyField;
    // saveKey() hands back whether the key was stored, while forgetKey() reports nothing to the
    // row.
    auto* made = new SecretKeyRow(qtext(LangfuseKeys::label(kind)), qtext(field), view,
                                  {.save = [this, kind](const std::string& key) { return saveKey(kind, key); },
                                   .forget = [this, kind] { forgetKey(kind); }});
    made->setObjectName(QString::fromStdString("key:" + std::string(LangfuseKeys::rawValue(kind))));
    keyRows_[kind] = made;
    keys_->rows()->addWidget(made);
  }
  // Unlike the host, a variable's name decides where a key is looked for, so the key rows and the
  // route line are redone after the write. The key path is captured by copy because the lambda
  // outlives this call.
  const auto variableField = [this, write](const SettingsKeyPath& key, std::string_view placeholder) {
    return new SavedText({}, qtext(placeholder), [this, write, key](const std::string& text) {
      write(key, service_writes::text(text));
      keysChanged();
    });
  };
  KeyPathRow* publicRow = addRow(keys_, "telemetry.langfuse.public_key_env");
  publicRow->add(new QLabel(qtext(texts::publicKeyEnv)));
  publicEnv_ = variableField(publicEnvKey, TelemetryConfig::defaultPublicKeyEnv);
  publicRow->add(publicEnv_);
  KeyPathRow* secretRow = addRow(keys_, "telemetry.langfuse.secret_key_env");
  secretRow->add(new QLabel(qtext(texts::secretKeyEnv)));
  secretEnv_ = variableField(secretEnvKey, TelemetryConfig::defaultSecretKeyEnv);
  secretRow->add(secretEnv_);
  // One line serves both key rows; it stays hidden until refreshKeys() finds a failure to show.
  failureLabel_ = captionLabel({}, QuvColors::danger, view);
  failureLabel_->setObjectName(QStringLiteral("failure"));
  failureLabel_->hide();
  keys_->rows()->addWidget(failureLabel_);
  keys_->setFooter(qtext(texts::keysFooter));
  column->addWidget(keys_);

  // 5. What a trace carries.
  content_ = new FormSection(qtext(texts::contentHeader), *view.appearance);
  content_->setObjectName(QStringLiteral("contentSection"));
  sendPrompts_ = toggle(texts::sendPrompts, "sendPrompts");
  connect(sendPrompts_, &QCheckBox::clicked, this,
          [write](bool on) { write(sendPromptsKey, service_writes::toggle(on, false)); });
  addRow(content_, "telemetry.langfuse.send_prompts")->add(sendPrompts_);
  redact_ = toggle(texts::redactOutput, "redact");
  connect(redact_, &QCheckBox::clicked, this, [write](bool on) { write(redactKey, service_writes::toggle(on, true)); });
  addRow(content_, "telemetry.langfuse.redact_tool_output")->add(redact_);
  KeyPathRow* maxRow = addRow(content_, "telemetry.langfuse.max_output_chars");
  maxRow->add(new QLabel(qtext(texts::maxOutput)));
  maxOutput_ = new TokensField(std::nullopt, qtext(texts::maxOutputPlaceholder), [write](std::optional<std::int64_t> n) {
    write(maxOutputKey, SettingRow::writeTokens(n));
  });
  maxRow->add(maxOutput_);
  KeyPathRow* identityRow = addRow(content_, "telemetry.langfuse.identity");
  identityRow->add(new QLabel(qtext(texts::identity)));
  identity_ = new QComboBox;
  identity_->setObjectName(QStringLiteral("identity"));
  // Items are added in the order of allIdentities, and both the handler below and refresh() use an
  // item's index as a position in that list. Sorting or inserting items here would make them save
  // and show the wrong identity.
  for (TelemetryConfig::Identity identity : TelemetryConfig::allIdentities) identity_->addItem(qtext(identityLabel(identity)));
  // activated is sent for a choice by the user and not for setCurrentIndex(), so showing the
  // stored identity does not save it again.
  connect(identity_, &QComboBox::activated, this, [write](int index) {
    if (index < 0 || index >= int(TelemetryConfig::allIdentities.size())) return;
    write(identityKey, telemetry_writes::identity(TelemetryConfig::allIdentities[std::size_t(index)]));
  });
  identityRow->add(identity_);
  content_->setFooter(qtext(texts::contentFooter));
  column->addWidget(content_);
  column->addStretch(1);

  coalescer_.watch(model.publisher());
  // Account changes have a publisher of their own; without watching it, signing in or out would
  // leave the records section as it was until some setting changed.
  if (auto* account = dynamic_cast<AccountModels*>(model.topics().account.get())) coalescer_.watch(account->publisher);
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this](const std::vector<Field>& fields) {
    // One match among the gathered fields is enough for a refresh; model changes that touch
    // neither the settings, the account nor the readiness of the keys are passed over.
    if (std::ranges::any_of(fields, [](const Field& field) {
          return service_page::settingsField(field) || field.is(AccountField::account) ||
                 field.is(AccountField::keysReady);
        })) {
      refresh();
    }
  });
  // Fills the controls for the first time. It has to come last, as it touches widgets of all five
  // blocks.
  refresh();
}

// The id has two uses: with "row:" in front it names the widget, and refresh() splits it at its
// dots into the setting's key path. It therefore has to spell the path exactly, or the badge shows
// the layer of another key.
KeyPathRow* UsageSettings::addRow(FormSection* section, const char* id) {
  auto* row = new KeyPathRow(("row:" + std::string(id)).c_str(), view_);
  rows_[id] = row;
  section->rows()->addWidget(row);
  return row;
}

// Gives null for an id that addRow() never saw, which includes "telemetry", the relay row.
KeyPathRow* UsageSettings::row(const std::string& id) const {
  const auto found = rows_.find(id);
  return found == rows_.end() ? nullptr : found->second;
}

SecretKeyRow* UsageSettings::keyRow(LangfuseKeys::Kind kind) const { return keyRows_.at(kind); }

// Brings the whole page in line with the settings of the current folder. Safe to repeat, since it
// sets values and never creates widgets.
void UsageSettings::refresh() {
  (void)*model_.state().settingsRevision;
  const auto settings = model_.settings(service_page::folder(model_));
  // Runs before the telemetry is checked, so the account's text and the route line stay current
  // even when the configuration cannot be read.
  refreshRecords(*settings);
  const auto config = settings->telemetry();
  problem_->setVisible(!config);
  // The problem and these three sections exclude each other: one side is shown exactly when the
  // other is hidden.
  for (FormSection* section : {langfuse_, keys_, content_}) section->setVisible(config.has_value());
  // Leaves the hidden controls and shown_ as the last readable configuration set them.
  if (!config) {
    problem_->setProblem(config.error().description);
    return;
  }
  // Kept for refreshKeys(), which keysChanged() also calls without loading the settings again.
  shown_ = *config;
  for (const auto& [id, row] : rows_) {
    SettingsKeyPath key;
    // Cuts the id at its dots. For "telemetry.enabled", 17 characters long, the first dot is at 9
    // and gives "telemetry"; from 10 no dot is found, min() turns npos into 17 and gives
    // "enabled"; start becomes 18, past the length, and the loop ends.
    for (std::size_t start = 0; start <= id.size();) {
      const std::size_t dot = std::min(id.find('.', start), id.size());
      key.push_back(id.substr(start, dot - start));
      start = dot + 1;
    }
    row->setLayer(settings->layer(key));
  }
  {
    // Keeps these controls from sending signals while they are set from the settings, so that no
    // listener takes a refresh for a user's change. The block ends with this scope, before the
    // text fields are set.
    const QSignalBlocker blockEnabled(enabled_), blockPrompts(sendPrompts_), blockRedact(redact_),
        blockIdentity(identity_);
    enabled_->setChecked(config->enabled);
    sendPrompts_->setChecked(config->sendPrompts);
    redact_->setChecked(config->redactToolOutput);
    const auto identity = std::ranges::find(TelemetryConfig::allIdentities, config->identity);
    identity_->setCurrentIndex(int(identity - TelemetryConfig::allIdentities.begin()));
  }
  host_->setValue(shownText(*settings, hostKey, config->host));
  publicEnv_->setValue(shownText(*settings, publicEnvKey, config->publicKeyEnv));
  secretEnv_->setValue(shownText(*settings, secretEnvKey, config->secretKeyEnv));
  // A limit equal to the default is passed as no value, which leaves the field empty with its
  // placeholder; any other limit shows as digits.
  maxOutput_->setValue(config->maxOutputChars == TelemetryConfig::defaultMaxOutputChars
                           ? std::nullopt
                           : std::optional(config->maxOutputChars));
  refreshKeys();
}

void UsageSettings::refreshRecords(const LoadedSettings& settings) {
  // The reference cast throws std::bad_cast when the account topic is not an AccountModels, so the
  // page needs a model with that topic. The constructor's pointer cast merely skips the watching.
  const std::optional<std::string> server =
      dynamic_cast<AccountModels&>(*model_.topics().account).accountServerID();
  organization_->setVisible(server == "organization");
  const bool personal = server == "personal";
  relayRow_->setVisible(personal);
  personal_->setVisible(personal);
  // An empty optional equals neither string, so no account lands here, as does a server id other
  // than those two. Exactly one of the three texts is visible.
  signedOut_->setVisible(!personal && server != "organization");

  const JSONValue* telemetry = settings.value(telemetryKey);
  // A local or administrator file that sets "telemetry" decides it: the user's file cannot turn it on.
  const std::optional<SettingsLayer> layer = settings.layer(telemetryKey);
  const bool held = layer == SettingsLayer::local || layer == SettingsLayer::managed;
  // The badge names a layer only when the local or managed one decides; a value from another layer
  // shows none.
  relayRow_->setLayer(held ? layer : std::nullopt);
  // The first test asks whether the value is a boolean at all, the second whether it is false. An
  // object with Langfuse settings fails the first and does not count as false.
  const bool isFalse = telemetry && telemetry->asBool() && !*telemetry->asBool();
  relaySwitch_->setEnabled(!telemetry || isFalse);
  const QSignalBlocker blocker(relaySwitch_);
  // On means that no layer sets "telemetry" at all. Any value there, a plain false or an object,
  // shows the switch as off.
  relaySwitch_->setChecked(telemetry == nullptr);
  route_->setText(qtext(web_search_page_texts::now) +
                  QString::fromStdString(summary(model_.telemetryRoute(service_page::folder(model_)))));
}

// Shows for each key where it comes from, by the variable names in shown_, which is why refresh()
// sets shown_ before calling this.
void UsageSettings::refreshKeys() {
  LangfuseKeys& keys = model_.langfuseKeys();
  const bool ready = *dynamic_cast<AccountModels&>(*model_.topics().account).keysReady;
  for (const auto& [kind, row] : keyRows_) {
    row->showSource(keys.label(kind, shown_), keys.stored(kind).has_value(), ready);
  }
  // The failure is read here and not passed in, so callers have to update failure_ first.
  failureLabel_->setVisible(failure_.has_value());
  failureLabel_->setText(failure_ ? QString::fromStdString(*failure_) : QString());
}

// After a key save or removal, or a new variable name: the key rows and the route line.
void UsageSettings::keysChanged() {
  // A stored key is not among the fields that the constructor's filter lets through, so the rows
  // and the route line are redrawn here and do not wait for a refresh.
  ++keyRevision_;
  refreshKeys();
  route_->setText(qtext(web_search_page_texts::now) +
                  QString::fromStdString(summary(model_.telemetryRoute(service_page::folder(model_)))));
}

// Stores the key and notes the outcome before keysChanged() draws it. A success for either kind
// clears the failure line, even one left by the other kind.
bool UsageSettings::saveKey(LangfuseKeys::Kind kind, const std::string& key) {
  const auto stored = model_.langfuseKeys().store(key, kind);
  failure_ = stored ? std::nullopt
                    : std::optional(std::string(web_search_page_texts::saveFailed) + describe(stored.error()));
  keysChanged();
  return stored.has_value();
}

void UsageSettings::forgetKey(LangfuseKeys::Kind kind) {
  // A failed removal is shown nowhere: the source line tells what is still stored.
  (void)model_.langfuseKeys().forget(kind);
  // Runs whether or not the removal worked, so the row is drawn from what the key store says now.
  keysChanged();
}

}  // namespace quv::app
