#include "engine/providers/openai_stream_parser.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "engine/providers/provider_lines.h"
#include "engine/providers/tool_arguments.h"

namespace quv {

namespace {

using json::DOMView;

// Each object is read in one pass over its members (DOMView::members); the readers below take a member
// so found, which may be missing. A member that is missing or null reads as nothing and leaves `into` as
// it was; a member of another JSON type than the one asked for makes the line unreadable (false).
using Found = std::optional<DOMView>;

bool given(const Found& member) { return member && !member->isNull(); }

// The kind asked for is tested first: it is what members hold almost always.
bool readText(const Found& member, std::optional<std::string_view>& into) {
  if (!member) return true;
  if (const auto s = member->string()) {
    into = *s;
    return true;
  }
  return member->isNull();
}

bool readCount(const Found& member, std::optional<std::int64_t>& into) {
  if (!given(member)) return true;
  const auto value = member->wholeNumber();
  if (!value) return false;
  into = *value;
  return true;
}

// An object or array member, by the kind test `Is`.
template <bool (DOMView::*Is)() const>
bool readKind(const Found& member, Found& into) {
  if (!member) return true;
  if (((*member).*Is)()) {
    into = member;
    return true;
  }
  return member->isNull();
}
bool readObject(const Found& member, Found& into) { return readKind<&DOMView::isObject>(member, into); }
bool readArray(const Found& member, Found& into) { return readKind<&DOMView::isArray>(member, into); }

}  // namespace

namespace {

using Fragment = OpenAIStreamParser::Fragment;

// Whether a fragment begins a call: it names the call's id or its function.
bool begins(const Fragment& fragment) {
  return (fragment.id && !fragment.id->empty()) || (fragment.name && !fragment.name->empty());
}

// Where a data line's reading puts what it finds. Deltas go out as they are read (the caller takes them
// back when the line turns out unreadable); the rest waits until the whole line has been read.
struct LineReading {
  std::vector<ProviderEvent>& events;
  GatheredText& text;
  std::string& reasoning;
  std::vector<Fragment>& fragments;  // the tool-call fragments, in order
  std::optional<std::string_view> finishReason;  // the last choice's that has one
  std::optional<Usage> usage;
  bool hasError = false;
  std::optional<std::string_view> errorMessage;
};

bool readToolCall(const DOMView& call, Fragment& fragment) {
  if (!call.isObject()) return false;
  const auto [indexMember, idMember, functionMember] = call.members("index", "id", "function");
  Found function;
  if (!readCount(indexMember, fragment.index) || !readText(idMember, fragment.id) ||
      !readObject(functionMember, function)) {
    return false;
  }
  if (!function) return true;
  fragment.hasFunction = true;
  const auto [nameMember, argumentsMember] = function->members("name", "arguments");
  return readText(nameMember, fragment.name) && readText(argumentsMember, fragment.arguments);
}

bool readChoice(const DOMView& choice, LineReading& into) {
  if (!choice.isObject()) return false;
  const auto [deltaMember, finishMember] = choice.members("delta", "finish_reason");
  Found delta;
  if (!readObject(deltaMember, delta) || !readText(finishMember, into.finishReason)) return false;
  if (!delta) return true;
  const auto [contentMember, reasoningMember, toolCallsMember] =
      delta->members("content", "reasoning_content", "tool_calls");
  std::optional<std::string_view> content, reasoning;
  Found toolCalls;
  if (!readText(contentMember, content) || !readText(reasoningMember, reasoning) ||
      !readArray(toolCallsMember, toolCalls)) {
    return false;
  }
  if (reasoning && !reasoning->empty()) {
    into.reasoning += *reasoning;
    into.events.emplace_back(ProviderEvent::ThinkingDelta{ShortText(*reasoning)});
  }
  if (content && !content->empty()) {
    into.text.add(*content);
    into.events.emplace_back(ProviderEvent::TextDelta{ShortText(*content)});
  }
  return !toolCalls || toolCalls->forEach([&](const DOMView& element) {
    return readToolCall(element, into.fragments.emplace_back());
  });
}

// Sets `into` when the chunk reports usage.
bool readUsage(const Found& usageMember, std::optional<Usage>& into) {
  Found usage;
  if (!readObject(usageMember, usage)) return false;
  if (!usage) return true;
  const auto [promptMember, completionMember, detailsMember, cacheHitMember] =
      usage->members("prompt_tokens", "completion_tokens", "prompt_tokens_details", "prompt_cache_hit_tokens");
  std::optional<std::int64_t> prompt, completion, cacheHit, cached;
  Found details;
  if (!readCount(promptMember, prompt) || !readCount(completionMember, completion) ||
      !readObject(detailsMember, details) || !readCount(cacheHitMember, cacheHit)) {
    return false;
  }
  if (details && !readCount(details->member("cached_tokens"), cached)) return false;
  const std::int64_t cacheRead = cached && *cached >= 1 ? *cached : cacheHit.value_or(0);
  into = Usage{prompt.value_or(0), completion.value_or(0), std::nullopt, cacheRead, 0};
  return true;
}

// False when the line is unreadable: it is no object, or a member it lists has another JSON type.
bool readChunk(const DOMView& chunk, LineReading& into) {
  if (!chunk.isObject()) return false;
  const auto [choicesMember, usageMember, errorMember] = chunk.members("choices", "usage", "error");
  Found choices, error;
  if (!readArray(choicesMember, choices) || !readUsage(usageMember, into.usage) ||
      !readObject(errorMember, error)) {
    return false;
  }
  if (choices && !choices->forEach([&](const DOMView& choice) { return readChoice(choice, into); })) return false;
  if (error) {
    if (!readText(error->member("message"), into.errorMessage)) return false;
    into.hasError = true;
  }
  return true;
}

ModelError unreadable(std::string_view payload) {
  return ModelError(ProviderError::invalidResponse("unreadable stream chunk: " + provider_lines::quoteStart(payload)));
}

}  // namespace

OpenAIStreamParser::OpenAIStreamParser(BlockText use) : text_(use) {}
OpenAIStreamParser::~OpenAIStreamParser() = default;

OpenAIStreamParser::PendingCall& OpenAIStreamParser::newCall(std::int64_t key) {
  calls_.push_back(PendingCall{key, {}, {}, {}});
  return calls_.back();
}

OpenAIStreamParser::PendingCall& OpenAIStreamParser::callFor(std::optional<std::int64_t> index,
                                                             std::optional<std::string_view> id) {
  const auto namesOther = [&](std::size_t at) {
    return id && !id->empty() && !calls_[at].id.empty() && calls_[at].id != *id;
  };
  if (index) {
    const auto latest = latestIndexed_.find(*index);
    if (latest != latestIndexed_.end() && !namesOther(latest->second)) return calls_[latest->second];
    latestIndexed_[*index] = calls_.size();
    return newCall(*index);
  }
  // Servers that leave out "index" send whole calls one after another, each with its id. Such a call sorts
  // after everything begun before it and never shares an entry with a call that has an index.
  if (latestUnindexed_ && !namesOther(*latestUnindexed_)) return calls_[*latestUnindexed_];
  std::int64_t key = 0;
  for (const PendingCall& call : calls_) key = std::max(key, call.key == INT64_MAX ? call.key : call.key + 1);
  latestUnindexed_ = calls_.size();
  return newCall(key);
}

// A failed line adds no event and changes nothing: the deltas read before the fault are taken back, and
// tool-call fragments and the finish reason are applied only once the whole line has been read.
std::expected<void, ModelError> OpenAIStreamParser::consumeInto(std::string_view line,
                                                               std::vector<ProviderEvent>& events) {
  auto payload = provider_lines::ssePayload(line);
  if (!payload) return {};
  if (*payload == "[DONE]") {
    if (!sawChunk_) return std::unexpected(ModelError(ProviderError::invalidResponse("stream ended before any chunk")));
    noteContent();
    done_ = true;
    return {};
  }
  if (const openai_chunk_line::Chunk* chunk = direct_.read(*payload, linesWellFormed())) {
    // A chunk read directly is well-formed; only a fragment that continues nothing can fail it.
    if (!chunk->fragments.empty()) {
      if (const auto neverStarted = callNeverStarted(chunk->fragments)) {
        return std::unexpected(ModelError(ProviderError::invalidResponse(
            "tool call fragment for a call that was never started: " + std::to_string(*neverStarted))));
      }
    }
    for (const openai_chunk_line::Delta& delta : chunk->deltas) {
      // Made in its place in `events`: the text is copied once, and no event is moved.
      ProviderEvent& event = events.emplace_back();
      if (delta.thinking) {
        reasoning_ += delta.text;
        event.value.emplace<ProviderEvent::ThinkingDelta>().text.assign(delta.text);
      } else {
        text_.add(delta.text);
        std::get<ProviderEvent::TextDelta>(event.value).text.assign(delta.text);
      }
    }
    sawChunk_ = true;
    if (chunk->fragments.empty() && !chunk->finishReason) {
      // The usual chunk: a delta and nothing else.
      if (!chunk->deltas.empty()) noteContent();
    } else {
      apply(chunk->fragments, chunk->finishReason, std::nullopt, !chunk->deltas.empty(), events);
    }
    return {};
  }
  auto json = parser_.parse(*payload);
  if (!json) return std::unexpected(unreadable(*payload));
  const std::size_t eventsBefore = events.size(), textBefore = text_.size(), reasoningBefore = reasoning_.size();
  fragments_.clear();
  LineReading read{events, text_, reasoning_, fragments_, {}, {}, false, {}};
  const bool readable = readChunk(*json, read);
  const std::optional<std::int64_t> neverStarted =
      readable && !read.hasError ? callNeverStarted(fragments_) : std::nullopt;
  if (!readable || read.hasError || neverStarted) {
    events.erase(events.begin() + static_cast<std::ptrdiff_t>(eventsBefore), events.end());
    text_.truncate(textBefore);
    reasoning_.resize(reasoningBefore);
    if (!readable) return std::unexpected(unreadable(*payload));
    if (neverStarted) {
      return std::unexpected(ModelError(ProviderError::invalidResponse(
          "tool call fragment for a call that was never started: " + std::to_string(*neverStarted))));
    }
    return std::unexpected(
        ModelError(ProviderError::invalidResponse(std::string(read.errorMessage.value_or("provider error")))));
  }
  sawChunk_ = true;
  apply(fragments_, read.finishReason, read.usage, events.size() != eventsBefore, events);
  return {};
}

void OpenAIStreamParser::apply(const std::vector<Fragment>& fragments, std::optional<std::string_view> finishReason,
                               const std::optional<Usage>& usage, bool content, std::vector<ProviderEvent>& events) {
  content = content || finishReason || usage;
  for (const Fragment& fragment : fragments) {
    content = content || (fragment.id && !fragment.id->empty()) || (fragment.name && !fragment.name->empty()) ||
              (fragment.arguments && !fragment.arguments->empty());
    PendingCall& call = callFor(fragment.index, fragment.id);
    if (fragment.id && !fragment.id->empty()) call.id = std::string(*fragment.id);
    if (fragment.hasFunction) {
      if (fragment.name && !fragment.name->empty()) call.name += *fragment.name;
      if (fragment.arguments) call.arguments += *fragment.arguments;
    }
  }
  if (finishReason) stopReason_ = std::string(*finishReason);
  if (usage) events.push_back(ProviderEvent::usage(*usage));
  if (content) noteContent();
}

std::vector<ProviderEvent> OpenAIStreamParser::finish() {
  std::vector<ProviderEvent> events;
  if (!reasoning_.empty()) events.push_back(ProviderEvent::block(ThinkingBlock{std::move(reasoning_), std::nullopt}));
  if (auto text = text_.close()) events.push_back(std::move(*text));
  reasoning_.clear();
  std::stable_sort(calls_.begin(), calls_.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  // A call without an id is named after its key, never after a name another call already carries.
  std::set<std::string> taken;
  for (const PendingCall& call : calls_) taken.insert(call.id);
  for (PendingCall& call : calls_) {
    if (!call.id.empty()) continue;
    const std::string base = "call_" + std::to_string(call.key);
    call.id = base;
    for (int n = 2; taken.count(call.id); ++n) call.id = base + "_" + std::to_string(n);
    taken.insert(call.id);
  }
  for (PendingCall& call : calls_) {
    events.push_back(ProviderEvent::block(
        ToolUseBlock{std::move(call.id), std::move(call.name), tool_arguments::fromArguments(call.arguments)}));
  }
  calls_.clear();
  latestIndexed_.clear();
  latestUnindexed_.reset();
  events.push_back(ProviderEvent::finished(stopReason_));
  return events;
}

std::optional<std::int64_t> OpenAIStreamParser::callNeverStarted(const std::vector<Fragment>& fragments) const {
  // A call begins with its id or its name; a fragment of arguments alone continues one begun before, under
  // its index, in this line or an earlier one. The calls begun before are looked up, not copied: an answer
  // may hold thousands, and most lines hold no fragment at all.
  for (std::size_t i = 0; i < fragments.size(); ++i) {
    const Fragment& fragment = fragments[i];
    if (!fragment.index || begins(fragment) || latestIndexed_.contains(*fragment.index)) continue;
    const bool begunInLine = std::any_of(fragments.begin(), fragments.begin() + static_cast<std::ptrdiff_t>(i),
                                         [&](const Fragment& earlier) {
                                           return earlier.index == fragment.index && begins(earlier);
                                         });
    if (!begunInLine) return *fragment.index;
  }
  return std::nullopt;
}

bool OpenAIStreamParser::cut() const {
  if (stopReason_) return false;
  for (const PendingCall& call : calls_) {
    if (tool_arguments::isBroken(call.arguments)) return true;
  }
  return false;
}

}  // namespace quv
