/*
 * Reads, writes and serves one row of the user's model table. `parse` goes through the members in
 * a fixed order and stops at the first fault, with small readers that separate a wrong value (an
 * error) from an absent one (an empty optional). What the row leaves out is not stored but derived
 * on demand: `address`, `wireProtocol` and `keyVariable` work from the fields, and `makeProvider`
 * combines the first two to choose and build the provider. The static helpers normalise addresses
 * and check names without needing a row.
 */
#include "engine/providers/user_model_row.h"

#include <algorithm>
#include <cmath>

#include "engine/base/text.h"
#include "engine/json/json_members.h"
#include "engine/providers/anthropic_provider.h"
#include "engine/providers/default_endpoints.h"
#include "engine/providers/ollama_provider.h"
#include "engine/providers/openai_provider.h"
#include "engine/providers/web_address.h"
#include "engine/base/trailing_slashes.h"

namespace quv {

namespace {

// The reader's messages, in the order `parse` can give them.
namespace messages {

std::string notAnObject() { return "models: each item must be an object"; }
std::string notAString(std::string_view member) { return "\"" + std::string(member) + "\" must be a string"; }
std::string idRequired() { return "models: \"id\" is required"; }
std::string unknownProvider(std::string_view id, std::string_view provider) {
  std::string list;
  for (std::string_view known : UserModelRow::providers) {
    if (!list.empty()) list += ", ";
    list += known;
  }
  return "model " + std::string(id) + ": unknown provider " + std::string(provider) + " (" + list + ")";
}
std::string unknownProtocol(std::string_view id, std::string_view protocol) {
  return "model " + std::string(id) + ": unknown protocol " + std::string(protocol) + " (openai|anthropic|ollama)";
}
std::string baseURLRequired(std::string_view id, std::string_view provider) {
  return "model " + std::string(id) + ": \"base_url\" is required for " + std::string(provider);
}
std::string notANumber(std::string_view member) { return "\"" + std::string(member) + "\" must be a number"; }
std::string negative(std::string_view id, std::string_view member) {
  return "model " + std::string(id) + ": \"" + std::string(member) + "\" must not be negative";
}
std::string visionNotBoolean(std::string_view id) {
  return "model " + std::string(id) + ": \"vision\" must be true or false";
}
std::string badPricing(std::string_view id) {
  return "model " + std::string(id) + ": \"pricing\" must be {\"in\": n, \"out\": n} (USD per 1M tokens)";
}
std::string badBaseURL(std::string_view id, std::string_view address) {
  return "model " + std::string(id) + ": bad base_url " + std::string(address);
}

}  // namespace messages

using Fail = std::unexpected<UserModelRow::Invalid>;
Fail fail(std::string message) { return Fail(UserModelRow::Invalid{std::move(message)}); }

using json_members::present;

// A string as written, or absent when it is blank after trimming spaces and tabs.
std::expected<std::optional<std::string>, UserModelRow::Invalid> readText(const JSONObject& object,
                                                                          std::string_view member) {
  const JSONValue* value = present(object, member);
  if (!value) return std::nullopt;
  const std::string* text = value->asString();
  if (!text) return fail(messages::notAString(member));
  if (text::trim(*text, text::TrimSet::spacesAndTabs).empty()) return std::nullopt;
  // Trimming only decides whether the text is blank; the value keeps its surrounding spaces, so "
  // openai" as a provider is later refused as unknown.
  return *text;
}

std::expected<std::optional<double>, UserModelRow::Invalid> readNumber(const JSONObject& object,
                                                                       std::string_view member) {
  const JSONValue* value = present(object, member);
  if (!value) return std::nullopt;
  const double* number = value->asNumber();
  if (!number) return fail(messages::notANumber(member));
  return *number;
}

// A token count: negative (or NaN) refused, zero absent, anything else cut to its whole part. Counts
// beyond the 64-bit range are clamped to it.
std::expected<std::optional<std::int64_t>, UserModelRow::Invalid> readCount(const JSONObject& object,
                                                                            std::string_view member,
                                                                            std::string_view id) {
  auto number = readNumber(object, member);
  if (!number) return std::unexpected(number.error());
  // Two layers: the outer one holds the error, the inner one says whether the member was there.
  if (!*number) return std::nullopt;
  const double d = **number;
  // NaN fails every comparison, so `d < 0` alone would let it through to the integer conversion.
  if (std::isnan(d) || d < 0) return fail(messages::negative(id, member));
  // Zero stands for "not set": 0 gives an absent count, while 8192.9 gives 8192.
  if (d == 0) return std::nullopt;
  return json::saturatingInt(d);
}

std::expected<std::optional<ModelPricing>, UserModelRow::Invalid> readPricing(const JSONObject& object,
                                                                              std::string_view id) {
  const JSONValue* value = present(object, "pricing");
  if (!value) return std::nullopt;
  const JSONObject* members = value->asObject();
  if (!members) return fail(messages::badPricing(id));
  ModelPricing pricing;
  // Each name is paired with the address of the field it fills, so both prices get the same
  // checks. A missing name leaves its field at the default of `ModelPricing`.
  for (auto [name, field] : {std::pair{"in", &pricing.input}, std::pair{"out", &pricing.output}}) {
    auto it = members->find(std::string_view(name));
    if (it == members->end()) continue;
    const double* number = it->second.asNumber();
    if (!number || std::isnan(*number) || *number < 0) return fail(messages::badPricing(id));
    *field = *number;
  }
  // A price of zero both ways is treated as no price given, so the row does not write it back
  // either.
  if (pricing.input == 0 && pricing.output == 0) return std::nullopt;
  return pricing;
}

bool listed(std::string_view value, const auto& list) { return std::ranges::find(list, value) != list.end(); }

}  // namespace

std::expected<UserModelRow, UserModelRow::Invalid> UserModelRow::parse(const JSONValue& element) {
  const JSONObject* object = element.asObject();
  if (!object) return fail(messages::notAnObject());

  UserModelRow row;
  // The id is read first because most of the later messages name the model by it.
  auto id = readText(*object, "id");
  if (!id) return std::unexpected(id.error());
  if (!*id) return fail(messages::idRequired());
  row.id = std::move(**id);

  auto provider = readText(*object, "provider");
  if (!provider) return std::unexpected(provider.error());
  // Without a provider the row keeps the field's default, "polvane", which then passes the same
  // check as a written one.
  if (*provider) row.provider = std::move(**provider);
  // The comparison is exact, so "OpenAI" is refused.
  if (!listed(row.provider, providers)) return fail(messages::unknownProvider(row.id, row.provider));

  // The order of the pairs is also the order in which faults are reported. A blank member ends up
  // as an absent field, not as an empty string.
  for (auto [member, field] : {std::pair{"protocol", &row.protocolName}, std::pair{"base_url", &row.baseURL},
                               std::pair{"env_key", &row.envKey}, std::pair{"key", &row.key}}) {
    auto text = readText(*object, member);
    if (!text) return std::unexpected(text.error());
    *field = std::move(*text);
  }
  // Checked here so that `wireProtocol`, which returns a stored protocol unchanged, gives a known
  // name for parsed rows.
  if (row.protocolName && !listed(*row.protocolName, protocols)) {
    return fail(messages::unknownProtocol(row.id, *row.protocolName));
  }
  // `address` has no default for these two providers, so without this check the fault would only
  // show up in `makeProvider`, as an empty address.
  if ((row.provider == "litellm" || row.provider == "polvane") && !row.baseURL) {
    return fail(messages::baseURLRequired(row.id, row.provider));
  }

  auto window = readCount(*object, "context_window", row.id);
  if (!window) return std::unexpected(window.error());
  row.contextWindow = *window;
  auto compact = readCount(*object, "auto_compact_tokens", row.id);
  if (!compact) return std::unexpected(compact.error());
  row.autoCompactTokens = *compact;

  if (const JSONValue* vision = present(*object, "vision")) {
    const bool* flag = vision->asBool();
    if (!flag) return fail(messages::visionNotBoolean(row.id));
    // A written `false` is kept as a present value and stays distinct from a member that was left
    // out.
    row.vision = *flag;
  }
  auto pricing = readPricing(*object, row.id);
  if (!pricing) return std::unexpected(pricing.error());
  row.pricing = *pricing;
  return row;
}

// The id and provider are written unconditionally, so a row read without a provider comes back
// with "polvane" spelled out. Counts go out as doubles, the number type of the JSON value.
JSONValue UserModelRow::json() const {
  JSONObject out{{"id", id}, {"provider", provider}};
  if (protocolName) out.emplace("protocol", *protocolName);
  if (baseURL) out.emplace("base_url", *baseURL);
  if (envKey) out.emplace("env_key", *envKey);
  if (key) out.emplace("key", *key);
  if (contextWindow) out.emplace("context_window", static_cast<double>(*contextWindow));
  if (autoCompactTokens) out.emplace("auto_compact_tokens", static_cast<double>(*autoCompactTokens));
  if (vision) out.emplace("vision", *vision);
  if (pricing) out.emplace("pricing", pricing->json());
  return out;
}

std::string UserModelRow::address() const {
  if (baseURL) return *baseURL;
  if (provider == "openai") return std::string(default_endpoints::openai);
  if (provider == "anthropic") return std::string(default_endpoints::anthropic);
  if (provider == "ollama") {
    // The "/v1" suffix is added only when the row itself asks for the "openai" protocol; an absent
    // protocol compares unequal.
    return std::string(default_endpoints::ollama) + (protocolName == "openai" ? "/v1" : "");
  }
  return {};
}

std::string UserModelRow::wireProtocol() const {
  if (protocolName) return *protocolName;
  if (provider == "anthropic") return "anthropic";
  if (provider == "ollama") return trimmed(address()).ends_with("/v1") ? "openai" : "ollama";
  return "openai";
}

std::optional<std::string> UserModelRow::keyVariable() const {
  // An explicit variable wins for every provider, including "ollama", which otherwise has none.
  // Only the name is returned; the variable is not read here.
  if (envKey) return envKey;
  if (provider == "ollama") return std::nullopt;
  if (provider == "litellm") return "LITELLM_API_KEY";
  if (provider == "anthropic") return "ANTHROPIC_API_KEY";
  if (provider == "polvane") return "QUV_API_KEY";
  return "OPENAI_API_KEY";
}

std::expected<std::shared_ptr<ModelProvider>, ProviderError> UserModelRow::makeProvider(
    const std::optional<std::string>& apiKey, std::shared_ptr<const LineTransport> transport) const {
  // The address is kept as written for the error message, while the check and the provider use the
  // form without trailing slashes.
  const std::string written = address();
  const std::string base(withoutTrailingSlashes(written));
  if (!isWebAddress(base)) return std::unexpected(ProviderError::invalidResponse(messages::badBaseURL(id, written)));
  const std::string protocol = wireProtocol();
  if (protocol == "anthropic") {
    // This provider takes a plain string, so a missing key becomes an empty one; the other two
    // receive the optional itself.
    return std::make_shared<AnthropicProvider>(base, AnthropicProvider::Auth::apiKey(apiKey.value_or("")), true,
                                               std::vector<std::string>{}, std::move(transport));
  }
  // Only the Ollama provider is given the row's context window.
  if (protocol == "ollama") return std::make_shared<OllamaProvider>(base, apiKey, contextWindow, std::move(transport));
  // Reached for "openai", and also for a protocol name outside the list if the row was filled in
  // without `parse`.
  return std::make_shared<OpenAICompatibleProvider>(base, apiKey, std::move(transport));
}

std::string UserModelRow::trimmed(std::string_view address) {
  return std::string(withoutTrailingSlashes(text::lowercased(text::trim(address, text::TrimSet::spacesAndTabs))));
}

std::string UserModelRow::secretName(std::string_view address) {
  const std::string normal = trimmed(address);
  std::string out = "provider-";
  for (std::size_t i = 0; i < normal.size();) {
    // `next` is the end of the scalar that starts at `i`. A character of several bytes lies more
    // than one byte ahead, so it is replaced as a whole: "é" gives one "_", not two.
    const std::size_t next = text::nextScalarBoundary(normal, i + 1);
    const char c = normal[i];
    const bool kept = next == i + 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                        c == '-' || c == '.');
    out += kept ? c : '_';
    i = next;
  }
  return out;
}

// Plain ranges keep the test independent of the locale. "API_KEY2" passes; "2KEY" and "api_key"
// fail.
bool UserModelRow::isEnvName(std::string_view name) {
  if (name.empty()) return false;
  auto upperOrUnderscore = [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!upperOrUnderscore(name.front())) return false;
  return std::ranges::all_of(name, [&](char c) { return upperOrUnderscore(c) || (c >= '0' && c <= '9'); });
}

}  // namespace quv
