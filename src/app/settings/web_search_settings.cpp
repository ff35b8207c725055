/*
 * Builds the web-search page once and from then on only redraws it in place. An edit goes from a
 * field through the write helper to the model's setSetting; the settings change comes back through
 * the coalescer, which runs refresh(). That method reads the merged configuration, keeps a copy in
 * shown_ and fills the widgets. The key row works beside this path: saving and forgetting go
 * straight to the key store for the provider in shown_, then redraw the key section alone.
 */
#include "app/settings/web_search_settings.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <array>

#include "app/model/account/account_models.h"
#include "app/settings/key_path_row.h"
#include "app/settings/saved_text.h"
#include "app/settings/secret_key_row.h"
#include "app/settings/service_page_kit.h"
#include "app/settings/tokens_field.h"
#include "app/settings/web_search_page_texts.h"
#include "core/settings/service_setting_writes.h"
#include "core/settings/setting_row.h"
#include "engine/tools/search_backends.h"
#include "engine/base/korean_particles.h"

namespace quv::app {

namespace texts = web_search_page_texts;

namespace {

// The id is kept as the picker item's data and is what gets written; the label is only what the
// user reads.
struct ProviderChoice {
  std::string_view id;
  std::string_view label;
};
// The empty id matches a configuration that names no provider, so the first entry is the one
// selected then.
constexpr std::array<ProviderChoice, 4> providerChoices{{{"", texts::providerDefault},
                                                         {"brave", texts::providerBrave},
                                                         {"tavily", texts::providerTavily},
                                                         {"relay", texts::providerRelay}}};

// Each path serves both the write and the row's layer lookup, so an edit and the layer shown
// beside it cannot drift to different keys.
const SettingsKeyPath providerKey{"web_search", "provider"};
const SettingsKeyPath baseURLKey{"web_search", "base_url"};
const SettingsKeyPath toolKey{"web_search", "tool"};
const SettingsKeyPath limitKey{"web_search", "max_per_session"};

// The separator goes in only once there is text before it: {"a", "b"} with ", " gives "a, b", and
// an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names, std::string_view between) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += between;
    text += name;
  }
  return text;
}

// The key store's own list decides, not providerChoices, so an unknown provider name from the file
// gets no key section.
bool hasKeySection(const std::string& provider) {
  return std::ranges::find(WebSearchKeys::providers, provider) != WebSearchKeys::providers.end();
}

// Every provider but Brave and Tavily falls through to the relay's footer; refreshKeys() asks only
// after hasKeySection() has accepted the name.
std::string footerFor(const std::string& provider) {
  if (provider == "brave") return std::string(texts::braveFooter) + std::string(web_search_setup::braveSignUp);
  if (provider == "tavily") return std::string(texts::tavilyFooter) + std::string(web_search_setup::tavilySignUp);
  return std::string(texts::relayFooter);
}

QLabel* title(std::string_view text) { return new QLabel(qtext(text)); }

}  // namespace

// QWidget's destructor deletes the child fields after this class's members are gone, yet their
// save callbacks still capture this. Stopping them here keeps a late save from reaching a
// half-destroyed page.
WebSearchSettings::~WebSearchSettings() {
  for (SavedText* field : findChildren<SavedText*>()) field->stopSaving();
}

