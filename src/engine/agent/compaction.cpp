/*
 * Shrinks a conversation in two stages. compact first replaces old tool outputs and shortens the
 * inputs of their calls, which needs no model, and asks the provider for a summary when the
 * estimate still reaches the limit. A directive skips the first stage and goes straight to the
 * summary. Sizes are grapheme counts divided by four, and SessionUsage::Tally applies the same
 * per-block count to logged events. Failures come back as CompactionFailure, and the caller's
 * messages stay unchanged.
 */
#include "engine/agent/compaction.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <span>

#include "engine/agent/session_messages.h"
#include "engine/foundation/resume.h"
#include "engine/base/text.h"

namespace quv {

// An empty summary holds no ModelError, so it reads as an ordinary failure here.
bool CompactionFailure::isCancellation() const {
  const auto* e = std::get_if<ModelError>(&value);
  return e && e->isCancellation();
}

std::string CompactionFailure::describe() const {
  if (const auto* e = std::get_if<ModelError>(&value)) return e->describe();
  return "emptySummary";
}

namespace compaction {

using namespace quv::text;

namespace {

// After the division by four an image weighs 1,600 estimated tokens, whatever its real size.
constexpr std::int64_t imageCharacters = 6'400;
// trimStrings writes these two pieces around the number of characters cut, and containsMark
// searches for the same pieces, so a change here affects marks already stored in a conversation.
constexpr std::string_view markOpening = "\xE2\x80\xA6[";  // "…["
constexpr std::string_view markClosing = " chars trimmed by compaction]";

std::int64_t characters(std::string_view text) { return static_cast<std::int64_t>(graphemeCount(text)); }

// Also true for a message without blocks, because all_of holds on an empty range; summarize relies
// on the role test beside it to limit what it drops.
bool onlyToolResults(const Message& m) {
  return std::all_of(m.blocks.begin(), m.blocks.end(),
                     [](const Block& b) { return std::holds_alternative<ToolResultBlock>(b); });
}

bool containsMark(std::string_view s) {
  // A failed match resumes one byte further on, so an opening followed by other text does not hide
  // a real mark later in the string.
  for (std::size_t at = s.find(markOpening); at != std::string_view::npos; at = s.find(markOpening, at + 1)) {
    std::size_t i = at + markOpening.size();
    const std::size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    // At least one digit must stand between the two pieces; an opening followed directly by the
    // closing text is not a mark.
    if (i > digits && s.substr(i).starts_with(markClosing)) return true;
  }
  return false;
}

// The characters a block counts for in an estimate.
std::int64_t blockCharacters(const Block& block) {
  return std::visit(
      [](const auto& x) -> std::int64_t {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, TextBlock> || std::is_same_v<T, ThinkingBlock>) {
          return characters(x.text);
        } else if constexpr (std::is_same_v<T, RedactedThinkingBlock>) {
          return characters(x.data);
        } else if constexpr (std::is_same_v<T, ToolUseBlock>) {
          // The input counts as serialized JSON, so its keys, quotes and brackets add to the
          // estimate.
          return characters(x.name) + characters(x.input.jsonString());
        } else if constexpr (std::is_same_v<T, ToolResultBlock>) {
          return characters(x.content);
        } else {
          return imageCharacters;
        }
      },
      block);
}

// The characters a message `resumedMessages` keeps counts for, added to `sum`; the tool calls it would make
// results up for when it stays the last message kept go to `trailingCalls`. Thinking without a signature is
// dropped, and a message of nothing kept leaves both as they are.
void countResumed(Role role, std::span<const Block> blocks, std::int64_t& sum, std::int64_t& trailingCalls) {
  bool kept = false;
  std::int64_t calls = 0;
  for (const Block& b : blocks) {
    if (const auto* thinking = std::get_if<ThinkingBlock>(&b); thinking && !thinking->signature) continue;
    kept = true;
    sum += blockCharacters(b);
    if (std::holds_alternative<ToolUseBlock>(b)) ++calls;
  }
  // Assigns instead of adding, since only the last kept message matters: an assistant message with
  // two tool calls sets 2, and the next kept user message sets it back to 0.
  if (kept) trailingCalls = role == Role::assistant ? calls : 0;
}

}  // namespace

// Counts every block, including thinking without a signature, which countResumed leaves out. The
// division comes after the whole sum, so rounding happens once: 4,003 characters give 1,000
// tokens.
std::int64_t estimatedTokens(const std::vector<Message>& messages) {
  std::int64_t sum = 0;
  for (const Message& m : messages) {
    for (const Block& b : m.blocks) sum += blockCharacters(b);
  }
  return sum / 4;
}

std::int64_t point(std::optional<std::int64_t> window, std::optional<double> threshold,
                   std::optional<std::int64_t> tokens) {
  // A threshold outside the range above 0 up to 1, or NaN, falls back to 0.85. With a window of
  // 200,000 that gives 170,000; an explicit count of 150,000 lowers it to 150,000, while 180,000
  // leaves it at 170,000.
  const double share = threshold && *threshold > 0 && *threshold <= 1 ? *threshold : 0.85;
  const bool explicitCount = tokens && *tokens > 0;
  const bool windowInForce = window && *window > 0;
  // Without a window the explicit count stands alone and is not capped by the assumed window. With
  // neither, the result is 0.85 of 131,072, truncated to 111,411.
  if (!windowInForce && explicitCount) return *tokens;
  const double base = windowInForce ? static_cast<double>(*window) : static_cast<double>(assumedContextWindow);
  const double product = std::trunc(share * base);
  // Converting a double beyond the int64 range is undefined, hence the cap just below that limit.
  // The lower bound matters for tiny windows: 0.85 of 1 truncates to 0, which compact would take
  // as no limit.
  const std::int64_t value = std::max<std::int64_t>(1, product >= 9.2e18 ? INT64_MAX : static_cast<std::int64_t>(product));
  return explicitCount ? std::min(*tokens, value) : value;
}

std::vector<Message> dropOldToolOutputs(const std::vector<Message>& messages) {
  std::size_t total = 0;
  for (const Message& m : messages) {
    for (const Block& b : m.blocks) total += std::holds_alternative<ToolResultBlock>(b) ? 1 : 0;
  }
  if (total <= static_cast<std::size_t>(keptToolResults)) return messages;
  // Results are counted across all messages and the oldest go first: with six results and four
  // kept, the first two are replaced. Those replaced by an earlier compaction count as well.
  std::size_t toDrop = total - keptToolResults;
  std::vector<Message> out = messages;
  std::set<std::string, std::less<>> removed;
  for (Message& m : out) {
    for (Block& b : m.blocks) {
      auto* r = std::get_if<ToolResultBlock>(&b);
      if (!r || toDrop == 0) continue;
      --toDrop;
      removed.insert(r->toolUseID);
      // Only the text changes; the block and its toolUseID stay, so the call still has its result.
      if (r->content != removedOutput) r->content = std::string(removedOutput);
    }
  }
  // A second pass is needed because a call comes before its result, so the ids to shorten are
  // complete only once every result has been seen.
  for (Message& m : out) {
    for (Block& b : m.blocks) {
      if (auto* u = std::get_if<ToolUseBlock>(&b); u && removed.contains(u->id)) u->input = trimStrings(u->input);
    }
  }
  return out;
}

JSONValue trimStrings(const JSONValue& value) {
  if (const std::string* s = value.asString()) {
    const std::size_t count = scalarCount(*s);
    // A string of 300 scalars stays whole; one of 500 keeps its first 200 and gets a mark saying
    // 300. The shortened string is itself under 300 scalars, so running this again leaves it
    // unchanged.
    if (count <= trimOver) return value;
    std::string out(scalarPrefix(*s, trimKeep));
    out += "\n";
    out += markOpening;
    out += std::to_string(count - trimKeep);
    out += markClosing;
    return out;
  }
  if (const JSONArray* a = value.asArray()) {
    JSONArray out;
    out.reserve(a->size());
    for (const JSONValue& v : *a) out.push_back(trimStrings(v));
    return out;
  }
  if (const JSONObject* o = value.asObject()) {
    JSONObject out;
    for (const auto& [k, v] : *o) out.emplace(k, trimStrings(v));
    return out;
  }
  return value;
}

// Looks into string values at any depth of arrays and objects, but not into object keys.
bool hasTrimMark(const JSONValue& value) {
  if (const std::string* s = value.asString()) return containsMark(*s);
  if (const JSONArray* a = value.asArray()) return std::any_of(a->begin(), a->end(), hasTrimMark);
  if (const JSONObject* o = value.asObject()) {
    return std::any_of(o->begin(), o->end(), [](const auto& kv) { return hasTrimMark(kv.second); });
  }
  return false;
}

ModelRequest summaryRequest(const std::vector<Message>& messages, const std::string& model,
                            const std::optional<std::string>& directive) {
  // The conversation becomes plain text inside a single user message, so the request carries no
  // tool blocks that would have to pair up. Thinking blocks match no branch and leave nothing in
  // the transcript.
  std::string transcript;
  for (const Message& m : messages) {
    transcript += "[";
    transcript += roleText(m.role);
    transcript += "]\n";
    for (const Block& b : m.blocks) {
      if (const auto* t = std::get_if<TextBlock>(&b)) {
        transcript += t->text + "\n";
      } else if (const auto* u = std::get_if<ToolUseBlock>(&b)) {
        transcript += "(tool call " + u->name + " " + u->input.jsonString() + ")\n";
      } else if (const auto* r = std::get_if<ToolResultBlock>(&b)) {
        transcript += std::string("(tool ") + (r->isError ? "error" : "result") + ": " + r->content + ")\n";
      } else if (std::holds_alternative<ImageBlock>(b)) {
        transcript += "[image]\n";
      }
    }
  }
  std::string prompt = std::string(summaryOpening) + transcript;
  if (directive && !trim(*directive, TrimSet::spacesAndTabs).empty()) {
    prompt += directiveOpening;
    prompt += *directive;
  }
  ModelRequest request;
  request.model = model;
  request.system = std::string(summarySystem);
  request.messages = {Message{Role::user, {TextBlock{std::move(prompt)}}}};
  return request;
}

std::expected<std::vector<Message>, CompactionFailure> summarize(const std::vector<Message>& messages,
                                                                 ModelProvider& provider, const std::string& model,
                                                                 const std::optional<std::string>& directive,
                                                                 std::stop_token stop) {
  ProviderStream stream = provider.stream(summaryRequest(messages, model, directive));
  std::string summary;
  for (;;) {
    Popped<ProviderEvent> e = stream.pop(stop);
    // Tested before the end of the stream, so a stop is reported as a cancellation and the text
    // gathered so far is not taken for a full summary.
    if (e.status == PopStatus::cancelled) return std::unexpected(CompactionFailure{ModelError(Cancellation{})});
    if (!e) break;
    if (const auto* done = std::get_if<ProviderEvent::CompletedBlock>(&e.value->value)) {
      if (const auto* t = std::get_if<TextBlock>(&done->block)) summary += t->text;
    }
  }
  // A failed stream leaves the loop the same way as a finished one. Checking the error before
  // using the text keeps a partial summary from replacing the conversation.
  if (auto failure = stream.error()) return std::unexpected(CompactionFailure{std::move(*failure)});
  // This is a view into summary and is read again when the summary message is built, so summary
  // must not change in between.
  const std::string_view trimmed = trim(summary, TrimSet::whitespacesAndNewlines);
  if (trimmed.empty()) return std::unexpected(CompactionFailure{CompactionFailure::EmptySummary{}});

  // Bounded by the size so that the iterator arithmetic stays in range for a conversation of one
  // message.
  const std::size_t keep = std::min<std::size_t>(keptMessages, messages.size());
  std::vector<Message> kept(messages.end() - static_cast<std::ptrdiff_t>(keep), messages.end());
  // A kept part that opens with nothing but results answers calls from before it, so the whole
  // message goes.
  if (!kept.empty() && kept.front().role == Role::user && onlyToolResults(kept.front())) kept.erase(kept.begin());
  // A kept result whose call went into the summary would answer a call the model never sees.
  std::set<std::string, std::less<>> calls;
  for (const Message& m : kept) {
    for (const Block& b : m.blocks) {
      if (const auto* u = std::get_if<ToolUseBlock>(&b)) calls.insert(u->id);
    }
  }
  std::vector<Message> out{Message{Role::user, {TextBlock{std::string(summaryPrefix) + std::string(trimmed)}}}};
  for (Message& m : kept) {
    // Separates a message emptied by the erase, which is dropped, from one that arrived without
    // blocks, which is kept.
    const bool hadBlocks = !m.blocks.empty();
    std::erase_if(m.blocks, [&](const Block& b) {
      const auto* r = std::get_if<ToolResultBlock>(&b);
      return r && !calls.contains(r->toolUseID);
    });
    if (hadBlocks && m.blocks.empty()) continue;
    out.push_back(std::move(m));
  }
  return out;
}

std::expected<std::vector<Message>, CompactionFailure> compact(const std::vector<Message>& messages,
                                                               std::int64_t limit,
                                                               const std::optional<std::string>& directive,
                                                               ModelProvider& provider, const std::string& model,
                                                               std::stop_token stop) {
  if (messages.empty()) return messages;
  // The summary here reads the full messages, not the reduced ones, so a directive can still refer
  // to old tool outputs.
  if (directive && !trim(*directive, TrimSet::whitespacesAndNewlines).empty()) {
    return summarize(messages, provider, model, directive, stop);
  }
  std::vector<Message> reduced = dropOldToolOutputs(messages);
  // Limit 1 has its own test because the estimate of a very short conversation can be 0 (three
  // characters divided by four), which would not reach it.
  if (limit == 1 || (limit > 0 && estimatedTokens(reduced) >= limit)) {
    return summarize(reduced, provider, model, std::nullopt, stop);
  }
  return reduced;
}

std::expected<std::vector<Message>, CompactionFailure> manual(const std::vector<Message>& messages,
                                                              std::optional<std::int64_t> window,
                                                              const std::optional<std::string>& directive,
                                                              ModelProvider& provider, const std::string& model,
                                                              std::stop_token stop) {
  std::int64_t limit = 0;
  // A window of 131,072 gives 111,411. A window of 1 would give 0 and is raised to 1, which makes
  // compact summarise. Without a window the limit stays 0 and only a directive leads to a summary.
  if (window && *window > 0) limit = std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(*window) * 0.85));
  return compact(messages, limit, directive, provider, model, stop);
}

