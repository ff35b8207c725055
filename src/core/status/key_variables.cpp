/*
 * Collects names from two independent sections of the settings, then sorts them and drops repeats.
 * A section that is missing or unreadable does not keep the other's names from being returned.
 */
#include "core/status/key_variables.h"

#include <algorithm>

#include "engine/providers/user_model_row.h"
#include "engine/telemetry/telemetry_config.h"

namespace quv::key_variables {

std::vector<std::string> named(const JSONValue& settings) {
  std::vector<std::string> names;
  if (const JSONValue* models = settings.find("models"); models != nullptr && models->asArray() != nullptr) {
    for (const JSONValue& element : *models->asArray()) {
      auto row = UserModelRow::parse(element);
      if (!row) continue;
      if (auto variable = row->keyVariable(); variable && !variable->empty()) names.push_back(*variable);
    }
  }
  if (const JSONValue* telemetry = settings.find("telemetry"); telemetry != nullptr) {
    if (auto config = TelemetryConfig::parse(*telemetry); config && !config->secretKeyEnv.empty()) {
      names.push_back(config->secretKeyEnv);
    }
  }
  std::ranges::sort(names);
  // std::unique removes only neighbouring repeats, so the sort has to come first: B, A, B becomes
  // A, B, B and then A, B.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace quv::key_variables
