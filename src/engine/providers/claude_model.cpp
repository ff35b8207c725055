/*
 * Reads and writes model entries as JSON and picks the newest version in each model family. A
 * display name is cut into words and its second word into numbers; latestModels does this over the
 * list twice, first to find each family's highest version and then to filter. Nothing is kept
 * between calls.
 */
#include "engine/providers/claude_model.h"

#include <charconv>
#include <map>

#include "engine/base/text.h"
#include "engine/json/json_members.h"

namespace quv {

JSONValue ClaudeModel::json() const {
  return JSONObject{{"value", value}, {"displayName", displayName}, {"description", description}};
}

std::optional<ClaudeModel> ClaudeModel::fromJSON(const JSONValue& json) {
  if (!json.isObject()) return std::nullopt;
  auto text = [&](std::string_view key) { return json_members::stringMember(json, key).value_or(""); };
  return ClaudeModel{text("value"), text("displayName"), text("description")};
}

namespace claude_cli {

namespace {

// Empty pieces are kept, so "4..1" split at '.' gives "4", "" and "1", and an empty text gives one
// empty piece. This is how familyVersion comes to reject doubled spaces and dots.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return pieces;
    start = at + 1;
  }
}

std::optional<long long> decimal(std::string_view piece) {
  if (piece.empty()) return std::nullopt;
  long long n = 0;
  auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
  // from_chars reads a leading minus, so a negative number is turned down here, as are overflow
  // and leftover characters.
  if (error != std::errc() || end != piece.data() + piece.size() || n < 0) return std::nullopt;
  return n;
}

}  // namespace

std::optional<FamilyVersion> familyVersion(std::string_view displayName) {
  const auto words = split(text::trim(displayName, text::TrimSet::spaceSeparators), ' ');
  if (words.size() != 2 || words[0].empty()) return std::nullopt;
  FamilyVersion out{std::string(words[0]), {}};
  for (std::string_view piece : split(words[1], '.')) {
    auto n = decimal(piece);
    if (!n) return std::nullopt;
    out.version.push_back(*n);
  }
  return out;
}

std::vector<ClaudeModel> latestModels(const std::vector<ClaudeModel>& models) {
  std::map<std::string, std::vector<long long>, std::less<>> highest;
  for (const ClaudeModel& model : models) {
    if (auto fv = familyVersion(model.displayName)) {
      auto [it, added] = highest.try_emplace(fv->family, fv->version);
      // An entry is only ever raised: [4, 1] replaces [4], and [4, 10] replaces [4, 1].
      if (!added && it->second < fv->version) it->second = fv->version;
    }
  }
  std::vector<ClaudeModel> kept;
  for (const ClaudeModel& model : models) {
    auto fv = familyVersion(model.displayName);
    if (!fv || !(fv->version < highest.at(fv->family))) kept.push_back(model);
  }
  return kept;
}

}  // namespace claude_cli

}  // namespace quv
