/*
 * Checks how the "lsp" setting, given as JSON, becomes a map from language id to LSPServer. The
 * built-in presets are the base, and an entry can change one, switch it off or add a new language.
 * A setting that cannot be used gives an error whose exact text is compared. The cases are mostly
 * tables of JSON text, which `parsed` turns into the value that lsp_config::parse takes by
 * pointer.
 */
#include "engine/lsp/lsp_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quv {
namespace {

// Text that does not parse fails the test but does not stop it; the caller goes on with a default
// JSONValue.
JSONValue parsed(std::string_view text) {
  auto value = JSONValue::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : JSONValue();
}

// Keeps the map's own order. The expected lists are in ascending order, so the comparison also
// fixes the order of iteration.
std::vector<std::string> languages(const lsp_config::Servers& servers) {
  std::vector<std::string> out;
  for (const auto& [id, server] : servers) out.push_back(id);
  return out;
}

TEST(LSPConfig, PresetsInOrder) {
  std::vector<std::string> order;
  for (const LSPServer& server : lsp_config::presets()) {
    order.push_back(server.language + "=" + server.command);
    EXPECT_EQ(server.startupTimeout, 10);
    EXPECT_TRUE(server.env.empty());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"go=gopls", "typescript=typescript-language-server", "python=pylsp",
                                             "rust=rust-analyzer", "cpp=clangd", "java=jdtls"}));
  // Indexes 1 and 4 are typescript and cpp in the order compared above; moving a preset means
  // changing them too.
  EXPECT_EQ(lsp_config::presets()[1].args, std::vector<std::string>{"--stdio"});
  EXPECT_EQ(lsp_config::presets()[4].extensions,
            (std::vector<std::string>{".c", ".h", ".cpp", ".cc", ".cxx", ".hpp", ".hh"}));
}

TEST(LSPConfig, WhichServersAValueGives) {
  const std::vector<std::string> all = {"cpp", "go", "java", "python", "rust", "typescript"};
  const std::vector<std::string> noGo = {"cpp", "java", "python", "rust", "typescript"};
  // null means different things by level: for the whole setting it keeps all presets, for one
  // language it removes that one. Only a boolean false disables an entry, so the string "false"
  // leaves go in place.
  struct Case {
    const char* setting;  // nullptr: absent
    std::vector<std::string> ids;
  } cases[] = {
      {nullptr, all},
      {"null", all},
      {"true", all},
      {"false", {}},
      {"{}", all},
      {R"({"go": null})", noGo},
      {R"({"go": {"enabled": false}})", noGo},
      {R"({"go": {"enabled": "false"}})", all},
      {R"({"go": {"enabled": true}, "java": null, "rust": null})", {"cpp", "go", "python", "typescript"}},
  };
  for (const Case& c : cases) {
    JSONValue value = c.setting ? parsed(c.setting) : JSONValue();
    // An absent setting is a null pointer, while the "null" case passes a pointer to a JSON null.
    // Both must give all presets.
    auto servers = lsp_config::parse(c.setting ? &value : nullptr);
    ASSERT_TRUE(servers) << (c.setting ? c.setting : "absent") << ": " << servers.error().message;
    EXPECT_EQ(languages(*servers), c.ids) << (c.setting ? c.setting : "absent");
  }
}

TEST(LSPConfig, EntriesOverPresetsAndNewLanguages) {
  // A command that is a number or empty, or a timeout given as a string, is passed over and the
  // preset's value stays. A null env is accepted as well.
  JSONValue value = parsed(R"({
    "zig": {"command": "zls", "extensions": ["ZIG", ".Zon"], "args": ["--x"], "env": {"A": "1"}},
    "go": {"command": 7, "startupTimeoutMs": 2500, "args": []},
    "python": {"command": "", "startupTimeoutMs": "100"},
    "cpp": {"command": "/opt/clangd", "env": null}
  })");
  auto servers = lsp_config::parse(&value);
  ASSERT_TRUE(servers) << servers.error().message;
  const LSPServer zig = servers->at("zig");
  // Extensions are lowercased and get a leading dot if they lack one: "ZIG" becomes ".zig" and
  // ".Zon" becomes ".zon". A new language without a timeout gets 10 seconds.
  EXPECT_EQ(zig, (LSPServer{"zig", "zls", {"--x"}, {{"A", "1"}}, {".zig", ".zon"}, 10}));
  EXPECT_EQ(servers->at("go").command, "gopls");
  // The setting is in milliseconds and the field in seconds: 2500 becomes 2.5.
  EXPECT_EQ(servers->at("go").startupTimeout, 2.5);
  EXPECT_TRUE(servers->at("go").args.empty());
  EXPECT_EQ(servers->at("python").command, "pylsp");
  EXPECT_EQ(servers->at("python").startupTimeout, 10);
  EXPECT_EQ(servers->at("cpp").command, "/opt/clangd");
  // Six presets plus zig; the entries for go, python and cpp change presets and add nothing.
  EXPECT_EQ(servers->size(), 7u);
}

TEST(LSPConfig, ProblemsWithTheirTexts) {
  // Lists and env are strict where command is lenient: a wrong type there is an error. An entry of
  // plain false is refused too, although false for the whole setting is valid. An empty extensions
  // list fails even for go, which has a preset, and a timeout of 0 is refused like a negative one.
  struct Case {
    const char* setting;
    const char* message;
  } cases[] = {
      {"[]", R"(lsp: "lsp" must be an object keyed by language id)"},
      {R"("gopls")", R"(lsp: "lsp" must be an object keyed by language id)"},
      {"3", R"(lsp: "lsp" must be an object keyed by language id)"},
      {R"({"": {}})", "lsp: empty language id"},
      {R"({"go": false})", "lsp: lsp.go must be an object"},
      {R"({"go": [1]})", "lsp: lsp.go must be an object"},
      {R"({"go": {"args": "x"}})", "lsp: lsp.go.args: must be a list of strings"},
      {R"({"go": {"args": ["a", 1]}})", "lsp: lsp.go.args: must be a list of strings"},
      {R"({"go": {"env": {"A": 1}}})", "lsp: lsp.go.env: env.A must be a string"},
      {R"({"go": {"env": ["A"]}})", "lsp: lsp.go.env: must be an object of string values"},
      {R"({"go": {"extensions": {}}})", "lsp: lsp.go.extensions: must be a list of strings"},
      {R"({"go": {"extensions": []}})",
       R"(lsp: lsp.go: "extensions" is required (no built-in preset for this language))"},
      {R"({"go": {"startupTimeoutMs": 0}})", "lsp: lsp.go.startupTimeoutMs must be positive"},
      {R"({"go": {"startupTimeoutMs": -1}})", "lsp: lsp.go.startupTimeoutMs must be positive"},
      {R"({"zig": {"extensions": ["zig"]}})",
       R"(lsp: lsp.zig: "command" is required (no built-in preset for this language))"},
      {R"({"zig": {"command": "zls"}})",
       R"(lsp: lsp.zig: "extensions" is required (no built-in preset for this language))"},
      // The first key in ascending order names the problem.
      {R"({"zz": 1, "aa": {"command": "x"}})",
       R"(lsp: lsp.aa: "extensions" is required (no built-in preset for this language))"},
  };
  for (const Case& c : cases) {
    JSONValue value = parsed(c.setting);
    auto servers = lsp_config::parse(&value);
    // Stops here on success, since error() below may only be read when parse failed.
    ASSERT_FALSE(servers) << c.setting;
    EXPECT_EQ(servers.error().message, c.message) << c.setting;
  }
}

}  // namespace
}  // namespace quv
