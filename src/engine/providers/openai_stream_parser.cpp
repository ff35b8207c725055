#include "engine/providers/openai_stream_parser.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "engine/providers/provider_lines.h"
#include "engine/providers/tool_arguments.h"

namespace quv {

namespace {

// One data line as decoded, members that are absent or null left empty. A listed member of the wrong
// JSON type makes the line unreadable.
struct ToolCallFragment {
  std::optional<std::int64_t> index;
  std::optional<std::string> id;
  bool hasFunction = false;
  std::optional<std::string> name;
  std::optional<std::string> arguments;
};
struct ChoiceRecord {
  std::optional<std::string> content;
  std::optional<std::string> reasoning;
  std::vector<ToolCallFragment> toolCalls;
  std::optional<std::string> finishReason;
};
struct ChunkRecord {
  std::vector<ChoiceRecord> choices;
  std::optional<Usage> usage;
  bool hasError = false;
  std::optional<std::string> errorMessage;
};

struct WrongType {};

using json::DOMView;

// The member, or nothing when it is missing or null.
std::optional<DOMView> present(const DOMView& object, std::string_view key) {
  auto member = object.member(key);
  if (member && member->isNull()) return std::nullopt;
  return member;
}

std::expected<std::optional<std::string>, WrongType> text(const DOMView& object, std::string_view key) {
  const auto member = present(object, key);
  if (!member) return std::nullopt;
  const auto s = member->string();
  if (!s) return std::unexpected(WrongType{});
  return std::string(*s);
}

std::expected<std::optional<std::int64_t>, WrongType> integer(const DOMView& object, std::string_view key) {
  const auto member = present(object, key);
  if (!member) return std::nullopt;
  const auto number = member->number();
  const auto value = number ? json::checkedInt(*number) : std::nullopt;
  if (!value) return std::unexpected(WrongType{});
  return *value;
}

// The member when it is of the kind `is` asks for (nothing when absent); wrong type otherwise.
std::expected<std::optional<DOMView>, WrongType> ofKind(const DOMView& parent, std::string_view key,
                                                        bool (DOMView::*is)() const) {
  auto member = present(parent, key);
  if (member && !((*member).*is)()) return std::unexpected(WrongType{});
  return member;
}
std::expected<std::optional<DOMView>, WrongType> object(const DOMView& parent, std::string_view key) {
  return ofKind(parent, key, &DOMView::isObject);
}
std::expected<std::optional<DOMView>, WrongType> array(const DOMView& parent, std::string_view key) {
  return ofKind(parent, key, &DOMView::isArray);
}

#define QUV_TRY(target, expr)                             \
  auto target##Read = (expr);                             \
  if (!target##Read) return std::unexpected(WrongType{}); \
  auto target = *target##Read

// Decodes each element of `list` with `one` into `into`; the first element of the wrong type fails it.
template <typename T, typename One>
std::expected<void, WrongType> eachOf(const DOMView& list, std::vector<T>& into, One one) {
  bool wrong = false;
  list.forEach([&](const DOMView& element) {
    auto decoded = one(element);
    if (!decoded) {
      wrong = true;
      return false;
    }
    into.push_back(std::move(*decoded));
    return true;
  });
  if (wrong) return std::unexpected(WrongType{});
  return {};
}

std::expected<ToolCallFragment, WrongType> decodeToolCall(const DOMView& call) {
  if (!call.isObject()) return std::unexpected(WrongType{});
  ToolCallFragment fragment;
  QUV_TRY(index, integer(call, "index"));
  QUV_TRY(id, text(call, "id"));
  QUV_TRY(function, object(call, "function"));
  fragment.index = index;
  fragment.id = std::move(id);
  if (function) {
    fragment.hasFunction = true;
    QUV_TRY(name, text(*function, "name"));
    QUV_TRY(arguments, text(*function, "arguments"));
    fragment.name = std::move(name);
    fragment.arguments = std::move(arguments);
  }
  return fragment;
}

std::expected<ChoiceRecord, WrongType> decodeChoice(const DOMView& choice) {
  if (!choice.isObject()) return std::unexpected(WrongType{});
  ChoiceRecord record;
  QUV_TRY(delta, object(choice, "delta"));
  QUV_TRY(finishReason, text(choice, "finish_reason"));
  record.finishReason = std::move(finishReason);
  if (delta) {
    QUV_TRY(content, text(*delta, "content"));
    QUV_TRY(reasoning, text(*delta, "reasoning_content"));
    QUV_TRY(toolCalls, array(*delta, "tool_calls"));
    record.content = std::move(content);
    record.reasoning = std::move(reasoning);
    if (toolCalls && !eachOf(*toolCalls, record.toolCalls, decodeToolCall)) return std::unexpected(WrongType{});
  }
  return record;
}

std::expected<std::optional<Usage>, WrongType> decodeUsage(const DOMView& chunk) {
  QUV_TRY(usage, object(chunk, "usage"));
  if (!usage) return std::nullopt;
  QUV_TRY(prompt, integer(*usage, "prompt_tokens"));
  QUV_TRY(completion, integer(*usage, "completion_tokens"));
  QUV_TRY(details, object(*usage, "prompt_tokens_details"));
  QUV_TRY(cacheHit, integer(*usage, "prompt_cache_hit_tokens"));
  std::optional<std::int64_t> cached;
  if (details) {
    QUV_TRY(cachedTokens, integer(*details, "cached_tokens"));
    cached = cachedTokens;
  }
  const std::int64_t cacheRead = cached && *cached >= 1 ? *cached : cacheHit.value_or(0);
  return Usage{prompt.value_or(0), completion.value_or(0), std::nullopt, cacheRead, 0};
}

std::expected<ChunkRecord, WrongType> decodeChunk(const DOMView& chunk) {
  if (!chunk.isObject()) return std::unexpected(WrongType{});
  ChunkRecord record;
  QUV_TRY(choices, array(chunk, "choices"));
  QUV_TRY(usage, decodeUsage(chunk));
  QUV_TRY(error, object(chunk, "error"));
  if (choices && !eachOf(*choices, record.choices, decodeChoice)) return std::unexpected(WrongType{});
  record.usage = usage;
  if (error) {
    QUV_TRY(message, text(*error, "message"));
    record.hasError = true;
    record.errorMessage = std::move(message);
  }
  return record;
}

#undef QUV_TRY

ModelError unreadable(std::string_view payload) {
  return ModelError(ProviderError::invalidResponse("unreadable stream chunk: " + provider_lines::quoteStart(payload)));
}

}  // namespace

OpenAIStreamParser::PendingCall& OpenAIStreamParser::newCall(std::int64_t key) {
  calls_.push_back(PendingCall{key, {}, {}, {}});
  return calls_.back();
}

OpenAIStreamParser::PendingCall& OpenAIStreamParser::callFor(std::optional<std::int64_t> index,
                                                             const std::optional<std::string>& id) {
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

// The whole chunk is decoded before an event is added, so a failed line adds none.
std::expected<void, ModelError> OpenAIStreamParser::consumeInto(std::string_view line,
                                                               std::vector<ProviderEvent>& events) {
  auto payload = provider_lines::ssePayload(line);
  if (!payload) return {};
  if (*payload == "[DONE]") {
    done_ = true;
    return {};
  }
  auto json = parser_.parse(*payload);
  if (!json) return std::unexpected(unreadable(*payload));
  auto chunk = decodeChunk(*json);
  if (!chunk) return std::unexpected(unreadable(*payload));
  if (chunk->hasError) {
    return std::unexpected(ModelError(ProviderError::invalidResponse(chunk->errorMessage.value_or("provider error"))));
  }
  for (ChoiceRecord& choice : chunk->choices) {
    if (choice.reasoning && !choice.reasoning->empty()) {
      reasoning_ += *choice.reasoning;
      events.push_back(ProviderEvent::thinkingDelta(std::move(*choice.reasoning)));
    }
    if (choice.content && !choice.content->empty()) {
      text_ += *choice.content;
      events.push_back(ProviderEvent::textDelta(std::move(*choice.content)));
    }
    for (ToolCallFragment& fragment : choice.toolCalls) {
      PendingCall& call = callFor(fragment.index, fragment.id);
      if (fragment.id && !fragment.id->empty()) call.id = std::move(*fragment.id);
      if (fragment.hasFunction) {
        if (fragment.name && !fragment.name->empty()) call.name += *fragment.name;
        if (fragment.arguments) call.arguments += *fragment.arguments;
      }
    }
    if (choice.finishReason) stopReason_ = std::move(choice.finishReason);
  }
  if (chunk->usage) events.push_back(ProviderEvent::usage(*chunk->usage));
  return {};
}

std::vector<ProviderEvent> OpenAIStreamParser::finish() {
  std::vector<ProviderEvent> events;
  if (!reasoning_.empty()) events.push_back(ProviderEvent::block(ThinkingBlock{std::move(reasoning_), std::nullopt}));
  if (!text_.empty()) events.push_back(ProviderEvent::block(TextBlock{std::move(text_)}));
  reasoning_.clear();
  text_.clear();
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

bool OpenAIStreamParser::cut() const {
  if (stopReason_) return false;
  for (const PendingCall& call : calls_) {
    if (tool_arguments::isBroken(call.arguments)) return true;
  }
  return false;
}

}  // namespace quv
