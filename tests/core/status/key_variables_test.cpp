/*
 * Checks that the key variables named in settings are collected and then taken out of a child's
 * environment.
 */
#include "core/status/key_variables.h"

#include <gtest/gtest.h>

#include "engine/proc/key_free_env.h"

namespace quv {
namespace {

TEST(KeyVariables, NamedBySettingsAndDroppedFromChildEnvironments) {
  const JSONValue settings = *JSONValue::parse(R"({
    "models": [
      {"id": "a", "provider": "openai", "env_key": "GATEWAY_KEY"},
      {"id": "b", "provider": "anthropic"},
      {"id": "c", "provider": "ollama"},
      {"id": "d", "provider": "nosuch", "env_key": "IGNORED_KEY"},
      {"id": "e", "provider": "openai", "env_key": "GATEWAY_KEY"}
    ],
    "telemetry": {"langfuse": {"secret_key_env": "TRACE_SECRET"}}
  })");
  // The names come sorted and once each, though two models share GATEWAY_KEY. Model b names no
  // variable and gets its provider's; an unknown provider's model is skipped along with its
  // variable.
  const std::vector<std::string> names = key_variables::named(settings);
  EXPECT_EQ(names, (std::vector<std::string>{"ANTHROPIC_API_KEY", "GATEWAY_KEY", "TRACE_SECRET"}));
  EXPECT_EQ(key_variables::named(*JSONValue::parse(R"({"models": 3})")), std::vector<std::string>{});

  const Environment env = {{"GATEWAY_KEY", "1"},    {"TRACE_SECRET", "2"}, {"QUV_API_KEY", "3"},
                           {"BRAVE_API_KEY", "4"},  {"HOME", "/h"},       {"IGNORED_KEY", "5"}};
  // Two more keys go although `names` lacks them, while IGNORED_KEY stays: its ending alone
  // doesn't remove it.
  EXPECT_EQ(key_free_env::withoutKeys(env, names), (Environment{{"HOME", "/h"}, {"IGNORED_KEY", "5"}}));
}

}  // namespace
}  // namespace quv