// Widgets are created without values, edits are connected, and the closing refresh() fills
// everything in. The cast to AccountModels is by reference, so another type behind the account
// topic throws std::bad_cast. account_ has to stay declared before searchKeys_, which is taken
// from it.
WebSearchSettings::WebSearchSettings(AppModel& model, const ViewEnv& view, QWidget* parent)
    : QWidget(parent),
      model_(model),
      view_(view),
      account_(dynamic_cast<AccountModels&>(*model.topics().account)),
      searchKeys_(account_.webSearchKeys()) {
  setObjectName(QStringLiteral("WebSearchSettings"));
  QVBoxLayout* column = scrolledColumn(this);
  // Takes a key and returns the callback that writes it. The fields' callbacks hold this helper by
  // value, and the inner one owns its copy of the key, so both still work after the constructor
  // has returned.
  const auto write = [this](const SettingsKeyPath& key) {
    return [this, key](const std::optional<JSONValue>& value) { model_.setSetting(key, value); };
  };

  problem_ = new service_page::ProblemSection(texts::invalidHint, view);
  problem_->setObjectName(QStringLiteral("webSearchProblem"));
  column->addWidget(problem_);

  // The provider and the set-up in one line.
  search_ = new FormSection(qtext(texts::searchHeader), *view.appearance);
  search_->setObjectName(QStringLiteral("webSearchSection"));
  providerRow_ = new KeyPathRow("row:web_search.provider", view);
  providerRow_->add(title(texts::provider));
  picker_ = new QComboBox;
  picker_->setObjectName(QStringLiteral("providerPicker"));
  picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  providerRow_->add(picker_);
  // activated: the user's choice only, never a refresh's.
  connect(picker_, &QComboBox::activated, this, [this, write](int index) {
    // The id comes from the item's data, not its label, so picking an unknown provider's entry
    // hands on the bare name without the mark added for display.
    if (index >= 0) write(providerKey)(service_writes::choice(picker_->itemData(index).toString().toStdString()));
  });
  search_->rows()->addWidget(providerRow_);
  summary_ = captionLabel({}, QuvColors::secondary, view);
  summary_->setObjectName(QStringLiteral("summary"));
  search_->rows()->addWidget(summary_);
  search_->setFooter(qtext(texts::searchFooter));
  column->addWidget(search_);

  // The chosen provider's key.
  keys_ = new FormSection(qtext(texts::keyHeader), *view.appearance);
  keys_->setObjectName(QStringLiteral("keySection"));
  // Both callbacks look up shown_.provider when they run, so this one row serves whichever
  // provider is chosen at that moment.
  keyRow_ = new SecretKeyRow(qtext(texts::keyInUse), qtext(texts::newKey), view,
                             {.save = [this](const std::string& key) { return saveKey(key); },
                              .forget = [this] { forgetKey(); }});
  keyRow_->setObjectName(QStringLiteral("key"));
  keys_->rows()->addWidget(keyRow_);
  failureLabel_ = captionLabel({}, QuvColors::danger, view);
  failureLabel_->setObjectName(QStringLiteral("failure"));
  keys_->rows()->addWidget(failureLabel_);
  // The footer is set before the lookup because findChild returns null when no child has that
  // name, and refreshKeys() writes through this pointer without a check.
  keys_->setFooter({});
  keyFooter_ = keys_->findChild<QLabel*>(QStringLiteral("section.footer"));
  column->addWidget(keys_);

  // The search relay.
  relay_ = new FormSection(qtext(texts::relayHeader), *view.appearance);
  relay_->setObjectName(QStringLiteral("relaySection"));
  addressRow_ = new KeyPathRow("row:web_search.base_url", view);
  addressRow_->add(title(texts::address));
  address_ = new SavedText({}, qtext(texts::signInServer),
                           [write](const std::string& text) { write(baseURLKey)(service_writes::text(text)); });
  address_->setObjectName(QStringLiteral("address"));
  addressRow_->add(address_);
  relay_->rows()->addWidget(addressRow_);
  toolsRow_ = new KeyPathRow("row:web_search.tool", view);
  toolsRow_->add(title(texts::toolOrder));
  // The placeholder joins the default tools with the same ", " that refresh() uses for the
  // configured ones, so both read alike.
  tools_ = new SavedText({}, QString::fromStdString(joined(SearchRelay::defaultTools(), ", ")),
                         [write](const std::string& text) { write(toolKey)(web_search_writes::tools(text)); });
  tools_->setObjectName(QStringLiteral("tools"));
  toolsRow_->add(tools_);
  relay_->rows()->addWidget(toolsRow_);
  auto* toolsHint = captionLabel(
      qtext(texts::toolsHintLead) + QString::fromStdString(joined(SearchRelay::defaultTools(), " → ")) + ".",
      QuvColors::secondary, view);
  toolsHint->setObjectName(QStringLiteral("toolsHint"));
  relay_->rows()->addWidget(toolsHint);
  column->addWidget(relay_);

  // The searches of one session.
  limit_ = new FormSection(qtext(texts::limitHeader), *view.appearance);
  limit_->setObjectName(QStringLiteral("limitSection"));
  limitRow_ = new KeyPathRow("row:web_search.max_per_session", view);
  limitRow_->add(title(texts::perSession));
  limitField_ = new TokensField(std::nullopt, qtext(texts::limitPlaceholder), [write](std::optional<std::int64_t> n) {
    write(limitKey)(SettingRow::writeTokens(n));
  });
  limitRow_->add(limitField_);
  limit_->rows()->addWidget(limitRow_);
  budgetNote_ = new WarningLine({}, view, nullptr, "info.circle", &QuvColors::secondary);
  budgetNote_->setObjectName(QStringLiteral("budgetNote"));
  limit_->rows()->addWidget(budgetNote_);
  auto* limitHint = captionLabel(qtext(texts::limitHint), QuvColors::secondary, view);
  limitHint->setObjectName(QStringLiteral("limitHint"));
  limit_->rows()->addWidget(limitHint);
  column->addWidget(limit_);
  // Takes up the spare height, so the sections stay at the top when others are hidden.
  column->addStretch(1);

  // Two publishers are needed: settings changes come from the model, the keysReady change from the
  // account.
  coalescer_.watch(model.publisher());
  coalescer_.watch(account_.publisher);
  // A settings change is tested first because refresh() redraws the key row too; a batch holding
  // both kinds therefore needs one call. keysReady alone leaves the other sections untouched.
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this](const std::vector<Field>& fields) {
    if (std::ranges::any_of(fields, service_page::settingsField)) {
      refresh();
    } else if (std::ranges::any_of(fields, [](const Field& field) { return field.is(AccountField::keysReady); })) {
      refreshKeys();
    }
  });
  refresh();
}

