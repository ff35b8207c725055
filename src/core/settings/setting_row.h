// SettingRow: what one catalogued setting's row on the layered settings page shows, derived from the loaded
// settings and the offered model ids alone: the layer that supplies the value in force, whether the row is
// locked, the badge, the lock line, the caption, the value the control shows and, for pickers, the entries.
// Also the values a change writes and the whole-number field's commit rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/loaded_settings.h"
#include "core/settings/setting_item.h"
#include "engine/json/json_value.h"

namespace quv {

struct SettingRow {
  // One picker entry: what it shows and the value it selects.
  struct Entry {
    std::string label;
    std::string value;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  std::optional<SettingsLayer> layer;  // none: the catalogue default is in force
  bool locked = false;                 // project, local or managed supplies the value
  std::string badge;                   // the layer's name, or "기본값"
  bool amber = false;                  // the badge in the warning colour, else secondary
  std::optional<std::string> lockLine;
  std::string caption;

  // The shown value, in the member of the item's kind: bool; share (a fraction); choice, startMode and
  // model (the selected entry's value); tokens (none: the placeholder shows).
  bool on = false;
  double share = 0;
  std::string selected;
  std::optional<std::int64_t> tokens;

  std::vector<Entry> entries;        // choice, startMode and model pickers
  bool defaultButton = false;        // share: the "기본값" button, shown when the user layer holds the key
  std::string tokensPlaceholder;     // tokens

  static constexpr std::string_view defaultBadge = "기본값";
  static constexpr std::string_view sessionModel = "세션의 모델";
  static constexpr std::string_view notOnServer = " (로그인 서버에 없음)";
  static constexpr std::string_view goalPlaceholder = "30,000,000";
  static constexpr std::string_view nonePlaceholder = "없음";
  // The share stepper's range and step.
  static constexpr double shareMin = 0.05, shareMax = 1, shareStep = 0.05;

  static SettingRow derive(const SettingItem& item, const LoadedSettings& settings,
                           const std::vector<std::string>& modelIDs);

  // What a change writes (none removes the key from the user's file).
  static JSONValue writeBool(bool on);
  // The stepped value rounded to two decimals, so 0.1 + 0.05 writes 0.15.
  static JSONValue writeShare(double stepped);
  // The share one step up (+1) or down (-1) from `share`, within the range, before rounding.
  static double step(double share, int direction);
  // A choice, start mode or model entry's value; the empty value removes the key.
  static std::optional<JSONValue> writeText(const std::string& value);
  static std::optional<JSONValue> writeTokens(std::optional<std::int64_t> value);
};

// The whole-number field's rule.
namespace tokens_field {

// A decimal whole number with an optional leading "+" or "-" and ASCII digits only, within the signed
// 64-bit range; nothing otherwise.
std::optional<std::int64_t> parse(std::string_view text);

// What committing `text` over the value in force does.
struct Commit {
  enum class Kind { nothing, save, remove, restore };
  Kind kind = Kind::nothing;
  std::int64_t number = 0;  // save
  friend bool operator==(const Commit&, const Commit&) = default;
};
// Spaces and tabs trimmed, every "," removed: empty removes the key when there is a value; a number of at
// least 1 saves it unless it is the value; anything else restores the value's digits.
Commit commit(std::string_view text, std::optional<std::int64_t> value);
// The value's digits without grouping; empty for none.
std::string digits(std::optional<std::int64_t> value);

}  // namespace tokens_field
}  // namespace quv
