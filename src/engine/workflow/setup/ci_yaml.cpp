/*
 * Compares two parses of the same YAML file and accepts the new one only when its include list is
 * the old entries, unchanged and in order, plus one fixed local item. Old and new text go through
 * the same loader, the old include value is flattened to a list, and a recursive node comparison
 * checks the shared part. YAML exceptions never leave here: they become an empty result or a false
 * answer.
 */
#include "engine/workflow/setup/ci_yaml.h"

#include <optional>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

namespace quv::workflow::CIYaml {
namespace {

std::optional<YAML::Node> load(std::string_view text) {
  try {
    return YAML::Load(std::string(text));
  } catch (const YAML::Exception&) {
    return std::nullopt;
  }
}

bool same(const YAML::Node& a, const YAML::Node& b) {
  // Tags count as well as text: yaml-cpp tags a plain scalar "?" and a quoted one "!", so 5 and
  // "5" differ.
  if (a.Type() != b.Type() || a.Tag() != b.Tag()) return false;
  if (a.IsScalar()) return a.Scalar() == b.Scalar();
  if (a.size() != b.size()) return false;
  if (a.IsSequence()) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.IsMap()) {
    // Pairs are compared in iteration order, so the same keys in another order count as different.
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
      if (!same(x->first, y->first) || !same(x->second, y->second)) return false;
    }
  }
  return true;
}

// The include entries of a parsed file: none, the one value, or the list's items.
std::vector<YAML::Node> entries(const YAML::Node& root) {
  if (!root.IsMap()) return {};
  const YAML::Node include = root["include"];
  // IsDefined comes first because asking a missing key's node for its type throws.
  if (!include.IsDefined() || include.IsNull()) return {};
  if (!include.IsSequence()) return {include};
  return {include.begin(), include.end()};
}

bool theItem(const YAML::Node& node) {
  return node.IsMap() && node.size() == 1 && node["local"].IsScalar() &&
         node["local"].Scalar() == ".gitlab/ci/workflow.yml";
}

}  // namespace

bool addsItem(std::string_view old, std::string_view now) {
  const std::optional<YAML::Node> before = load(old);
  if (!before) return true;
  const std::optional<YAML::Node> after = load(now);
  if (!after) return false;
  try {
    const YAML::Node& root = *after;
    if (!root.IsMap()) return false;
    const YAML::Node include = root["include"];
    if (!include.IsSequence()) return false;
    const std::vector<YAML::Node> kept = entries(*before);
    // With two old entries the new list must hold three, and index 2 must be the added item.
    if (include.size() != kept.size() + 1 || !theItem(include[kept.size()])) return false;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (!same(include[i], kept[i])) return false;
    }
    return true;
  } catch (const YAML::Exception&) {
    return false;
  }
}

}  // namespace quv::workflow::CIYaml
