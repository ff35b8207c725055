/*
 * Turns a catalogue item and the loaded settings into plain data for one row, and turns edits back
 * into JSON values. derive() fills the fields common to all rows first, then visits the item's
 * kind to fill the members that kind uses; the rest keep their defaults. The write functions
 * return the value to store, or nothing where the key is to be removed. The tokens field works in
 * two stages: commit() cleans the typed text and parse() reads it strictly.
 */
#include "core/settings/setting_row.h"

#include <charconv>
#include <cmath>
#include <type_traits>

#include "core/settings/mode_label.h"
#include "engine/base/text.h"

namespace quv {

namespace {

// Joins several lambdas into one visitor. std::visit needs a call for each alternative of Kind, so
// a kind added to SettingItem does not compile until derive() handles it.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// The whole part of a number of at least 1, when it fits the signed 64-bit range.
std::optional<std::int64_t> wholeTokens(const JSONValue* value) {
  const double* number = value ? value->asNumber() : nullptr;
  // Written as a negated comparison so that NaN is refused too. 0.5 gives nothing, while 1500.7
  // passes and is cut to 1500.
  if (!number || !(*number >= 1)) return std::nullopt;
  return json::checkedInt(std::trunc(*number));
}

}  // namespace

SettingRow SettingRow::derive(const SettingItem& item, const LoadedSettings& settings,
                              const std::vector<std::string>& modelIDs) {
  SettingRow row;
  row.layer = settings.layer(item.key);
  // Changes go to the user's file, so a value supplied by another layer would still win over them.
  // A key that no layer sets leaves the row unlocked.
  row.locked = row.layer && *row.layer != SettingsLayer::user;
  row.badge = row.layer ? std::string(settings_layer::label(*row.layer)) : std::string(defaultBadge);
  row.amber = row.locked;
  if (row.layer) {
    if (const auto reason = settings_layer::lockReason(*row.layer)) row.lockLine = std::string(*reason);
  }
  row.caption = item.detail;
  const JSONValue* value = settings.value(item.key);
  const std::string* text = value ? value->asString() : nullptr;

  std::visit(Overloaded{
                 [&](const SettingItem::Bool& kind) {
                   const bool* on = value ? value->asBool() : nullptr;
                   // A value that is not a boolean shows the default, although the badge still
                   // names the layer that holds it.
                   row.on = on ? *on : kind.defaultValue;
                 },
                 [&](const SettingItem::Share& kind) {
                   // Takes the compaction threshold from its own reader, not from the item's key.
                   // This fits because the catalogue has a single Share item; a second one would
                   // need its own source.
                   row.share = settings.autoCompactThreshold().value_or(kind.defaultValue);
                   row.defaultButton = row.layer == SettingsLayer::user;
                 },
                 [&](const SettingItem::Choice& kind) {
                   for (const SettingChoice& choice : kind.choices) row.entries.push_back({choice.label, choice.value});
                   // Starts from the default and replaces it only on a match, so a stored text
                   // outside the choices shows the default entry.
                   row.selected = kind.defaultValue;
                   for (const SettingChoice& choice : kind.choices) {
                     if (text && *text == choice.value) row.selected = choice.value;
                   }
                 },
                 [&](const SettingItem::StartMode&) {
                   for (PermissionMode mode : mode_label::startModes) {
                     row.entries.push_back(
                         {std::string(mode_label::name(mode)), std::string(permission_mode::rawValue(mode))});
                   }
                   // Uses the mode the settings resolve to, not the raw text, so the selection and
                   // the summary added to the caption agree.
                   const PermissionMode mode = settings.startMode();
                   row.selected = std::string(permission_mode::rawValue(mode));
                   row.caption += ". ";
                   row.caption += mode_label::summary(mode);
                 },
                 [&](const SettingItem::Tokens&) {
                   row.tokens = wholeTokens(value);
                   const bool goal = item.id() == SettingItem::goalTokenBudget().id();
                   row.tokensPlaceholder = goal ? goalPlaceholder : nonePlaceholder;
                 },
                 [&](const SettingItem::Model&) {
                   row.entries.push_back({std::string(sessionModel), ""});
                   for (const std::string& id : modelIDs) row.entries.push_back({id, id});
                   row.selected = text ? *text : std::string();
                   bool listed = row.selected.empty();
                   for (const std::string& id : modelIDs) listed = listed || id == row.selected;
                   // A stored model that is not offered gets an extra entry, so the picker can
                   // still show it. With no offered ids and "m1" stored, the entries are the
                   // session's model and "m1" with the suffix.
                   if (!listed) row.entries.push_back({row.selected + std::string(notOnServer), row.selected});
                 },
             },
             item.kind);
  return row;
}

JSONValue SettingRow::writeBool(bool on) { return JSONValue(on); }

JSONValue SettingRow::writeShare(double stepped) { return JSONValue(std::round(stepped * 100) / 100); }

// The result is clamped but not rounded: 0.98 up is 1.03 and becomes 1, and 0.05 down stays 0.05.
// Pass it through writeShare before storing.
double SettingRow::step(double share, int direction) {
  const double next = share + direction * shareStep;
  return next < shareMin ? shareMin : next > shareMax ? shareMax : next;
}

std::optional<JSONValue> SettingRow::writeText(const std::string& value) {
  if (value.empty()) return std::nullopt;
  return JSONValue(value);
}

std::optional<JSONValue> SettingRow::writeTokens(std::optional<std::int64_t> value) {
  if (!value) return std::nullopt;
  return JSONValue(static_cast<long long>(*value));
}

namespace tokens_field {

std::optional<std::int64_t> parse(std::string_view text) {
  // std::from_chars does not accept a leading "+", so one is dropped here; "++5" is refused by the
  // next check.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  const bool negative = text.front() == '-';
  const std::string_view digitsPart = negative ? text.substr(1) : text;
  if (digitsPart.empty()) return std::nullopt;
  for (char c : digitsPart) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Catches overflow: 9223372036854775808 is all digits but one past the largest signed 64-bit
  // value, so it gives nothing.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// Commas are dropped wherever they stand, so " 1,500 " reads as 1500: saved over 1000, ignored
// over 1500. "0" and "12a" restore the old digits.
Commit commit(std::string_view typed, std::optional<std::int64_t> value) {
  std::string cleaned;
  for (char c : text::trim(typed, text::TrimSet::spacesAndTabs)) {
    if (c != ',') cleaned += c;
  }
  if (cleaned.empty()) return value ? Commit{Commit::Kind::remove} : Commit{};
  const auto number = parse(cleaned);
  if (!number || *number < 1) return {Commit::Kind::restore};
  if (number == value) return {};
  return {Commit::Kind::save, *number};
}

std::string digits(std::optional<std::int64_t> value) { return value ? std::to_string(*value) : std::string(); }

}  // namespace tokens_field
}  // namespace quv
