/*
 * Finds a model's context window by asking the server up to two questions. detect looks through
 * the running models first, and only when that gives no size asks about the model itself, reading
 * the Modelfile parameters before the cloud figure. The helpers turn a failure, a wrong type or a
 * size that is not positive into nothing, which lets the next source be tried. Nothing is stored,
 * so each call of detect or vision asks the server anew.
 */
#include "engine/providers/ollama_context.h"

#include <charconv>
#include <vector>

#include "engine/base/text.h"
#include "engine/json/json_members.h"
#include "engine/net/http_helpers.h"
#include "engine/net/strict_url.h"
#include "engine/providers/quv_models.h"

namespace quv::ollama_context {

namespace {

// One request; nothing for a bad address, a failed send, a status outside 2xx or a body that is not a
// JSON object.
std::optional<JSONValue> ask(std::string_view baseURL, std::string_view path, const std::optional<JSONValue>& body,
                             const std::optional<std::string>& key, const HTTPClient& http, std::stop_token stop) {
  while (baseURL.ends_with('/')) baseURL.remove_suffix(1);
  HTTPRequest request{.url = std::string(baseURL) + std::string(path)};
  // Checked before sending, so an address that does not parse never reaches the HTTP client.
  if (!strict_url::parse(request.url)) return std::nullopt;
  if (body) {
    request.method = "POST";
    request.body = body->jsonString();
    request.setHeader("Content-Type", "application/json");
  }
  if (key && !key->empty()) request.setHeader("Authorization", "Bearer " + *key);
  auto answer = http.send(request, std::move(stop));
  if (!answer || answer->response.status < 200 || answer->response.status > 299) return std::nullopt;
  auto object = http::object(answer->body);
  if (!object) return std::nullopt;
  return JSONValue(std::move(*object));
}

std::optional<JSONValue> show(std::string_view baseURL, std::string_view model, const std::optional<std::string>& key,
                              const HTTPClient& http, std::stop_token stop) {
  return ask(baseURL, "/api/show", JSONValue(JSONObject{{"model", std::string(model)}}), key, http, std::move(stop));
}

// Lower-cased, one trailing ":latest" dropped.
std::string comparable(std::string_view name) {
  std::string lower = text::lowercased(name);
  // ":latest" has seven characters: "Llama3:latest" becomes "llama3" and so equals a plain
  // "llama3".
  if (lower.ends_with(":latest")) lower.resize(lower.size() - 7);
  return lower;
}

std::optional<std::int64_t> positive(const JSONValue* value) {
  if (!value) return std::nullopt;
  auto whole = value->intValue();
  if (whole && *whole > 0) return whole;
  return std::nullopt;
}

// Gives the context length of the first running entry that matches by "name" or "model" and states
// a positive length. A matching entry without one does not end the search.
std::optional<std::int64_t> loaded(const JSONValue& answer, std::string_view model) {
  const JSONValue* list = answer.find("models");
  if (!list || !list->isArray()) return std::nullopt;
  const std::string wanted = comparable(model);
  for (const JSONValue& element : *list->asArray()) {
    if (!element.isObject()) continue;
    const bool named = comparable(json_members::stringMember(element, "name").value_or("")) == wanted ||
                       comparable(json_members::stringMember(element, "model").value_or("")) == wanted;
    if (!named) continue;
    if (auto size = positive(element.find("context_length"))) return size;
  }
  return std::nullopt;
}

// Splits at runs of spaces and tabs and gives no empty words, so a name and value set apart by
// several blanks still come out as two words. The words are views into the line.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// An optional sign and decimal digits, nothing else.
std::optional<std::int64_t> decimal(std::string_view word) {
  // from_chars does not take a plus sign, so it is dropped first. A minus is read, and
  // modelfileNumCtx turns the negative number down.
  if (word.starts_with('+')) word.remove_prefix(1);
  if (word.empty() || word == "-") return std::nullopt;
  std::int64_t n = 0;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), n);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return n;
}

std::optional<std::int64_t> modelfileNumCtx(const JSONValue& answer) {
  auto parameters = json_members::stringMember(answer, "parameters");
  if (!parameters) return std::nullopt;
  // A view into parameters, which has to stay alive and unchanged until the loop ends.
  std::string_view rest = *parameters;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // The last line may have no line feed; rest then becomes empty and the loop ends after that
    // line.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const auto parts = words(line);
    // The line "num_ctx 8192" gives 8192. A num_ctx line whose value is not a positive number is
    // passed over, and a later one can still count.
    if (parts.size() < 2 || parts[0] != "num_ctx") continue;
    if (auto n = decimal(parts[1]); n && *n > 0) return n;
  }
  return std::nullopt;
}

std::optional<std::int64_t> cloudMaximum(const JSONValue& answer, std::string_view model) {
  const std::string lower = text::lowercased(model);
  if (!lower.ends_with(":cloud") && !lower.ends_with("-cloud")) return std::nullopt;
  const JSONValue* info = answer.find("model_info");
  if (!info || !info->isObject()) return std::nullopt;
  for (const auto& [key, value] : *info->asObject()) {  // keys in ascending order
    // Only the end of the key is compared, so "llama.context_length" matches whatever stands
    // before the dot.
    if (!std::string_view(key).ends_with(".context_length")) continue;
    if (auto size = positive(&value)) return size;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Window> detect(std::string_view baseURL, std::string_view model, const std::optional<std::string>& key,
                             const HTTPClient& http, std::stop_token stop) {
  // The stop token is copied here because show needs it again. A failed request is not final: the
  // model itself is still asked about.
  if (auto running = ask(baseURL, "/api/ps", std::nullopt, key, http, stop)) {
    if (auto size = loaded(*running, model)) return Window{*size, WindowSource::ollamaLoaded};
  }
  auto answer = show(baseURL, model, key, http, stop);
  if (!answer) return std::nullopt;
  if (auto size = modelfileNumCtx(*answer)) return Window{*size, WindowSource::ollamaModelfile};
  if (auto size = cloudMaximum(*answer, model)) return Window{*size, WindowSource::ollamaCloud};
  return std::nullopt;
}

std::optional<bool> vision(std::string_view baseURL, std::string_view model, const std::optional<std::string>& key,
                           const HTTPClient& http, std::stop_token stop) {
  auto answer = show(baseURL, model, key, http, std::move(stop));
  if (!answer) return std::nullopt;
  return quv_models::vision(*answer);
}

}  // namespace quv::ollama_context
