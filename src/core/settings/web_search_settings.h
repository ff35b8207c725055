// The web-search settings: WebSearchKeys finds a search provider's key (environment variable, then the
// secret store, then the settings) and says where it comes from; web_search_setup turns the effective
// settings into the WebSearch tool of a run (a problem becomes the tool's setup problem, never a failed
// run) and describes the set-up in one line.
#pragma once

#include <array>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings/loaded_settings.h"
#include "core/settings/web_search_config.h"
#include "engine/account/key_source.h"
#include "engine/account/secret_store.h"
#include "engine/proc/process_spawn.h"
#include "engine/tools/search_backends.h"
#include "engine/tools/web_search_tool.h"

namespace quv {

class WebSearchKeys {
 public:
  // The providers whose keys can be stored, in the settings page's order.
  static constexpr std::array<std::string_view, 3> providers{"brave", "tavily", "relay"};
  // The environment variable of a provider; nothing for "relay".
  static std::optional<std::string_view> variable(std::string_view provider);
  // "websearch-" and the provider.
  static std::string secretName(std::string_view provider);

  WebSearchKeys(std::shared_ptr<SecretStore> store, Environment environment)
      : store_(std::move(store)), environment_(std::move(environment)) {}

  const Environment& environment() const { return environment_; }
  // The stored key; a failing store, no entry, bytes that are not UTF-8 and an empty text give nothing.
  std::optional<std::string> stored(std::string_view provider) const;
  // Stores the key trimmed of white space and line breaks; the store's failure is passed on.
  SecretResult<void> store(std::string_view key, std::string_view provider) const;
  SecretResult<void> forget(std::string_view provider) const;
  // The provider's variable when set and not empty, else the stored key, else the config's api_key.
  std::optional<std::string> key(std::string_view provider, const WebSearchConfig& config) const;
  // "환경 변수 <name>", "키링", "설정 파일" or "없음", in key()'s order.
  std::string label(std::string_view provider, const WebSearchConfig& config) const;

 private:
  std::optional<std::string> fromEnvironment(std::string_view provider) const;

  std::shared_ptr<SecretStore> store_;
  Environment environment_;
};

namespace web_search_setup {

inline constexpr std::string_view braveSignUp = "https://brave.com/search/api/";
inline constexpr std::string_view tavilySignUp = "https://tavily.com";

// The signed-in account's gateway; an empty address or no key source means none.
struct SignIn {
  std::string baseURL;
  std::shared_ptr<KeySource> keys;
};

// The backend to search with, or why there is none.
std::expected<std::shared_ptr<const SearchProvider>, WebSearchConfig::Invalid> provider(
    const WebSearchConfig& config, const WebSearchKeys& keys, const std::optional<SignIn>& signIn,
    const SearchHTTP& transport);
// The run's WebSearch tool over `budget`, whose maximum it sets from the settings (left as it is when
// "web_search" cannot be read); a problem becomes the tool's setup problem.
std::shared_ptr<WebSearchTool> tool(const LoadedSettings& settings, const WebSearchKeys& keys,
                                    const std::optional<SignIn>& signIn, std::shared_ptr<SearchBudget> budget,
                                    const SearchHTTP& transport);
// One Korean line for the settings page.
std::string summary(const WebSearchConfig& config);

}  // namespace web_search_setup

}  // namespace quv
