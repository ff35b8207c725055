// The settings catalogue: the fixed list of settings the settings window offers for editing, each with
// its key path, label, explanation and the kind of editor with its default. Catalogue values are written
// to the user's settings file only (AppSettingsFile::set).
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/settings/loaded_settings.h"
#include "core/update/app_version.h"

namespace quv {

struct SettingChoice {
  std::string value;  // stored in the file
  std::string label;  // shown
  friend bool operator==(const SettingChoice&, const SettingChoice&) = default;
};

struct SettingItem {
  // The editor and the value form the readers of the key expect in the file.
  struct Bool {  // a JSON boolean
    bool defaultValue = false;
    friend bool operator==(const Bool&, const Bool&) = default;
  };
  struct Share {  // a JSON number in (0, 1]
    double defaultValue = 0;
    friend bool operator==(const Share&, const Share&) = default;
  };
  struct Choice {  // a JSON string, one of the choices' values
    std::vector<SettingChoice> choices;
    std::string defaultValue;
    friend bool operator==(const Choice&, const Choice&) = default;
  };
  struct StartMode {  // a JSON string naming a permission mode
    friend bool operator==(const StartMode&, const StartMode&) = default;
  };
  struct Tokens {  // a whole JSON number; no member means no value
    friend bool operator==(const Tokens&, const Tokens&) = default;
  };
  struct Model {  // a model id; no member means the session's model
    friend bool operator==(const Model&, const Model&) = default;
  };
  using Kind = std::variant<Bool, Share, Choice, StartMode, Tokens, Model>;

  SettingsKeyPath key;
  std::string label;
  std::string detail;
  Kind kind;

  // The key path joined with ".": "autoCompact.threshold".
  std::string id() const;

  // The whole catalogue in order, built once on first use.
  static const std::vector<SettingItem>& all();
  // The three update items: automatic download, automatic install, update notice.
  static const std::vector<SettingItem>& update();
  // all() without the update items.
  static const std::vector<SettingItem>& general();
  // The update items for the running version: all three for a development build, else only the notice.
  static std::vector<SettingItem> update(const std::optional<AppVersion>& version);

  // Each item by name.
  static const SettingItem& startMode();
  static const SettingItem& autoCompact();
  static const SettingItem& compactThreshold();
  static const SettingItem& compactTokens();
  static const SettingItem& classifierModel();
  static const SettingItem& bypassAccepted();
  static const SettingItem& autoMemory();
  static const SettingItem& goalTokenBudget();
  static const SettingItem& goalVerifierModel();
  static const SettingItem& maxTurns();
  static const SettingItem& thinking();
  static const SettingItem& thinkingMode();
  static const SettingItem& thinkingEffort();
  static const SettingItem& autoUpdateDownload();
  static const SettingItem& autoUpdateInstall();
  static const SettingItem& updateNotice();
  static const SettingItem& promptSuggestion();
  static const SettingItem& awaySummary();
  static const SettingItem& sessionRemote();

  friend bool operator==(const SettingItem&, const SettingItem&) = default;
};

}  // namespace quv
