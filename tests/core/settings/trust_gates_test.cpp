// A project's own instruction files and hooks reach the agent only once the user trusts the folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/settings/folder_trust.h"
#include "engine/policy/hooks/hook_runner.h"
#include "engine/policy/prompts/project_context.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

// The hooks of a session in `cwd`: the project layer (.quv/config.json of the project root) counts only
// where the trust check lets it.
Hooks sessionHooks(const std::string& cwd, const TrustCheck& trust) {
  std::vector<JSONValue> layers;
  const fs::path config = fs::path(FolderTrust::root(cwd)) / ".quv" / "config.json";
  // The project layer is read only after the trust check allows it for this cwd. Otherwise layers
  // stays empty and the join has nothing from the project to offer.
  if (HookConfig::layerUsable(HookLayer::project, cwd, trust)) {
    auto bytes = files::readRegularFile(config);
    // An unreadable file is turned into a parse error, so a missing config, a broken one and one
    // without "hooks" end alike, with no layer added.
    auto parsed = bytes ? JSONValue::parse(*bytes) : std::unexpected(JSONParseError{});
    if (parsed && parsed->find("hooks") != nullptr) layers.push_back(*parsed->find("hooks"));
  }
  auto hooks = HookConfig::parse(HookConfig::join(layers));
  EXPECT_TRUE(hooks.has_value());
  return Hooks{.config = hooks.value_or(HookConfig()), .sessionID = "s1", .cwd = cwd};
}

TEST(TrustGates, AProjectsOwnFilesApplyOnlyOnceItsFolderIsTrusted) {
  test::TempDir temp;
  // The temp path may contain links. Resolving them first lets the whole-string comparisons with
  // the trust list and the file attribute below match.
  const std::string base = fs::canonical(temp.path()).string();
  const std::string home = base + "/home";
  const std::string project = home + "/shop";
  const std::string marker = base + "/hook-ran";
  temp.write("home/shop/.git/HEAD", "ref: refs/heads/main\n");
  temp.write("home/shop/AGENTS.md", "Always run the shop's own linter.\n");
  temp.write("home/shop/src/main.c", "int main(void) { return 0; }\n");
  temp.write("home/shop/.quv/config.json",
             R"({"hooks": {"SessionStart": [{"command": "echo ran >> ')" + marker + R"('"}]}})");
  const FolderTrust trust(fs::path(base) / "data", home);
  // This check is taken before the folder is trusted and used again afterwards, so it has to
  // answer from the current trust state at the time of the call.
  const TrustCheck check = trust.check();
  const auto noon = WallTime{std::chrono::seconds{1'800'000'000}};

  auto preambleIn = [&](const std::string& cwd) {
    return project_context::preamble(std::nullopt, cwd, noon, "Linux 6.1 x86_64", {}, check);
  };
  auto startSession = [&](const std::string& cwd) {
    sessionHooks(cwd, check).fire(HookEvent::sessionStart, "", JSONObject{});
  };

  for (const std::string& cwd : {project, project + "/src"}) {
    EXPECT_EQ(preambleIn(cwd).find("shop's own linter"), std::string::npos) << cwd;
    startSession(cwd);
    EXPECT_FALSE(fs::exists(marker)) << cwd;
  }

  // The root found from src is the project folder, so remembering it covers both working folders,
  // and the list holds the project rather than src.
  ASSERT_TRUE(trust.remember(FolderTrust::root(project + "/src")));
  EXPECT_EQ(trust.list(), std::vector<std::string>{project});
  for (const std::string& cwd : {project, project + "/src"}) {
    EXPECT_NE(preambleIn(cwd).find("<instructions file=\"" + project + "/AGENTS.md\">"), std::string::npos) << cwd;
    startSession(cwd);
  }
  // The hook appends, so lines count runs: two trusted starts give two lines, and the earlier
  // untrusted starts added none.
  EXPECT_EQ(temp.read("hook-ran"), "ran\nran\n");
}

}  // namespace
}  // namespace quv
