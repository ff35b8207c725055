#include "engine/providers/openai_stream_parser.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "engine/providers/provider_lines.h"
#include "engine/providers/tool_arguments.h"

namespace quv {

namespace {

// One data line as decoded, members that are absent or null left empty, texts pointing into the parsed
// line. A listed member of the wrong JSON type makes the line unreadable.
struct ToolCallFragment {
  std::optional<std::int64_t> index;
  std::optional<std::string_view> id;
  bool hasFunction = false;
  std::optional<std::string_view> name;
  std::optional<std::string_view> arguments;
};
struct ChunkRecord {
  std::optional<Usage> usage;
  bool hasError = false;
  std::optional<std::string_view> errorMessage;
};

struct WrongType {};

}  // namespace

struct OpenAIStreamParser::Choice {
  std::optional<std::string_view> content;
  std::optional<std::string_view> reasoning;
  std::optional<json::DOMView> toolCalls;  // an array each of whose elements decodes as a fragment
  std::optional<std::string_view> finishReason;
};

namespace {

using ChoiceRecord = OpenAIStreamParser::Choice;

using json::DOMView;

// Each object is read in one pass over its members (DOMView::members); the helpers below take a member
// so found, which may be missing.
using Found = std::optional<DOMView>;

// The member, or nothing when it is missing or null.
Found present(const Found& member) {
  if (member && member->isNull()) return std::nullopt;
  return member;
}

std::expected<std::optional<std::string_view>, WrongType> text(const Found& found) {
  const auto member = present(found);
  if (!member) return std::nullopt;
  const auto s = member->string();
  if (!s) return std::unexpected(WrongType{});
  return *s;
}

std::expected<std::optional<std::int64_t>, WrongType> integer(const Found& found) {
  const auto member = present(found);
  if (!member) return std::nullopt;
  const auto value = member->wholeNumber();
  if (!value) return std::unexpected(WrongType{});
  return *value;
}

// The member when it is of the kind `Is` asks for (nothing when absent); wrong type otherwise. The test
// is a template argument so that it is inlined: these run for every member of every line.
template <bool (DOMView::*Is)() const>
std::expected<Found, WrongType> ofKind(const Found& found) {
  auto member = present(found);
  if (member && !((*member).*Is)()) return std::unexpected(WrongType{});
  return member;
}
std::expected<Found, WrongType> object(const Found& found) { return ofKind<&DOMView::isObject>(found); }
std::expected<Found, WrongType> array(const Found& found) { return ofKind<&DOMView::isArray>(found); }

#define QUV_TRY(target, expr)                             \
  auto target##Read = (expr);                             \
  if (!target##Read) return std::unexpected(WrongType{}); \
  auto target = *target##Read

// Whether every element of `list` decodes with `one`.
template <typename One>
bool allDecode(const DOMView& list, One one) {
  return list.forEach([&](const DOMView& element) { return static_cast<bool>(one(element)); });
}

std::expected<ToolCallFragment, WrongType> decodeToolCall(const DOMView& call) {
  if (!call.isObject()) return std::unexpected(WrongType{});
  const auto [indexMember, idMember, functionMember] = call.members("index", "id", "function");
  ToolCallFragment fragment;
  QUV_TRY(index, integer(indexMember));
  QUV_TRY(id, text(idMember));
  QUV_TRY(function, object(functionMember));
  fragment.index = index;
  fragment.id = std::move(id);
  if (function) {
    fragment.hasFunction = true;
    const auto [nameMember, argumentsMember] = function->members("name", "arguments");
    QUV_TRY(name, text(nameMember));
    QUV_TRY(arguments, text(argumentsMember));
    fragment.name = std::move(name);
    fragment.arguments = std::move(arguments);
  }
  return fragment;
}

// Decodes into `record`, which starts empty (records are filled in place: they are too big to copy cheaply).
std::expected<void, WrongType> decodeChoice(const DOMView& choice, ChoiceRecord& record) {
  if (!choice.isObject()) return std::unexpected(WrongType{});
  const auto [deltaMember, finishMember] = choice.members("delta", "finish_reason");
  QUV_TRY(delta, object(deltaMember));
  QUV_TRY(finishReason, text(finishMember));
  record.finishReason = finishReason;
  if (delta) {
    const auto [contentMember, reasoningMember, toolCallsMember] =
        delta->members("content", "reasoning_content", "tool_calls");
    QUV_TRY(content, text(contentMember));
    QUV_TRY(reasoning, text(reasoningMember));
    QUV_TRY(toolCalls, array(toolCallsMember));
    record.content = content;
    record.reasoning = reasoning;
    if (toolCalls && !allDecode(*toolCalls, decodeToolCall)) return std::unexpected(WrongType{});
    record.toolCalls = toolCalls;
  }
  return {};
}

// Sets `into` when the chunk reports usage.
std::expected<void, WrongType> decodeUsage(const Found& usageMember, std::optional<Usage>& into) {
  QUV_TRY(usage, object(usageMember));
  if (!usage) return {};
  const auto [promptMember, completionMember, detailsMember, cacheHitMember] =
      usage->members("prompt_tokens", "completion_tokens", "prompt_tokens_details", "prompt_cache_hit_tokens");
  QUV_TRY(prompt, integer(promptMember));
  QUV_TRY(completion, integer(completionMember));
  QUV_TRY(details, object(detailsMember));
  QUV_TRY(cacheHit, integer(cacheHitMember));
  std::optional<std::int64_t> cached;
  if (details) {
    QUV_TRY(cachedTokens, integer(details->member("cached_tokens")));
    cached = cachedTokens;
  }
  const std::int64_t cacheRead = cached && *cached >= 1 ? *cached : cacheHit.value_or(0);
  into = Usage{prompt.value_or(0), completion.value_or(0), std::nullopt, cacheRead, 0};
  return {};
}

// Decodes into `record`, which starts empty; the chunk's choices go to `choices` (emptied first).
std::expected<void, WrongType> decodeChunk(const DOMView& chunk, ChunkRecord& record,
                                           std::vector<ChoiceRecord>& choices) {
  choices.clear();
  if (!chunk.isObject()) return std::unexpected(WrongType{});
  const auto [choicesMember, usageMember, errorMember] = chunk.members("choices", "usage", "error");
  QUV_TRY(choiceList, array(choicesMember));
  if (!decodeUsage(usageMember, record.usage)) return std::unexpected(WrongType{});
  QUV_TRY(error, object(errorMember));
  if (choiceList) {
    const bool whole = choiceList->forEach(
        [&](const DOMView& element) { return static_cast<bool>(decodeChoice(element, choices.emplace_back())); });
    if (!whole) return std::unexpected(WrongType{});
  }
  if (error) {
    QUV_TRY(message, text(error->member("message")));
    record.hasError = true;
    record.errorMessage = message;
  }
  return {};
}

#undef QUV_TRY

ModelError unreadable(std::string_view payload) {
  return ModelError(ProviderError::invalidResponse("unreadable stream chunk: " + provider_lines::quoteStart(payload)));
}

}  // namespace

OpenAIStreamParser::OpenAIStreamParser() = default;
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
  ChunkRecord chunk;
  if (!decodeChunk(*json, chunk, choices_)) return std::unexpected(unreadable(*payload));
  if (chunk.hasError) {
    return std::unexpected(
        ModelError(ProviderError::invalidResponse(std::string(chunk.errorMessage.value_or("provider error")))));
  }
  for (const Choice& choice : choices_) {
    if (choice.reasoning && !choice.reasoning->empty()) {
      reasoning_ += *choice.reasoning;
      events.push_back(ProviderEvent::thinkingDelta(std::string(*choice.reasoning)));
    }
    if (choice.content && !choice.content->empty()) {
      text_ += *choice.content;
      events.push_back(ProviderEvent::textDelta(std::string(*choice.content)));
    }
    if (choice.toolCalls) {
      // Every element decoded when the line was read.
      choice.toolCalls->forEach([this](const DOMView& element) {
        const ToolCallFragment fragment = *decodeToolCall(element);
        PendingCall& call = callFor(fragment.index, fragment.id);
        if (fragment.id && !fragment.id->empty()) call.id = std::string(*fragment.id);
        if (fragment.hasFunction) {
          if (fragment.name && !fragment.name->empty()) call.name += *fragment.name;
          if (fragment.arguments) call.arguments += *fragment.arguments;
        }
        return true;
      });
    }
    if (choice.finishReason) stopReason_ = std::string(*choice.finishReason);
  }
  if (chunk.usage) events.push_back(ProviderEvent::usage(*chunk.usage));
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
