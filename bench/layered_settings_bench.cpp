// Refreshing the layered settings page over the general catalogue after one write: a session folder with all
// four settings files, the user file written and the settings cache dropped before each refresh, as a change
// on the page leaves it. Timed: the page's refresh (the load and every row updated in place). The reference
// is the app model's settings load of the same four files after the same write. Reported: the median of each
// in microseconds and their ratio (target: at most 3).
#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/model/app_model.h"
#include "app/settings/layered_settings.h"
#include "app/platform/view_env.h"
#include "core/settings/folder_trust.h"
#include "core/settings/setting_item.h"
#include "core/settings/settings_cache.h"
#include "engine/base/files.h"
#include "engine/session/session_store.h"
#include "gui_bench_main.h"
#include "support/app/event_loop.h"
#include "support/app/recording_notifier.h"
#include "support/app/test_env.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

void RefreshAfterOneWrite(benchmark::State& state) {
  using namespace quv;
  using namespace quv::app;
  auto t = test::makeTestEnv();
  auto view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  const auto project = t->home.path() / "proj";
  std::filesystem::create_directories(project / ".quv");
  (void)FolderTrust(t->env.paths.dataRoot, t->env.home).remember(project.string());
  t->env.paths.managedSettings = t->home.path() / "etc" / "managed-settings.json";
  std::filesystem::create_directories(t->env.paths.managedSettings.parent_path());
  (void)files::writeAtomically(t->env.paths.managedSettings, R"({"maxTurns":40})", 0644);
  (void)files::writeAtomically(t->env.paths.dataRoot / "settings.json",
                               R"({"autoCompact":{"threshold":0.7,"tokens":180000},"permissionMode":"plan"})");
  (void)files::writeAtomically(project / ".quv" / "config.json", R"({"autoCompact":{"enabled":false}})");
  (void)files::writeAtomically(project / ".quv" / "config.local.json", R"({"ui":{"thinking":"expanded"}})");
  SessionStore store(t->env.paths.dataRoot);
  const auto meta = *store.create(project.string(), "model", "default", t->clock->now());
  AppModel model(t->env);
  model.setSelectedID(meta.id);
  LayeredSettings page(SettingItem::general(), false, model, *view);
  page.resize(720, 1800);
  page.show();
  test::pumpTurns(2);

  std::vector<double> ours, reference;
  const std::optional<std::string> folder = meta.cwd;
  int n = 0;
  for (auto _ : state) {
    ours.clear();
    reference.clear();
    for (int i = 0; i < 200; ++i) {
      model.setSetting(SettingItem::compactTokens().key, JSONValue(100000 + ++n));
      const auto t0 = Clock::now();
      page.refresh();
      ours.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());

      model.setSetting(SettingItem::compactTokens().key, JSONValue(100000 + ++n));
      const auto t1 = Clock::now();
      benchmark::DoNotOptimize(model.settings(folder));
      reference.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t1).count());
    }
    QApplication::processEvents();
    state.SetIterationTime(median(ours) / 1e6);
  }
  state.counters["refresh_us"] = median(ours);
  state.counters["load_us"] = median(reference);
  state.counters["ratio"] = median(ours) / median(reference);
}
BENCHMARK(RefreshAfterOneWrite)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return quv::bench::runWidgetBenchmarks(argc, argv); }
