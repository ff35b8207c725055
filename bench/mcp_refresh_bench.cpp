// Refreshing the MCP servers of a folder whose settings did not change, and asking for the tools of a run
// there (what every selection, session open and send does), beside four stat() calls of the folder's
// settings files (user, project, local, managed) in the same run: the least a refresh must do to notice a
// change. The folder has a list of its own (one disabled server, so nothing connects) and the user's list
// has a server that is not reachable. Goal: within 5x.
#include <sys/stat.h>

#include <QtCore/QCoreApplication>

#include <array>
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/model/app_model.h"
#include "app/model/mcp/mcp_model.h"
#include "core/settings/folder_trust.h"
#include "paired_runs.h"
#include "support/app/test_env.h"

namespace {

using namespace quv;

void write(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::trunc) << text;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication qapp(argc, argv);
  auto t = test::makeTestEnv();
  t->env.paths.managedSettings = t->home.path() / "etc" / "managed-settings.json";
  // As in the app, where the timing log is off unless asked for.
  t->env.timing = std::make_shared<Timing>(false);
  write(t->env.paths.dataRoot / "settings.json", R"({"mcp_servers":[{"name":"far","url":"http://127.0.0.1:9/mcp"}]})");
  const auto folder = t->home.path() / "project";
  write(folder / ".quv" / "config.local.json", R"({"mcp_servers":[{"name":"off","disabled":true}]})");
  write(folder / ".quv" / "config.json", "{}");
  (void)FolderTrust(t->env.paths.dataRoot, t->env.home).remember(folder.string());

  // The settings cache keeps only files older than its racy window on the model's clock: bring the test
  // clock to the present.
  t->manualClock().advance(Clock::system().now() - t->clock->now() + std::chrono::seconds(10));

  app::MCPModels* topic = nullptr;
  app::AppModel model(t->env, [&](app::AppModel& m) {
    app::ModelTopics topics;
    auto made = std::make_unique<app::MCPModels>(m);
    topic = made.get();
    topics.mcp = std::move(made);
    return topics;
  });
  const std::string cwd = folder.string();
  topic->refreshProjectMCP(cwd);

  const std::array<std::filesystem::path, 4> files = {t->env.paths.dataRoot / "settings.json",
                                                      folder / ".quv" / "config.json",
                                                      folder / ".quv" / "config.local.json", t->env.paths.managedSettings};
  constexpr int perRound = 2000;
  const auto timed = bench::pairedMedians(
      15,
      [&] {
        for (int i = 0; i < perRound; ++i) {
          topic->refreshProjectMCP(cwd);
          benchmark::DoNotOptimize(topic->sessionMCPTools(cwd).size());
        }
      },
      [&] {
        for (int i = 0; i < perRound; ++i) {
          for (const auto& file : files) {
            struct stat info{};
            benchmark::DoNotOptimize(::stat(file.c_str(), &info));
          }
        }
      });
  if (auto close = topic->closeProjectMCP()) close();
  if (auto close = topic->closeAllMCP(std::chrono::seconds(0))) close();
  fmt::print("refreshProjectMCP + sessionMCPTools, unchanged folder  {:8.2f} us\n", 1e6 * timed.ours / perRound);
  fmt::print("four stat() calls of its settings files               {:8.2f} us\n", 1e6 * timed.reference / perRound);
  fmt::print("ratio refresh / stats:                                 {:.2f} (goal: at most 5)\n", timed.ratio);
  return 0;
}
