/*
 * Events, model calls and finished subagents all end up as spans appended to children_, while a
 * result event sets root_ apart from them. observe pairs the start and finish of a tool call
 * through tools_, and modelCall measures the idle time since lastEnd_. spans copies the whole
 * tree, whereas flush takes what lies past sent_. One non-recursive mutex guards this state, so
 * spans are built and the send function is called with the lock released.
 */
#include "engine/telemetry/run_trace.h"

#include <algorithm>

#include "engine/base/text.h"
#include "engine/telemetry/subagent_trace.h"
#include "engine/telemetry/trace_spans.h"

namespace quv {

namespace {

// Shorter pauses between the previous end and a model call get no gap span. A call that overlaps
// earlier work gives a negative difference and gets none either.
constexpr auto prepareGap = std::chrono::milliseconds(1);

const std::string* startedID(const EngineEvent& event) {
  const auto* e = std::get_if<EngineEvent::ToolStarted>(&event.value);
  return e ? &e->id : nullptr;
}

}  // namespace

// lastEnd_ begins at started_, so the first model call's gap counts from the creation of the
// trace. started_ must stay declared before lastEnd_, because members are initialized in
// declaration order.
RunTrace::RunTrace(std::string sessionID, std::string prompt, TraceOptions options, Clock* clock)
    : traceID(trace_id::hex(16)),
      rootID(trace_id::hex(8)),
      options(std::move(options)),
      sessionID(std::move(sessionID)),
      prompt(std::move(prompt)),
      clock_(clock),
      started_(clock->now()),
      lastEnd_(started_) {}

void RunTrace::observe(const EngineEvent& event) {
  if (const auto* result = std::get_if<EngineEvent::Result>(&event.value)) {
    TraceSpan root = finalRoot(result->result());
    std::lock_guard g(lock);
    root_ = std::move(root);
    return;
  }
  const WallTime time = now();
  std::optional<ToolBook::Finished> done;
  {
    std::lock_guard g(lock);
    std::uint64_t occurrence = 0;
    // Numbers begin at 1, so 0 can stand for "not announced". If "call_0" was announced as 1, its
    // start takes 1; a further start without an announcement gets 2.
    if (const std::string* id = startedID(event)) {
      // Numbered when the answer named it, else now.
      occurrence = tools_.takeAnnounced(*id).value_or(0);
      if (occurrence == 0) occurrence = ++occurrences_[*id];
    }
    done = tools_.apply(event, time, occurrence);
    // Tool calls can overlap, so max keeps one that ended earlier from pulling lastEnd_ back and
    // stretching the next gap.
    if (done) lastEnd_ = std::max(lastEnd_, done->end);
  }
  if (!done) return;
  // apply gives back a call only for a ToolFinished event, so this std::get cannot throw.
  const auto& finished = std::get<EngineEvent::ToolFinished>(event.value);
  TraceSpan span = trace_spans::tool(*this, *done, finished.output, rootID);
  std::lock_guard g(lock);
  children_.push_back(std::move(span));
}

void RunTrace::modelCall(const ModelCallRecord& call) {
  WallTime previousEnd;
  std::int64_t retries;
  {
    // Reading the old end and advancing it is one locked step, so concurrent calls don't measure
    // from the same stale end. With lastEnd_ at 100 ms, a call from 140 to 300 ms gets a gap of
    // 100 to 140 and leaves lastEnd_ at 300.
    std::lock_guard g(lock);
    previousEnd = lastEnd_;
    lastEnd_ = std::max(lastEnd_, call.end);
    retries = trace_spans::retriesOf(overflowRetries_, call.overflowed);
  }
  std::optional<TraceSpan> gap;
  if (options.shape == TraceOptions::Shape::langfuse && call.start - previousEnd >= prepareGap) {
    gap = trace_spans::prepare(*this, previousEnd, call.start);
  }
  TraceSpan span = trace_spans::modelCall(*this, call, rootID, retries);
  // Gap and call go in under one lock, gap first, so no flush or other span comes between them.
  std::lock_guard g(lock);
  if (gap) children_.push_back(std::move(*gap));
  children_.push_back(std::move(span));
}

TraceSpan RunTrace::provisional() const { return trace_spans::root(*this, true, std::nullopt, started_); }

TraceSpan RunTrace::finalRoot(const std::optional<RunResult>& result) const {
  return trace_spans::root(*this, false, result, now());
}

std::vector<TraceSpan> RunTrace::spans() const {
  std::optional<TraceSpan> root;
  std::vector<TraceSpan> out;
  {
    std::lock_guard g(lock);
    if (children_.empty() && !root_) return {};
    root = root_;
    out.reserve(children_.size() + 1);
    // An empty span holds the root's place at the front; it is filled in once the lock is
    // released.
    out.emplace_back();
    out.insert(out.end(), children_.begin(), children_.end());
  }
  out.front() = root ? std::move(*root) : finalRoot(std::nullopt);
  return out;
}

void RunTrace::attach(Send send) {
  std::lock_guard g(lock);
  send_ = std::move(send);
}

void RunTrace::flush() {
  Send send;
  std::vector<TraceSpan> batch;
  {
    std::lock_guard g(lock);
    // Returning before sent_ and rootSent_ change keeps everything recorded so far for the first
    // flush after attach.
    if (!send_) return;
    if (!rootSent_ && root_) {
      batch.push_back(*root_);
      rootSent_ = true;
    }
    // children_ only grows at its end, so sent_ marks the prefix already taken. With 5 children
    // and sent_ at 3, indexes 3 and 4 go out. Inserting or removing earlier elements would repeat
    // or skip spans.
    if (sent_ < children_.size()) {
      batch.insert(batch.end(), children_.begin() + static_cast<std::ptrdiff_t>(sent_), children_.end());
      sent_ = children_.size();
    }
    // The copy lets attach replace send_ while this batch is being sent. The batch already counts
    // as sent, so a failing send function doesn't get it again.
    send = send_;
  }
  if (!batch.empty()) send(std::move(batch));
}

void RunTrace::announce(const std::vector<std::string>& toolUseIDs) {
  std::lock_guard g(lock);
  latest_.clear();
  for (const std::string& id : toolUseIDs) {
    const std::uint64_t occurrence = ++occurrences_[id];
    tools_.announce(id, occurrence);
    latest_[id] = occurrence;
  }
}

std::shared_ptr<SubagentTrace> RunTrace::subagent(const std::string& toolUseID, std::string name, std::string prompt) {
  if (toolUseID.empty()) return nullptr;
  std::uint64_t occurrence;
  {
    std::lock_guard g(lock);
    // The latest answer is asked before the open calls: when an id is reused, the open entry may
    // still be an older call, while latest_ holds the new number.
    if (auto it = latest_.find(toolUseID); it != latest_.end()) {
      occurrence = it->second;
    } else if (auto open = tools_.openOccurrence(toolUseID)) {
      occurrence = *open;
    } else {
      // Neither named by a traced answer nor seen starting yet: number the call now and keep the
      // number for its start.
      occurrence = ++occurrences_[toolUseID];
      tools_.announce(toolUseID, occurrence);
      latest_[toolUseID] = occurrence;
    }
  }
  return std::make_shared<SubagentTrace>(shared_from_this(), toolUseID, std::move(name), std::move(prompt),
                                         trace_spans::toolSpanID(traceID, toolUseID, occurrence));
}

std::uint64_t RunTrace::nextOccurrence(const std::string& id) {
  std::lock_guard g(lock);
  return ++occurrences_[id];
}

// The whole batch is appended under one lock, so a flush sees either none of a subagent's spans or
// all of them.
void RunTrace::adopt(std::vector<TraceSpan> spans) {
  std::lock_guard g(lock);
  children_.insert(children_.end(), std::make_move_iterator(spans.begin()), std::make_move_iterator(spans.end()));
}

// The marker comes on top of the limit, so the result can be longer than it. "héllo" with limit 2
// becomes "h" plus the marker, since "é" takes two bytes and would end at byte 3.
std::string RunTrace::clip(std::string_view text, std::int64_t limit, std::string_view marker) {
  const std::size_t bytes = limit < 0 ? 0 : static_cast<std::size_t>(limit);
  if (text.size() <= bytes) return std::string(text);
  std::string out(text::graphemeBytePrefix(text, bytes));
  out += marker;
  return out;
}

std::string RunTrace::relayCut(std::string_view text) { return text::ellipsized(text, contentLimit); }

JSONObject RunTrace::session(JSONObject attributes, std::string_view sessionID) {
  attributes.insert_or_assign("langfuse.session.id", JSONValue(sessionID));
  attributes.insert_or_assign("session.id", JSONValue(sessionID));
  return attributes;
}

JSONObject RunTrace::appIdentity(std::string_view platform) {
  const bool known = std::find(knownOS.begin(), knownOS.end(), platform) != knownOS.end();
  const std::string os(known ? platform : "unknown");
  return JSONObject{
      {"quv.app", "quv-mac"}, {"quv.os", os}, {"langfuse.trace.tags", JSONArray{"app:quv-mac", "os:" + os}}};
}

std::string RunTrace::toolOutput(std::string_view output) const {
  if (options.redactToolOutput) return "[redacted " + std::to_string(output.size()) + " chars]";
  return clip(output, options.maxOutputChars, truncatedMarker);
}

}  // namespace quv
