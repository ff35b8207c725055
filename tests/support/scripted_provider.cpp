/*
 * Plays canned answers to model requests through a channel. Each script is stored as a reply, a
 * function from the request to its steps, so fixed and computed answers share one queue. A call
 * takes the reply at the next index, gets its steps and plays them into the sink, either at once
 * or on a worker thread. The mutex guards the replies, the index, the recorded requests and the
 * workers.
 */
#include "support/scripted_provider.h"

#include <algorithm>

namespace quv::test {

namespace script {
Script text(const std::string& answer, const std::string& stopReason) {
  return {ProviderEvent::textDelta(answer), ProviderEvent::block(TextBlock{answer}),
          ProviderEvent::usage(Usage{10, 5}), ProviderEvent::finished(stopReason)};
}
Script toolCall(const std::string& id, const std::string& name, const JSONValue& input) {
  return {ProviderEvent::block(ToolUseBlock{id, name, input}), ProviderEvent::usage(Usage{10, 5}),
          ProviderEvent::finished("tool_use")};
}
}  // namespace script

ScriptedProvider::ScriptedProvider(std::vector<Script> scripts, Clock* clock) : clock_(clock) {
  for (Script& script : scripts) add(std::move(script));
}

ScriptedProvider::~ScriptedProvider() {
  // The workers are taken out under the lock but joined outside it, when this vector is destroyed.
  // All are asked to stop first, so they wind down together.
  std::vector<std::jthread> workers;
  {
    std::lock_guard g(lock);
    workers.swap(workers_);
  }
  for (auto& w : workers) w.request_stop();
}

void ScriptedProvider::add(Script script) {
  add([script = std::move(script)](const ModelRequest&) { return script; });
}

void ScriptedProvider::add(Reply reply) {
  std::lock_guard g(lock);
  scripts_.push_back(std::move(reply));
}

std::vector<ModelRequest> ScriptedProvider::requests() const {
  std::lock_guard g(lock);
  return requests_;
}

ProviderStream ScriptedProvider::stream(ModelRequest request) {
  auto [sink, stream] = makeChannel<ProviderEvent, ModelError>();
  Reply reply;
  {
    std::lock_guard g(lock);
    requests_.push_back(request);
    if (next_ < scripts_.size()) reply = scripts_[next_];
    ++next_;
  }
  // Runs outside the lock, so a reply may itself call add() or requests(). Without a reply the
  // steps are empty and play only closes the stream.
  const Script steps = reply ? reply(request) : Script{};
  // Sleeps and stalls would block the caller, so only scripts free of them are played before
  // stream() returns.
  const bool simple = std::all_of(steps.begin(), steps.end(), [](const ScriptStep& s) {
    return std::holds_alternative<ProviderEvent>(s.value) || std::holds_alternative<ScriptStep::Fail>(s.value);
  });
  auto play = [sink, steps, clock = clock_](std::stop_token quit) {
    // Joins two reasons to stop into one token, since a sleep takes just one: the sink's own token
    // and the worker's, which the destructor triggers.
    std::stop_source stop;
    std::stop_callback a(sink.stopToken(), [&] { stop.request_stop(); });
    std::stop_callback b(quit, [&] { stop.request_stop(); });
    for (const ScriptStep& step : steps) {
      if (const auto* e = std::get_if<ProviderEvent>(&step.value)) {
        sink.push(*e);
      } else if (const auto* s = std::get_if<ScriptStep::Sleep>(&step.value)) {
        if (!clock->sleepFor(s->duration, stop.get_token())) return sink.fail(Cancellation{});
      } else if (const auto* f = std::get_if<ScriptStep::Fail>(&step.value)) {
        return sink.fail(f->error);
      } else {
        sleepFor(std::chrono::hours(24), stop.get_token());
        return sink.fail(Cancellation{});
      }
    }
    sink.close();
  };
  if (simple) {
    play({});
  } else {
    std::lock_guard g(lock);
    workers_.emplace_back(play);
  }
  return std::move(stream);
}

}  // namespace quv::test
