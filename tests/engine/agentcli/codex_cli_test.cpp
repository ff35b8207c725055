// The Codex launch: its configuration quoting, command line, reasoning override, isolated environment, model
// catalogue and tool names.
#include "engine/agentcli/codex_cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/sha256.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

// Both arguments are inserted as they are, so the caller passes them already quoted. The order is
// part of the expectation because the vectors are compared element by element.
std::vector<std::string> expectedArgs(const std::string& provider, const std::string& model) {
  std::vector<std::string> args{"app-server", "-c", "model_provider=\"quv\"", "-c", "model_providers.quv=" + provider,
                                "-c", "model=" + model};
  for (const char* setting :
       {"web_search=\"disabled\"", "check_for_update_on_startup=false",
        "tools.experimental_request_user_input.enabled=false", "orchestrator.skills.enabled=false",
        "orchestrator.mcp.enabled=false", "include_permissions_instructions=false", "include_apps_instructions=false",
        "include_collaboration_mode_instructions=false", "include_environment_context=false",
        "project_doc_max_bytes=0", "history.persistence=\"none\"", "skills.include_instructions=false",
        "skills.bundled.enabled=false", "analytics.enabled=false"}) {
    // Each setting is an argument of its own after its own "-c"; the features below follow the
    // same pairing with "--disable".
    args.insert(args.end(), {"-c", setting});
  }
  for (const char* feature :
       {"apps", "auto_compaction", "browser_use", "browser_use_external", "browser_use_full_cdp_access",
        "computer_use", "enable_request_compression", "fast_mode", "goals", "guardian_approval", "hooks",
        "image_generation", "in_app_browser", "mentions_v2", "multi_agent", "personality", "plugin_sharing", "plugins",
        "remote_compaction_v2", "shell_snapshot", "shell_tool", "skill_mcp_dependency_install",
        "tool_call_mcp_elicitation", "tool_search_always_defer_mcp_tools", "tool_suggest", "tui_app_server",
        "unified_exec", "workspace_dependencies"}) {
    args.insert(args.end(), {"--disable", feature});
  }
  return args;
}

