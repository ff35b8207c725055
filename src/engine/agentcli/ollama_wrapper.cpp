/*
 * Holds the fixed rows of the two wrapped CLIs and the logic they share: judging a version answer,
 * finding the Ollama server and building a model entry. server prefers OLLAMA_HOST, cleaned up by
 * hostURL, then the first user row that speaks Ollama, then the default address; entry takes such
 * a row and joins it to the CLI's path and a model name.
 */
#include "engine/agentcli/ollama_wrapper.h"

#include "engine/base/text.h"
#include "engine/base/trailing_slashes.h"
#include "engine/net/strict_url.h"

namespace quv {

namespace {

constexpr std::string_view kHostVariable = "OLLAMA_HOST";
constexpr std::string_view kOllama = "ollama";

// The words of a line, split at white space.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < line.size()) {
    // Steps by whole scalars, because white space outside ASCII takes several bytes in UTF-8.
    const auto [scalar, length] = text::scalarAt(line, at);
    if (text::isWhiteSpace(scalar)) {
      if (at > start) out.push_back(line.substr(start, at - start));
      start = at + length;
    }
    at += length;
  }
  if (line.size() > start) out.push_back(line.substr(start));
  return out;
}

// The first non-empty line of the trimmed answer; empty for a blank answer.
std::string_view firstLine(std::string_view answer) {
  const std::string_view trimmed = text::trim(answer, text::TrimSet::whitespacesAndNewlines);
  return trimmed.empty() ? trimmed : text::firstNonEmptyLine(trimmed);
}

UserModelRow defaultServer(std::string baseURL) {
  UserModelRow row;
  row.provider = std::string(kOllama);
  row.protocolName = std::string(kOllama);
  row.baseURL = std::move(baseURL);
  return row;
}

}  // namespace

const OllamaWrapper& OllamaWrapper::codex() {
  static const OllamaWrapper row{"codex", "codex", "Codex", "OpenAI", "codex/", "codex-cli", {0, 142, 4}, {0, 143, 0}};
  return row;
}

const OllamaWrapper& OllamaWrapper::copilot() {
  static const OllamaWrapper row{"copilot", "copilot",     "Copilot", "GitHub", "copilot/",
                                 "copilot-cli", {1, 0, 80}, {1, 1, 0}};
  return row;
}

const std::vector<OllamaWrapper>& OllamaWrapper::all() {
  // These are copies at other addresses than codex() and copilot(), so rows have to be compared by
  // value, as version() does.
  static const std::vector<OllamaWrapper> rows{codex(), copilot()};
  return rows;
}

std::string OllamaWrapper::cacheName() const { return name + "-wrapper.json"; }

std::optional<OllamaWrapper::Version> OllamaWrapper::parseVersion(std::string_view answer) {
  for (std::string_view word : words(firstLine(answer))) {
    // An answer may end as a sentence: "1.0.80." is parsed as "1.0.80". Words that are no version
    // are passed over.
    if (word.ends_with('.')) word.remove_suffix(1);
    if (auto version = claude_cli::parseVersion(word)) return version;
  }
  return std::nullopt;
}

std::optional<std::string> OllamaWrapper::versionProblem(std::string_view answer) const {
  const auto version = parseVersion(answer);
  // An unreadable answer counts as a problem too. For a range of 0.142.4 to before 0.143.0,
  // 0.142.9 passes and 0.143.0 does not.
  if (!version) return name + " wrapper: unknown " + cli + " version " + std::string(firstLine(answer));
  // Element by element; of two versions where one begins the other, the shorter is the lower.
  if (!(*version < minVersion) && *version < maxVersion) return std::nullopt;
  return name + " wrapper: " + cli + " " + claude_cli::fmt(*version) + " is outside the tested range (" +
         claude_cli::fmt(minVersion) + " to before " + claude_cli::fmt(maxVersion) + ")";
}

UserModelRow OllamaWrapper::server(const Environment& environment, const std::vector<UserModelRow>& rows) {
  if (auto host = environment.find(std::string(kHostVariable)); host != environment.end()) {
    const std::string_view value = text::trim(host->second, text::TrimSet::spacesAndTabs);
    // A variable that is set but blank counts as unset, and the rows decide.
    if (!value.empty()) return defaultServer(hostURL(value));
  }
  for (const UserModelRow& row : rows) {
    if (row.wireProtocol() != kOllama) continue;
    UserModelRow found = row;
    // These values describe the model of the user's row, not the one entry() later puts in its
    // place. Only the copy is changed.
    found.contextWindow.reset();
    found.autoCompactTokens.reset();
    found.vision.reset();
    found.pricing.reset();
    return found;
  }
  return defaultServer(std::string(defaultBase));
}

std::string OllamaWrapper::hostURL(std::string_view value) {
  std::string text(value);
  // Without a scheme, "myhost:8080" would read as scheme "myhost".
  if (text.find("://") == std::string::npos) text = "http://" + text;
  auto parts = strict_url::parse(text);
  if (!parts || parts->host.empty()) return std::string(defaultBase);
  // The Ollama default applies whatever the scheme, so an https address without a port gets it as
  // well.
  if (!parts->port) parts->port = defaultPort;
  if (parts->host == "0.0.0.0") parts->host = "127.0.0.1";
  parts->query.reset();  // a host setting names a server, never a query or fragment
  parts->fragment.reset();
  auto rendered = strict_url::render(*parts);
  if (!rendered) return std::string(defaultBase);
  return std::string(withoutTrailingSlashes(*rendered));
}

std::string OllamaWrapper::v1(std::string_view base) {
  const std::string_view rest = withoutTrailingSlashes(base);
  if (rest.ends_with("/v1")) return std::string(rest);
  return std::string(rest) + "/v1";
}

QuvModel OllamaWrapper::entry(const std::string& path, const std::string& model, const UserModelRow& server) const {
  UserModelRow side = server;
  // The side row carries the bare model name and the server's address, while the entry's own id
  // has the prefix and its endpoint's baseURL holds the CLI's path.
  side.id = model;
  return QuvModel{.id = prefix + model,
                  .endpoint = QuvEndpoint{.provider = protocolName, .protocolName = protocolName, .baseURL = path},
                  .cliPath = path,
                  .side = std::move(side)};
}

}  // namespace quv