bool isContextOverflow(const ModelError& error) { return readsAsContextOverflow(error); }

bool outputLimited(const std::optional<std::string>& stopReason) {
  return stopReason && (*stopReason == "length" || *stopReason == "max_tokens");
}

}  // namespace compaction

// The characters of the messages `resumedMessages` rebuilds from the events after the last call's count,
// counted where the events hold them instead of in a rebuilt copy: the same blocks kept and dropped, a
// compaction starting over, and the made-up results for the tool calls of a trailing assistant message.
void SessionUsage::Tally::add(const SessionEvent& e) {
  switch (e.type) {
    case SessionEvent::Kind::result:
      if (!e.result) break;
      total_ += e.result->usage;
      // The reported count takes the place of all characters gathered so far, so they start again
      // from zero. Without a positive count the earlier one stays and the characters keep adding
      // up.
      if (e.result->lastCallTokens && *e.result->lastCallTokens > 0) {
        lastCall_ = *e.result->lastCallTokens;
        resumed_ = 0;
        trailingCalls_ = 0;
      }
      break;
    case SessionEvent::Kind::compact:
      // The old count described the conversation before compaction. If the event holds the new
      // messages, their characters become the new base; otherwise the characters gathered so far
      // stay.
      lastCall_ = 0;
      if (e.compactMessages) {
        resumed_ = 0;
        trailingCalls_ = 0;
        for (const Message& m : *e.compactMessages) compaction::countResumed(m.role, m.blocks, resumed_, trailingCalls_);
      }
      break;
    case SessionEvent::Kind::user:
    case SessionEvent::Kind::assistant:
      if (e.blocks) {
        compaction::countResumed(e.type == SessionEvent::Kind::user ? Role::user : Role::assistant, *e.blocks,
                                 resumed_, trailingCalls_);
      }
      break;
    default:
      break;
  }
}

SessionUsage SessionUsage::Tally::usage() const {
  // Made-up results are added on reading, not in add, because a later event may still answer the
  // calls. With a last count of 1,000, no open calls and 400 characters since, the context is
  // 1,100 tokens.
  const std::int64_t resumed =
      resumed_ + trailingCalls_ * static_cast<std::int64_t>(text::graphemeCount(resume::interruptedResult));
  // What the next request would carry on top of the last call's count (all of it, without one).
  return SessionUsage{total_, lastCall_ + resumed / 4};
}

SessionUsage SessionUsage::of(const std::vector<SessionEvent>& events) {
  Tally tally;
  for (const SessionEvent& e : events) tally.add(e);
  return tally.usage();
}

}  // namespace quv
