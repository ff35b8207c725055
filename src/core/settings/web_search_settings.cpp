/*
 * Reads the web_search settings, finds a provider's key and builds the search tool for a run.
 * tool() leads through it: parse() checks the object, budget() gives the session maximum, and
 * provider() picks a backend and gets its key from WebSearchKeys or the sign-in. Problems travel
 * as Invalid texts and end inside the returned tool. A relay address must pass the plain-http
 * check before a key is paired with it.
 */
#include "core/settings/web_search_settings.h"

#include <cmath>

#include "core/settings/key_address.h"
#include "core/settings/stored_key_place.h"
#include "engine/base/decimal_integer.h"
#include "engine/base/text.h"
#include "engine/base/trailing_slashes.h"

namespace quv {

namespace {

using Invalid = WebSearchConfig::Invalid;

constexpr std::string_view notObject = "websearch: web_search must be an object";
constexpr std::string_view badTool = "websearch: web_search.tool must be a name or a list of names";
constexpr std::string_view noProvider =
    "websearch: no provider configured — set web_search.provider in the app's settings (brave, tavily or relay)";
constexpr std::string_view relayNoAddress =
    "websearch: relay provider requires an address — set web_search.base_url in the app's settings";
constexpr std::string_view relayNoKey =
    "websearch: relay provider requires a key — put one in Settings > 웹 검색, or set web_search.api_key in the "
    "app's settings";

std::string relayInClear(std::string_view address) {
  return "websearch: relay address " + std::string(address) +
         " is plain http to another machine, where a key would travel unencrypted — use an https address";
}

std::string needsKey(std::string_view provider, std::string_view variable, std::string_view signUp) {
  return "websearch: " + std::string(provider) + " provider requires an API key — set the " + std::string(variable) +
         " environment variable or put one in Settings > 웹 검색 (free tier at " + std::string(signUp) + ")";
}

// Turns an empty text into nothing, so that an api_key left blank counts as no key.
std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

// -2^63 and 2^63 as doubles: a truncated number in [low, high) fits the signed 64-bit range.
constexpr double low = -9223372036854775808.0;
// The upper bound is exclusive because 2^63 - 1 has no exact double: 2^63 itself is the nearest,
// and casting that to a signed 64-bit integer is undefined.
constexpr double high = 9223372036854775808.0;

}  // namespace

std::expected<WebSearchConfig, Invalid> WebSearchConfig::parse(const std::optional<JSONValue>& value) {
  WebSearchConfig config;
  if (!value || value->isNull()) return config;
  const JSONObject* object = value->asObject();
  if (!object) return std::unexpected(Invalid{std::string(notObject)});
  // Leaves the field empty when the member is absent or not a string, so a wrong kind here is no
  // error.
  const auto text = [&](std::string_view name, std::string& into) {
    const auto member = object->find(name);
    if (member != object->end() && member->second.isString()) into = *member->second.asString();
  };
  text("provider", config.provider);
  text("api_key", config.apiKey);
  text("base_url", config.baseURL);
  if (const auto tool = object->find("tool"); tool != object->end()) {
    const JSONValue& member = tool->second;
    if (const std::string* name = member.asString()) {
      // An empty name means no chain of its own, as a null or absent tool does. Inside a list an
      // empty name is an error instead: "" is accepted, [""] fails.
      if (!name->empty()) config.tools.push_back(*name);
    } else if (const JSONArray* names = member.asArray()) {
      for (const JSONValue& item : *names) {
        const std::string* name = item.asString();
        if (!name || name->empty()) return std::unexpected(Invalid{std::string(badTool)});
        config.tools.push_back(*name);
      }
    } else if (!member.isNull()) {
      return std::unexpected(Invalid{std::string(badTool)});
    }
  }
  if (const auto most = object->find("max_per_session"); most != object->end()) {
    if (const double* number = most->second.asNumber(); number && std::isfinite(*number)) {
      // The fraction is dropped before the range check, so 2.9 becomes 2 and 0.5 becomes 0, which
      // counts as not set. Negative numbers are kept here and passed over by budget().
      const double whole = std::trunc(*number);
      if (whole >= low && whole < high) config.maxPerSession = static_cast<std::int64_t>(whole);
    }
  }
  return config;
}

std::optional<std::int64_t> WebSearchConfig::budgetOverride(const Environment& environment) {
  if (const auto set = environment.find(std::string(budgetVariable)); set != environment.end()) {
    // Zero, a negative number or text that is no integer does not count as an override, so
    // budget() goes on to the settings.
    if (const auto number = decimalInteger(set->second); number && *number > 0) return *number;
  }
  return std::nullopt;
}

// With the variable at 50 and max_per_session at 10 the result is 50; without the variable it is
// 10; with max_per_session at 0 or -3 it is 20.
std::int64_t WebSearchConfig::budget(const Environment& environment) const {
  if (const auto set = budgetOverride(environment)) return *set;
  if (maxPerSession > 0) return maxPerSession;
  return defaultBudget;
}

std::expected<WebSearchConfig, WebSearchConfig::Invalid> LoadedSettings::webSearch() const {
  const JSONValue* found = value({"web_search"});
  return WebSearchConfig::parse(found ? std::optional<JSONValue>(*found) : std::nullopt);
}

std::optional<std::string_view> WebSearchKeys::variable(std::string_view provider) {
  if (provider == "brave") return "BRAVE_API_KEY";
  if (provider == "tavily") return "TAVILY_API_KEY";
  return std::nullopt;
}

std::string WebSearchKeys::secretName(std::string_view provider) { return "websearch-" + std::string(provider); }

// For "relay" and unknown names there is no variable, so this gives nothing and key() moves on to
// the store.
std::optional<std::string> WebSearchKeys::fromEnvironment(std::string_view provider) const {
  const auto name = variable(provider);
  if (!name) return std::nullopt;
  const auto value = environment_.find(std::string(*name));
  if (value == environment_.end() || value->second.empty()) return std::nullopt;
  return value->second;
}

std::optional<std::string> WebSearchKeys::stored(std::string_view provider) const {
  if (!store_) return std::nullopt;
  auto bytes = store_->read(secretName(provider));
  // The checks run from outside in: the read succeeded, an entry exists, it has bytes, and they
  // are valid UTF-8. The order matters, as each later test dereferences what the earlier one
  // established.
  if (!bytes || !*bytes || (*bytes)->empty() || !text::isValidUTF8(**bytes)) return std::nullopt;
  return **bytes;
}

SecretResult<void> WebSearchKeys::store(std::string_view key, std::string_view provider) const {
  // Requires store_ to be set, as forget() does. A key of white space alone is written as an empty
  // text, which stored() reads as no key.
  return store_->write(secretName(provider), text::trim(key, text::TrimSet::whitespacesAndNewlines));
}

SecretResult<void> WebSearchKeys::forget(std::string_view provider) const {
  return store_->remove(secretName(provider));
}

// config.apiKey is not tied to a provider: the same text serves whichever provider is asked for
// once its variable and stored entry give nothing.
std::optional<std::string> WebSearchKeys::key(std::string_view provider, const WebSearchConfig& config) const {
  if (auto value = fromEnvironment(provider)) return value;
  if (auto value = stored(provider)) return value;
  return nonEmpty(config.apiKey);
}

std::string WebSearchKeys::label(std::string_view provider, const WebSearchConfig& config) const {
  // A value from fromEnvironment() implies that variable() has a name, so the dereference holds.
  // Likewise a stored key on the next line implies that store_ is set.
  if (fromEnvironment(provider)) return "환경 변수 " + std::string(*variable(provider));
  if (stored(provider)) return storedKeyPlace(*store_, secretName(provider));
  if (!config.apiKey.empty()) return "설정 파일";
  return "없음";
}

namespace web_search_setup {

namespace {

// Wraps the key source as a callback, so the account key is fetched when the relay calls it, not
// while the tool is built. The lambda shares ownership of the source and turns its error into a
// ModelError.
SearchRelay::AccountKey accountKey(std::shared_ptr<KeySource> keys) {
  return [keys = std::move(keys)](const std::string& baseURL,
                                  std::stop_token stop) -> std::expected<std::string, ModelError> {
    auto key = keys->key(baseURL, stop);
    if (!key) return std::unexpected(key.error().modelError());
    return std::move(*key);
  };
}

bool hasSignIn(const std::optional<SignIn>& signIn) { return signIn && !signIn->baseURL.empty() && signIn->keys; }

}  // namespace

// Chooses by exact, case-sensitive name. An empty name means the sign-in server's relay with the
// account key; api_key is not consulted there.
std::expected<std::shared_ptr<const SearchProvider>, Invalid> provider(const WebSearchConfig& config,
                                                                       const WebSearchKeys& keys,
                                                                       const std::optional<SignIn>& signIn,
                                                                       const SearchHTTP& transport) {
  const std::string& name = config.provider;
  if (name.empty()) {
    if (!hasSignIn(signIn)) return std::unexpected(Invalid{std::string(noProvider)});
    if (key_address::plainElsewhere(signIn->baseURL)) return std::unexpected(Invalid{relayInClear(signIn->baseURL)});
    return std::make_shared<const SearchRelay>(signIn->baseURL, accountKey(signIn->keys), config.tools, transport);
  }
  if (name == "relay") {
    std::string address = config.baseURL;
    // A relay without an address of its own borrows the sign-in server's, even if the sign-in has
    // no key source; a fixed key is then needed.
    if (address.empty() && signIn) address = signIn->baseURL;
    if (address.empty()) return std::unexpected(Invalid{std::string(relayNoAddress)});
    if (key_address::plainElsewhere(address)) return std::unexpected(Invalid{relayInClear(address)});
    // A key set for the relay wins over the account key, also when the address is the sign-in
    // server's.
    if (auto fixed = keys.key("relay", config)) {
      return std::make_shared<const SearchRelay>(address, std::move(*fixed), config.tools, transport);
    }
    // The account key is offered only to the sign-in server itself. Without this comparison, a
    // base_url in the settings could direct that key to any other host. Trailing slashes are
    // ignored, so the same address written with and without one still matches.
    if (hasSignIn(signIn) && withoutTrailingSlashes(address) == withoutTrailingSlashes(signIn->baseURL)) {
      return std::make_shared<const SearchRelay>(address, accountKey(signIn->keys), config.tools, transport);
    }
    return std::unexpected(Invalid{std::string(relayNoKey)});
  }
  if (name == "brave") {
    auto key = keys.key("brave", config);
    if (!key) return std::unexpected(Invalid{needsKey("brave", "BRAVE_API_KEY", braveSignUp)});
    return std::make_shared<const BraveSearch>(std::move(*key), std::string(BraveSearch::defaultBase), transport);
  }
  if (name == "tavily") {
    auto key = keys.key("tavily", config);
    if (!key) return std::unexpected(Invalid{needsKey("tavily", "TAVILY_API_KEY", tavilySignUp)});
    return std::make_shared<const TavilySearch>(std::move(*key), std::string(TavilySearch::defaultBase), transport);
  }
  return std::unexpected(Invalid{"websearch: unknown provider \"" + name + "\" (supports: brave, tavily, relay)"});
}

// Returns a tool on each path; a tool built from a description has no backend and carries the
// problem instead. budget must not be null once the settings parse, as it is dereferenced.
std::shared_ptr<WebSearchTool> tool(const LoadedSettings& settings, const WebSearchKeys& keys,
                                    const std::optional<SignIn>& signIn, std::shared_ptr<SearchBudget> budget,
                                    const SearchHTTP& transport) {
  auto config = settings.webSearch();
  if (!config) return std::make_shared<WebSearchTool>(config.error().description, std::move(budget));
  // Set before the provider is chosen, and before budget is moved into the tool, so the maximum is
  // updated even when no backend can be built.
  budget->setMax(config->budget(keys.environment()));
  auto chosen = provider(*config, keys, signIn, transport);
  if (!chosen) return std::make_shared<WebSearchTool>(chosen.error().description, std::move(budget));
  return std::make_shared<WebSearchTool>(std::move(*chosen), std::move(budget));
}

// Describes the settings alone: it looks up no key and checks no address, so a line here does not
// mean that provider() will succeed.
std::string summary(const WebSearchConfig& config) {
  const std::vector<std::string>& chain = config.tools.empty() ? SearchRelay::defaultTools() : config.tools;
  std::string joined;
  for (const std::string& tool : chain) {
    // The arrow goes in only after the first name, so a chain of a and b reads "a → b".
    if (!joined.empty()) joined += " → ";
    joined += tool;
  }
  if (config.provider.empty()) return "로그인 서버의 검색 중계 (" + joined + ")";
  if (config.provider == "relay") {
    return "검색 중계 " + (config.baseURL.empty() ? std::string("로그인 서버") : config.baseURL) + " (" + joined + ")";
  }
  if (config.provider == "brave") return "Brave Search";
  if (config.provider == "tavily") return "Tavily";
  return "알 수 없는 제공자 " + config.provider;
}

}  // namespace web_search_setup

}  // namespace quv
