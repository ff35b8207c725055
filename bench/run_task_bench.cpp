// Text deltas of a streamed answer (an assistant message every 50) through the app model's run task into the
// shown transcript and into a hidden one (the session runs unseen), beside a bare ChatTranscript::apply loop
// over the same events in the same run. The goals: at 100,000 events the run task takes at most 1.5x the bare
// loop's time, and its time per event stays flat from 10,000 to 100,000. At 10,000 the ratio is shown too: the
// send's own fixed work (its guards, the run's set-up and end) weighs more there.
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <deque>
#include <map>

#include "app/model/app_model.h"
#include "paired_runs.h"
#include "support/app/recording_topics.h"
#include "support/app/test_env.h"
#include "support/scripted_provider.h"

namespace {

using namespace quv;

std::vector<EngineEvent> answerEvents(std::size_t count) {
  std::vector<EngineEvent> events;
  events.reserve(count + 1);
  std::string message;
  for (std::size_t i = 1; i <= count; ++i) {
    if (i % 50 == 0) {
      events.push_back(EngineEvent{EngineEvent::AssistantMessage{Message{Role::assistant, {TextBlock{message}}}}});
      message.clear();
      continue;
    }
    std::string piece = "word" + std::to_string(i % 97) + " ";
    message += piece;
    events.push_back(EngineEvent{EngineEvent::TextDelta{std::move(piece)}});
  }
  events.push_back(EngineEvent{EngineEvent::Result{RunResult{}}});
  return events;
}

template <class Done>
void turnUntil(Done finished) {
  while (!finished()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication qapp(argc, argv);
  auto t = test::makeTestEnv();
  t->env.paths.managedSettings = t->home.path() / "etc" / "managed-settings.json";
  const Workspace workspace{SessionStore(t->env.paths.dataRoot)};
  std::filesystem::create_directories(t->home.path() / "p");
  auto shownMeta = workspace.newSession(t->home.path() / "p", "m1", PermissionMode::defaultMode);
  auto hiddenMeta = workspace.newSession(t->home.path() / "p", "m1", PermissionMode::defaultMode);
  if (!shownMeta || !hiddenMeta) return 1;

  test::RecordingTopicsSetup setup;
  *setup.signedIn = true;
  QuvModel model;
  model.id = "m1";
  setup.models->push_back(model);
  // Never called here (the fake engine stands in for the model), but a real provider all the same: whatever
  // asks for one after a run gets an object, as it would in the app.
  const auto provider = std::make_shared<test::ScriptedProvider>();
  *setup.provider = [provider](const QuvModel&) -> std::expected<std::shared_ptr<ModelProvider>, std::string> {
    return provider;
  };
  app::AppModel app(t->env, test::recordingTopics(setup));
  auto events = std::make_shared<std::vector<EngineEvent>>();
  // The real engine makes its events on its own thread: the copies the fake engine hands over are made before
  // the timed part, one per run, so the GUI thread only takes them over (and frees them, as the reference does).
  auto made = std::make_shared<std::deque<std::vector<EngineEvent>>>();
  app.state().engine = [made](const Agent&, std::string, std::vector<PreparedImage>, std::vector<std::string>,
                              std::stop_token) {
    auto [sender, receiver] = makeChannel<EngineEvent>();
    std::vector<EngineEvent> copy = std::move(made->front());
    made->pop_front();
    sender.pushAll(copy);
    sender.close();
    return std::move(receiver);
  };
  app.openSession(hiddenMeta->id);
  turnUntil([&] { return !app.isOpening(); });
  app.openSession(shownMeta->id);
  turnUntil([&] { return !app.isOpening(); });

  const auto through = [&](const std::string& id) {
    if (!app.send("go", {}, {}, id)) {
      fmt::print(stderr, "send refused: {}\n", app.state().notice->value_or("(no notice)"));
      std::abort();
    }
    turnUntil([&] { return !app.state().runs->contains(id); });
    // Each round starts from an empty conversation: the engine writes nothing, so the shown copy is reset.
    if (*app.state().selectedID == id) app.state().transcript = ChatTranscript(*t->env.clock);
  };
  constexpr std::size_t fewer = 10'000;
  constexpr std::size_t most = 100'000;
  // By case, then by count: the paired medians.
  std::map<std::string, std::map<std::size_t, bench::PairedMedians>> results;
  for (const std::size_t count : {fewer, most}) {
    *events = answerEvents(count);
    for (const auto& [label, id] : {std::pair{"shown", shownMeta->id}, std::pair{"hidden", hiddenMeta->id}}) {
      constexpr int rounds = 9;
      made->assign(rounds, *events);
      // The reference takes the same copies made beforehand, read once and freed in the timed part, as the
      // run task's events are.
      std::deque<std::vector<EngineEvent>> bare(rounds, *events);
      const auto reference = [&] {
        const std::vector<EngineEvent> copy = std::move(bare.front());
        bare.pop_front();
        ChatTranscript transcript(*t->env.clock);
        const WallTime now = t->env.clock->now();
        for (const EngineEvent& event : copy) transcript.apply(event, now);
        benchmark::DoNotOptimize(transcript.items().size());
      };
      const auto timed = bench::pairedMedians(rounds, [&] { through(id); }, reference);
      results[label][count] = timed;
      fmt::print("{:>7} events, {:>6}: run task {:8.4f} s ({:6.3f} µs/event), bare apply {:8.4f} s ({:6.3f} "
                 "µs/event), ratio {:.2f}{}\n",
                 count, label, timed.ours, timed.ours * 1e6 / static_cast<double>(count), timed.reference,
                 timed.reference * 1e6 / static_cast<double>(count), timed.ratio,
                 count == most ? " (goal: at most 1.5)" : "");
    }
  }
  const auto perEvent = [](double seconds, std::size_t count) { return seconds / static_cast<double>(count); };
  for (const auto& [label, byCount] : results) {
    const bench::PairedMedians& small = byCount.at(fewer);
    const bench::PairedMedians& large = byCount.at(most);
    // Flat: the run task's time per event grows with the count no more than the bare loop's does (which grows
    // by itself once the events outgrow the processor's caches), give or take a fifth.
    const double ours = perEvent(large.ours, most) / perEvent(small.ours, fewer);
    const double reference = perEvent(large.reference, most) / perEvent(small.reference, fewer);
    fmt::print("{:>6}: time per event at 100,000 against 10,000: run task {:.2f}x, bare apply {:.2f}x, growth "
               "ratio {:.2f} (goal: at most 1.2)\n",
               label, ours, reference, ours / reference);
  }
  return 0;
}
