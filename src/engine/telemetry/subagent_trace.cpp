/*
 * A subagent's events and model calls become spans in a private list, which finish copies behind
 * an agent span and hands to the parent in one piece. Call numbers and time stamps come from the
 * parent, so both traces share one numbering and one clock. This trace's lock is released before
 * each call that takes the parent's, so the two are never held together.
 */
#include "engine/telemetry/subagent_trace.h"

#include "engine/telemetry/trace_spans.h"

namespace quv {

SubagentTrace::SubagentTrace(std::shared_ptr<RunTrace> parent, std::string toolUseID, std::string name,
                             std::string prompt, std::string parentSpanID)
    : parent(std::move(parent)),
      toolUseID(std::move(toolUseID)),
      name(std::move(name)),
      prompt(std::move(prompt)),
      spanID(trace_id::hex(8)),
      parentSpanID(std::move(parentSpanID)),
      started(this->parent->now()) {}

void SubagentTrace::observe(const EngineEvent& event) {
  if (const auto* result = std::get_if<EngineEvent::Result>(&event.value)) {
    finish(result->result());
    return;
  }
  // A starting call takes the number its answer gave it, else the parent's next (under the parent's
  // lock, never together with this one), so the subagent's calls and the run's never share a span id.
  std::uint64_t occurrence = 0;
  if (const auto* e = std::get_if<EngineEvent::ToolStarted>(&event.value)) {
    {
      std::lock_guard g(lock);
      occurrence = tools_.takeAnnounced(e->id).value_or(0);
    }
    if (occurrence == 0) occurrence = parent->nextOccurrence(e->id);
  }
  const WallTime time = parent->now();
  std::optional<ToolBook::Finished> done;
  {
    std::lock_guard g(lock);
    done = tools_.apply(event, time, occurrence);
  }
  if (!done) return;
  const auto& finished = std::get<EngineEvent::ToolFinished>(event.value);
  TraceSpan span = trace_spans::tool(*parent, *done, finished.output, spanID);
  std::lock_guard g(lock);
  children_.push_back(std::move(span));
}

void SubagentTrace::announce(const std::vector<std::string>& toolUseIDs) {
  std::vector<std::uint64_t> occurrences;
  // Numbers are drawn before this trace's lock is taken, since nextOccurrence locks the parent.
  for (const std::string& id : toolUseIDs) occurrences.push_back(parent->nextOccurrence(id));
  std::lock_guard g(lock);
  for (std::size_t i = 0; i < toolUseIDs.size(); ++i) tools_.announce(toolUseIDs[i], occurrences[i]);
}

void SubagentTrace::modelCall(const ModelCallRecord& call) {
  std::int64_t retries;
  {
    std::lock_guard g(lock);
    // The retry state belongs to this subagent; the parent's overflowRetries_ is not touched.
    retries = trace_spans::retriesOf(overflowRetries_, call.overflowed);
  }
  TraceSpan span = trace_spans::modelCall(*parent, call, spanID, retries);
  std::lock_guard g(lock);
  children_.push_back(std::move(span));
}

void SubagentTrace::finish(const std::optional<RunResult>& result) {
  std::vector<TraceSpan> spans;
  {
    std::lock_guard g(lock);
    // Setting the flag under the lock lets just one of several concurrent finishes go on. Spans
    // added after this point stay in children_ and don't reach the parent.
    if (ended_) return;
    ended_ = true;
    spans.reserve(children_.size() + 1);
    spans.emplace_back();
    // Copied rather than moved, so children() still gives the spans after the finish.
    spans.insert(spans.end(), children_.begin(), children_.end());
  }
  spans.front() = trace_spans::agent(*this, result, parent->now());
  // Adoption has to come before the flush, or the flush would miss these spans.
  parent->adopt(std::move(spans));
  parent->flush();
}

std::vector<TraceSpan> SubagentTrace::children() const {
  std::lock_guard g(lock);
  return children_;
}

}  // namespace quv
