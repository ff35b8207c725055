/*
 * Decodes the old and new bytes of both seal files, walks a fixed table of routes through each
 * document and records a change where the displayed texts differ. Old bytes are optional and may
 * be malformed, so absent, undecodable and oddly shaped values each become a fixed mark instead of
 * an error. No state is shared between calls; the changes gather in a vector passed down by
 * reference.
 */
#include "engine/workflow/init/bootstrap_changes.h"

#include <string_view>

#include "engine/workflow/init/bootstrap_patterns.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jsonv_repr.h"

namespace quv::workflow::WorkflowBootstrap {
namespace {

constexpr std::string_view kNone = "(없음)";
constexpr std::string_view kUnread = "(읽지 못함)";
constexpr std::string_view kOutOfForm = "(형식 밖 값)";
// An empty list, a list of identifiers, an identifier, a digest or a release number.
constexpr std::string_view kShownForms =
    "^(\\[\\]|\\[[a-z0-9][a-z0-9._-]*(, [a-z0-9][a-z0-9._-]*)*\\]|[a-z0-9][a-z0-9._-]*|sha256:[0-9a-f]{64}|"
    "[0-9]+\\.[0-9]+\\.[0-9]+([-+][0-9A-Za-z.-]+)?)$";

struct Field {
  std::string_view label;
  std::vector<std::string_view> route;  // member names; "0" is the first element of an array
};

// Labels only name the field in the result, while routes do the lookup, so the two must be kept in
// step by hand. A field added here also needs its values covered by kShownForms, or its old value
// shows as kOutOfForm.
const Field kBindingFields[] = {
    {"project_id", {"project_id"}},
    {"sources/0/selector/value", {"sources", "0", "selector", "value"}},
    {"consumers", {"consumers"}},
};
const Field kLockFields[] = {
    {"project_id", {"project_id"}},
    {"binding_digest", {"binding_digest"}},
    {"sources/0/release_version", {"sources", "0", "release_version"}},
    {"sources/0/source_revision", {"sources", "0", "source_revision"}},
    {"sources/0/manifest_digest", {"sources", "0", "manifest_digest"}},
    {"lock_digest", {"lock_digest"}},
};

// The value at the end of the route, or nullptr when a step is missing or of the wrong kind.
const JV* follow(const JV& document, const std::vector<std::string_view>& route) {
  const JV* at = &document;
  for (std::string_view step : route) {
    // "0" is taken as an index before any member lookup, so a route cannot reach an object member
    // with that name.
    if (step == "0") {
      const JArray* elements = at->array();
      if (elements == nullptr || elements->empty()) return nullptr;
      at = &elements->front();
      continue;
    }
    const JObject* object = at->object();
    if (object == nullptr) return nullptr;
    at = (*object)[step];
    if (at == nullptr) return nullptr;
  }
  return at;
}

// Bytes that decode to something other than an object, such as a bare list, count as unreadable
// too, so callers may dereference object() unchecked.
std::optional<JV> objectOf(const std::optional<std::string>& bytes) {
  if (!bytes) return std::nullopt;
  auto decoded = JSONV::decode(*bytes);
  if (!decoded || decoded->object() == nullptr) return std::nullopt;
  return std::move(*decoded);
}

void compare(std::string_view file, const Field* begin, const Field* end, const std::optional<std::string>& previous,
             const std::string& next, std::vector<Change>& changes) {
  const std::optional<JV> before = objectOf(previous);
  const std::optional<JV> after = objectOf(next);
  for (const Field* field = begin; field != end; ++field) {
    std::string shownBefore;
    if (!previous) {
      shownBefore = kNone;
    } else if (!before) {
      shownBefore = kUnread;
    } else {
      const JV* value = follow(*before, field->route);
      shownBefore = show(value);
      // kNone is exempt because its parentheses match none of the shown forms; without the test a
      // missing field would read as kOutOfForm.
      if (shownBefore != kNone && !matches(kShownForms, shownBefore)) shownBefore = kOutOfForm;
    }
    std::string shownAfter = show(after ? follow(*after, field->route) : nullptr);
    // Displayed texts are compared, not values: a null member before and a missing one after both
    // give kNone, so no change is recorded.
    if (shownBefore == shownAfter) continue;
    changes.push_back({std::string(file) + " " + std::string(field->label), std::move(shownBefore), std::move(shownAfter)});
  }
}

}  // namespace

std::vector<Change> diff(const std::optional<std::string>& prevBinding, const std::optional<std::string>& prevLock,
                         const Seal& seal) {
  std::vector<Change> changes;
  compare("project.yaml", std::begin(kBindingFields), std::end(kBindingFields), prevBinding, seal.binding, changes);
  compare("lock.yaml", std::begin(kLockFields), std::end(kLockFields), prevLock, seal.lock, changes);
  return changes;
}

std::string lockDigest(const std::optional<std::string>& lock) {
  const std::optional<JV> document = objectOf(lock);
  if (!document) return {};
  const JV* digestValue = (*document->object())["lock_digest"];
  if (digestValue == nullptr || digestValue->string() == nullptr) return {};
  if (!matches(kDigestPattern, *digestValue->string())) return {};
  return *digestValue->string();
}

std::string show(const JV* value) {
  if (value == nullptr || value->isNull()) return std::string(kNone);
  // Strings leave here without quotes, which lets a digest or identifier match the patterns as it
  // stands.
  if (const std::string* text = value->string()) return *text;
  if (const JArray* elements = value->array()) {
    std::string out = "[";
    for (std::size_t i = 0; i < elements->size(); ++i) {
      if (i > 0) out += ", ";
      // A list of the strings a and b becomes [a, b], the list form kShownForms accepts.
      out += JSONV::str((*elements)[i]);
    }
    return out + "]";
  }
  return JSONV::repr(*value);
}

}  // namespace quv::workflow::WorkflowBootstrap