TEST(CodexCLI, QuotesConfigurationStrings) {
  // Quote and backslash get a backslash; tab, line feed and carriage return get their short
  // escapes. Other control characters below 0x20 become \x and two hex digits, so byte 1 is
  // written \x01. Byte 0x7f and text outside ASCII pass unchanged.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", R"("")"},
      {"qwen3:8b", R"("qwen3:8b")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"t\tn\nr\r", R"("t\tn\nr\r")"},
      {std::string("\x01\x1f", 2), R"("\x01\x1f")"},
      {std::string(1, '\0'), R"("\x00")"},
      {"\x7f모델/é", "\"\x7f모델/é\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(codex_cli::quote(text), quoted) << text;
}

TEST(CodexCLI, TheCommandLineWithAndWithoutAKey) {
  const auto withKey = codex_cli::args("http://h:1", "m\x01\"x", true);
  // 7 leading arguments, 14 settings and 28 features in pairs: 7 + 28 + 56 = 91.
  EXPECT_EQ(withKey.size(), 91u);
  // With a key, the command line gains only the name of the environment variable that holds it.
  // args gets a flag and not the key, so the key cannot show up in a process list.
  EXPECT_EQ(withKey, expectedArgs("{name=\"ollama\",base_url=\"http://h:1/v1\",wire_api=\"responses\","
                                  "env_key=\"QUV_CODEX_OLLAMA_KEY\"}",
                                  R"("m\x01\"x")"));
  EXPECT_EQ(codex_cli::args("http://h:1", "m", false),
            expectedArgs("{name=\"ollama\",base_url=\"http://h:1/v1\",wire_api=\"responses\"}", R"("m")"));

  // Whatever the base address looks like, the provider names exactly one "/v1" at its end.
  for (const char* base : {"http://h:1", "http://h:1/", "http://h:1/v1", "http://h:1/v1/", "http://h:1/v1//"}) {
    EXPECT_EQ(codex_cli::args(base, "m", false)[4],
              "model_providers.quv={name=\"ollama\",base_url=\"http://h:1/v1\",wire_api=\"responses\"}")
        << base;
  }
  // A path other than "/v1" belongs to the server's address and is kept in front of the added
  // "/v1".
  EXPECT_EQ(codex_cli::args("http://h:1/ollama", "m", false)[4],
            "model_providers.quv={name=\"ollama\",base_url=\"http://h:1/ollama/v1\",wire_api=\"responses\"}");
}

TEST(CodexCLI, AnEmptyKeyIsNoKey) {
  test::TempDir dir;
  struct Case {
    std::optional<std::string> key;
    bool withKey;
  };
  // An empty key must behave like a missing one in both places: hasKey, and the variable left out
  // of the environment. Otherwise the CLI would be told to read a key that is empty.
  for (const Case& c : std::vector<Case>{{std::nullopt, false}, {"", false}, {"sk-1", true}}) {
    OllamaLaunch launch{.path = "/x/codex", .model = "m", .ollamaBase = "http://h:1", .ollamaKey = c.key};
    EXPECT_EQ(launch.hasKey(), c.withKey);
    // The launch names no environment of its own, so the result holds just what the session sets:
    // both home variables on the same private folder, the search path on its bin folder, and the
    // key if there is one.
    auto env = codex_cli::sessionEnvironment(dir.path(), launch);
    ASSERT_TRUE(env);
    const Environment expected = c.withKey ? Environment{{"CODEX_HOME", (dir.path() / "home").string()},
                                                         {"HOME", (dir.path() / "home").string()},
                                                         {"PATH", (dir.path() / "bin").string()},
                                                         {"QUV_CODEX_OLLAMA_KEY", "sk-1"}}
                                           : Environment{{"CODEX_HOME", (dir.path() / "home").string()},
                                                         {"HOME", (dir.path() / "home").string()},
                                                         {"PATH", (dir.path() / "bin").string()}};
    EXPECT_EQ(*env, expected) << c.key.value_or("(none)");
  }
}

// The effort argument and the catalogue have to agree: either both are absent or both name the
// same level.
TEST(CodexCLI, ReasoningGivesTheEffortSettingAndTheCatalogueTogether) {
  struct Case {
    Reasoning reasoning;
    std::optional<std::string> level;
  };
  Reasoning emptyEffort;
  emptyEffort.effort = "";
  // A true first argument wins over an effort, so (true, "high") gives "none". With false the
  // effort is passed on as it is, and an empty effort counts as none given, which is not the same
  // as the level "none".
  const std::vector<Case> cases{
      {Reasoning(true, std::nullopt), "none"},
      {Reasoning(true, "high"), "none"},
      {Reasoning(false, "high"), "high"},
      {Reasoning(false, "low"), "low"},
      {Reasoning(false, std::nullopt), std::nullopt},
      {emptyEffort, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto args = codex_cli::effort(c.reasoning);
    const auto catalog = codex_cli::catalog("m", c.reasoning);
    if (!c.level) {
      EXPECT_TRUE(args.empty());
      EXPECT_FALSE(catalog);
      continue;
    }
    EXPECT_EQ(args, (std::vector<std::string>{"-c", "model_reasoning_effort=\"" + *c.level + "\""}));
    ASSERT_TRUE(catalog);
    // The entry points into the catalogue, so the catalogue must outlive it.
    const JSONValue* entry = &(*catalog->find("models")->asArray())[0];
    EXPECT_EQ(*entry->find("default_reasoning_level"), JSONValue(*c.level));
  }
}

TEST(CodexCLI, TheModelCatalogueText) {
  auto catalog = codex_cli::catalog("qwen3/coder", Reasoning(false, "medium"));
  ASSERT_TRUE(catalog);
  // The text is compared byte for byte: keys in sorted order, no blanks, and the slash in the
  // model name not escaped. The model appears as both display_name and slug, and the chosen level
  // only as default_reasoning_level, while the list of supported levels stays the same.
  EXPECT_EQ(codex_cli::catalogText(*catalog),
            R"({"models":[{"additional_speed_tiers":[],"apply_patch_tool_type":"freeform",)"
            R"("auto_compact_token_limit":null,"availability_nux":null,"available_in_plans":[],)"
            R"("base_instructions":"","context_window":272000,"default_reasoning_level":"medium",)"
            R"("default_reasoning_summary":"none","default_verbosity":null,"description":"",)"
            R"("display_name":"qwen3/coder","experimental_supported_tools":[],"input_modalities":["text","image"],)"
            R"("max_context_window":272000,"minimal_client_version":"0.124.0","model_messages":null,)"
            R"("prefer_websockets":false,"priority":0,"reasoning_summary_format":"experimental","service_tiers":[],)"
            R"("shell_type":"shell_command","slug":"qwen3/coder","support_verbosity":false,"supported_in_api":true,)"
            R"("supported_reasoning_levels":[{"description":"none","effort":"none"},)"
            R"({"description":"minimal","effort":"minimal"},{"description":"low","effort":"low"},)"
            R"({"description":"medium","effort":"medium"},{"description":"high","effort":"high"}],)"
            R"("supports_image_detail_original":true,"supports_parallel_tool_calls":false,)"
            R"("supports_reasoning_summaries":true,"supports_search_tool":false,)"
            R"("truncation_policy":{"limit":10000,"mode":"tokens"},"upgrade":null,"visibility":"list",)"
            R"("web_search_tool_type":"text_and_image"}]})");
  EXPECT_EQ((*catalog->find("models")->asArray())[0].asObject()->size(), 34u);
}

TEST(CodexCLI, TheEnvironmentKeepsOnlyCommonAndLocaleNamesAndAnEmptySearchPath) {
  test::TempDir dir;
  // The names differ in case or by one letter on purpose. LC_ALL and lc_ctype both pass, so the
  // locale prefix is matched in either case, but XLC_X does not, since the prefix must stand at
  // the start. HOME in any spelling, CODEX_HOME and the API key are dropped.
  const Environment base{{"Path", "/usr/bin"}, {"PATH", "/usr/bin"}, {"Home", "/root"},   {"home", "/root"},
                         {"HOME", "/root"},    {"LC_ALL", "C"},      {"lc_ctype", "ko"},  {"LANG", "ko_KR.UTF-8"},
                         {"TMPDIR", "/tmp"},   {"https_proxy", "p"}, {"SHELL", "/bin/sh"}, {"EDITOR", "vi"},
                         {"CODEX_HOME", "/x"}, {"OPENAI_API_KEY", "k"}, {"XLC_X", "1"}};
  // The session folder does not exist yet; the call creates it together with its bin folder.
  auto env = codex_cli::isolatedEnvironment(dir.path() / "session", base);
  ASSERT_TRUE(env);
  EXPECT_EQ(*env, (Environment{{"LANG", "ko_KR.UTF-8"},
                               {"LC_ALL", "C"},
                               {"PATH", (dir.path() / "session" / "bin").string()},
                               {"TMPDIR", "/tmp"},
                               {"https_proxy", "p"},
                               {"lc_ctype", "ko"}}));
  EXPECT_EQ(test::modeOf(dir.path() / "session" / "bin"), 0700u);
  // The search path leads only to this empty folder, so the CLI finds no program by its bare name.
  EXPECT_TRUE(test::namesIn(dir.path() / "session" / "bin").empty());

  // A file where the folder goes is the file system's error.
  dir.write("file", "");
  auto failed = codex_cli::isolatedEnvironment(dir.path() / "file", base);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, ENOTDIR);
}

TEST(CodexCLI, ToolNamesTheCLITakes) {
  // The suffix is the first 8 hex digits of the SHA-256 of the original name, not of the converted
  // one.
  const std::string digestOfAB = SHA256::hex("a_b").substr(0, 8);
  const std::string digestOfDotted = SHA256::hex("a.b").substr(0, 8);
  // 150 + 1 + 49 = 200 characters, well over the limit of 128. The expected name keeps 119 of them
  // and adds "_" and 8 digits, 128 in all, while a name of exactly 128 stays whole.
  const std::string long200 = std::string(150, 'x') + "é" + std::string(49, 'y');
  struct Case {
    std::string name;
    codex_cli::NameMap taken;
    std::string codex;
  };
  // A character other than an ASCII letter, digit, "_" or "-" becomes one "_", counted by
  // character and not by byte: two Korean letters and a blank give "___". The names "mcp" and
  // "mcp__..." get "quv_" in front, but "mcp_x" does not, and an empty name becomes "quv_". A name
  // already in the map gets the digest suffix.
  const std::vector<Case> cases{
      {"Read", {}, "Read"},
      {"web.fetch", {}, "web_fetch"},
      {"mcp__docs__search", {}, "quv_mcp__docs__search"},
      {"mcp", {}, "quv_mcp"},
      {"mcp_x", {}, "mcp_x"},
      {"", {}, "quv_"},
      {"도구 a-b", {}, "___a-b"},
      {"a_b", {{"a_b", "a.b"}}, "a_b_" + digestOfAB},
      {long200, {}, std::string(119, 'x') + "_" + SHA256::hex(long200).substr(0, 8)},
      {std::string(128, 'z'), {}, std::string(128, 'z')},
  };
  for (const Case& c : cases) EXPECT_EQ(codex_cli::toolName(c.name, c.taken), c.codex) << c.name;

  // In a request the second of two names that meet gets the suffix, and the map leads each back.
  const auto declared = codex_cli::tools({{"a.b", "dotted", nullptr},
                                          {"a_b", "underscored", JSONObject{{"type", "object"}, {"required", JSONArray{}}}}});
  EXPECT_EQ(declared.names, (codex_cli::NameMap{{"a_b", "a.b"}, {"a_b_" + digestOfAB, "a_b"}}));
  // The two digests must differ, or the checks above could not tell which of the names was hashed.
  EXPECT_NE(digestOfAB, digestOfDotted);
  EXPECT_EQ(JSONValue(declared.declarations).jsonString(),
            R"([{"description":"dotted","inputSchema":{"type":"object"},"name":"a_b","type":"function"},)"
            R"({"description":"underscored","inputSchema":{"required":[],"type":"object"},"name":"a_b_)" +
                digestOfAB + R"(","type":"function"}])");
}

}  // namespace
}  // namespace quv