// When the configuration cannot be read, this shows the problem, hides the four sections and
// returns before shown_ is assigned, so shown_ keeps the last readable configuration.
void WebSearchSettings::refresh() {
  (void)*model_.state().settingsRevision;
  const auto settings = model_.settings(service_page::folder(model_));
  const auto config = settings->webSearch();
  problem_->setVisible(!config);
  for (QWidget* section : {static_cast<QWidget*>(search_), static_cast<QWidget*>(keys_),
                           static_cast<QWidget*>(relay_), static_cast<QWidget*>(limit_)}) {
    // For keys_ and relay_ this is only a first step: with a readable configuration the provider
    // decides about them again below.
    section->setVisible(config.has_value());
  }
  if (!config) {
    problem_->setProblem(config.error().description);
    return;
  }
  // Must come before refreshKeys(), which takes the provider from shown_ and not from an argument.
  shown_ = *config;
  const std::string& provider = config->provider;

  providerRow_->setLayer(settings->layer(providerKey));
  showProviders(provider);
  summary_->setText(qtext(texts::now) + QString::fromStdString(web_search_setup::summary(*config)));

  keys_->setVisible(hasKeySection(provider));
  refreshKeys();

  // The default provider gets the tool order without the address row, "relay" gets both, and
  // "brave" hides the whole section.
  relay_->setVisible(provider.empty() || provider == "relay");
  addressRow_->setVisible(provider == "relay");
  addressRow_->setLayer(settings->layer(baseURLKey));
  address_->setValue(config->baseURL);
  toolsRow_->setLayer(settings->layer(toolKey));
  tools_->setValue(joined(config->tools, ", "));

  limitRow_->setLayer(settings->layer(limitKey));
  // A limit below 1 becomes an empty field: 0 shows nothing, 5 shows 5.
  limitField_->setValue(config->maxPerSession >= 1 ? std::optional(config->maxPerSession) : std::nullopt);
  const auto override = WebSearchConfig::budgetOverride(searchKeys_.environment());
  budgetNote_->setVisible(override.has_value());
  if (override) {
    // The particle follows the number's Korean reading, so it is chosen at run time: 20 gives
    // "20이" and 5 gives "5가".
    const std::string number = std::to_string(*override);
    budgetNote_->label()->setText(qtext(texts::budgetNoteLead) +
                                  QString::fromStdString(korean::withParticle(number, korean::Particle::subject)) +
                                  qtext(texts::budgetNoteTail));
  }
}

// Rebuilds the whole list each time, which also drops an unknown entry added by an earlier call.
void WebSearchSettings::showProviders(const std::string& provider) {
  // Clearing and refilling would otherwise send out index changes while the list is half built.
  const QSignalBlocker blocker(picker_);
  picker_->clear();
  int selected = -1;
  for (const ProviderChoice& choice : providerChoices) {
    // The count before adding is the index the item is about to get: for "tavily" two items are
    // in, so selected becomes 2.
    if (choice.id == provider) selected = picker_->count();
    picker_->addItem(qtext(choice.label), qtext(choice.id));
  }
  // A value in force that is none of them stays selected, marked.
  if (selected < 0) {
    selected = picker_->count();
    picker_->addItem(QString::fromStdString(provider) + qtext(texts::unknownValue), QString::fromStdString(provider));
  }
  picker_->setCurrentIndex(selected);
}

// Leaves the row as it was for a provider without a key section, since refresh() has hidden it.
void WebSearchSettings::refreshKeys() {
  const std::string& provider = shown_.provider;
  if (!hasKeySection(provider)) return;
  // The row learns where the key comes from and whether one is stored, but is not handed the key
  // itself.
  keyRow_->showSource(searchKeys_.label(provider, shown_), searchKeys_.stored(provider).has_value(),
                      *account_.keysReady);
  failureLabel_->setVisible(failure_.has_value());
  failureLabel_->setText(failure_ ? QString::fromStdString(*failure_) : QString());
  keyFooter_->setText(QString::fromStdString(footerFor(provider)));
}

// failure_ is settled before refreshKeys() draws it, and a successful save clears an earlier
// message. The result goes back to the key row that asked for the save.
bool WebSearchSettings::saveKey(const std::string& key) {
  const auto stored = searchKeys_.store(key, shown_.provider);
  failure_ = stored ? std::nullopt : std::optional(std::string(texts::saveFailed) + describe(stored.error()));
  ++keyRevision_;
  refreshKeys();
  return stored.has_value();
}

void WebSearchSettings::forgetKey() {
  // A failed removal is shown nowhere: the source line tells what is still stored.
  (void)searchKeys_.forget(shown_.provider);
  ++keyRevision_;
  refreshKeys();
}

}  // namespace quv::app
