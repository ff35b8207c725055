/*
 * Holds the fixed table of provider presets and builds the label for each, where an empty default
 * address selects the short label form.
 */
#include "engine/providers/provider_preset.h"

#include "engine/providers/default_endpoints.h"

namespace quv {

std::string ProviderPreset::label() const {
  // Returning here leaves out the key note: "litellm" gives "litellm (custom base_url)", while
  // "ollama" goes on and ends in " (no key)".
  if (defaultURL.empty()) return name + " (custom base_url)";
  return name + " \u2014 " + defaultURL + (needsKey ? "" : " (no key)");
}

const std::vector<ProviderPreset>& ProviderPreset::all() {
  static const std::vector<ProviderPreset> presets = {
      {"anthropic", "anthropic", "anthropic", std::string(default_endpoints::anthropic), "ANTHROPIC_API_KEY", true},
      {"openai", "openai", "openai", std::string(default_endpoints::openai), "OPENAI_API_KEY", true},
      {"openai-compatible", "openai", "openai", "", std::nullopt, true},
      {"ollama", "ollama", "ollama", std::string(default_endpoints::ollama), std::nullopt, false},
      {"litellm", "litellm", "openai", "", "LITELLM_API_KEY", true},
  };
  return presets;
}

}  // namespace quv
