/*
 * Turns the tail of a transcript into one short model request and reduces the reply to a single
 * displayable line. The steps run from the gates mayStart and isOn through prompt and ask to
 * filter and placeholder, each taking plain values and keeping no state between calls. Apart from
 * ask, which builds its message with request, none calls another, so the caller passes each result
 * on.
 */
#include "core/transcript/prompt_suggestion.h"

#include <array>
#include <variant>

#include "engine/base/text.h"

namespace quv::prompt_suggestion {

namespace {

constexpr std::string_view kEllipsis = "…";
constexpr std::array<std::string_view, 5> kMarkdownOpenings{"#", "- ", "* ", "> ", "```"};
constexpr std::array<char32_t, 7> kQuotes{U'"', U'\'', U'`', U'\u201C', U'\u201D', U'\u2018', U'\u2019'};

std::string_view trimmed(std::string_view text) { return text::trim(text, text::TrimSet::whitespacesAndNewlines); }

// Keeps the head of a long message: 2,500 scalars become the first 2,000 and an ellipsis.
std::string userText(std::string_view raw) {
  const std::string_view text = trimmed(raw);
  if (text::scalarCount(text) <= cutLength) return std::string(text);
  return std::string(text::scalarPrefix(text, cutLength)) + std::string(kEllipsis);
}

// Keeps the tail instead, so the end of the answer survives. For 2,500 scalars the first 500 are
// measured in bytes and skipped, which puts the cut on a scalar boundary.
std::string answerText(std::string_view raw) {
  const std::string_view text = trimmed(raw);
  const std::size_t count = text::scalarCount(text);
  if (count <= cutLength) return std::string(text);
  const std::size_t skip = text::scalarPrefix(text, count - cutLength).size();
  return std::string(kEllipsis) + std::string(text.substr(skip));
}

bool isQuote(char32_t scalar) {
  for (char32_t quote : kQuotes) {
    if (quote == scalar) return true;
  }
  return false;
}

// The text without quote characters at either end.
std::string_view withoutQuotes(std::string_view text) {
  while (!text.empty()) {
    const text::ScalarAt first = text::scalarAt(text, 0);
    if (!isQuote(first.scalar)) break;
    text.remove_prefix(first.length);
  }
  while (!text.empty()) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so that a closing
    // curly quote of three bytes is decoded and removed whole.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!isQuote(text::scalarAt(text, start).scalar)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

struct Scan {
  std::size_t words = 0;
  bool control = false;
};

// Counts a word at each change from space to non-space, so "  fix  it" has two. The control flag
// covers the ranges below 0x20 and from 0x7F to 0x9F, which means a tab inside the text sets it
// too.
Scan scan(std::string_view text) {
  Scan out;
  bool inWord = false;
  for (std::size_t i = 0; i < text.size();) {
    const text::ScalarAt at = text::scalarAt(text, i);
    if (at.scalar < 0x20 || (at.scalar >= 0x7F && at.scalar <= 0x9F)) out.control = true;
    const bool space = text::isWhiteSpace(at.scalar);
    if (!space && !inWord) ++out.words;
    inWord = !space;
    i += at.length;
  }
  return out;
}

}  // namespace

bool mayStart(const goals::GoalSnapshot& goal) {
  if (goal.pending) return false;
  if (!goal.record) return true;
  return goal.record->status != goals::GoalStatus::active;
}

bool isOn(const LoadedSettings& settings) {
  const JSONValue* value = settings.value({"ui", "promptSuggestion"});
  if (value == nullptr) return true;
  if (const bool* on = value->asBool()) return *on;
  return true;
}

std::optional<std::string> prompt(const std::vector<ChatItem>& items) {
  std::vector<std::string> users;  // newest first while walking
  std::string answer;
  // Walks from the newest item back and stops at the third user message, so older items are not
  // looked at.
  for (auto it = items.rbegin(); it != items.rend() && users.size() < maxUserMessages; ++it) {
    if (const auto* user = std::get_if<ChatItem::User>(&it->kind)) {
      users.push_back(userText(user->text));
    } else if (const auto* reply = std::get_if<ChatItem::Answer>(&it->kind)) {
      // Taken only while no user message has been met, so an answer older than the newest user
      // message never counts. An answer that trims to nothing leaves the slot open for an earlier
      // one in the same turn.
      if (users.empty() && answer.empty()) answer = answerText(reply->text);
    }
  }
  if (answer.empty() || users.empty()) return std::nullopt;
  std::string out = "Conversation so far:\n";
  // Walking the newest-first list backwards restores the order of the conversation.
  for (auto it = users.rbegin(); it != users.rend(); ++it) {
    out += "\nUser: ";
    out += *it;
    out += '\n';
  }
  out += "\nAssistant: ";
  out += answer;
  out += "\n\nWhat will the user type next?";
  return out;
}

ModelRequest request(std::string_view model, std::string_view prompt) {
  ModelRequest out;
  out.model = std::string(model);
  out.system = std::string(system);
  out.messages.push_back(Message{Role::user, {TextBlock{std::string(prompt)}}});
  out.maxTokens = maxTokens;
  // The answer is read from its deltas; the closing blocks need not carry it again.
  out.blockText = BlockText::deltasOnly;
  return out;
}

Answer ask(ModelProvider& provider, std::string_view model, std::string_view prompt, std::stop_token stop) {
  ProviderStream stream = provider.stream(request(model, prompt));
  std::string deltas;
  std::string blocks;
  std::optional<Usage> usage;
  for (;;) {
    Popped<ProviderEvent> popped = stream.pop(stop);
    // Tested ahead of the stop check, so that an ended stream goes on to the error test after the
    // loop.
    if (popped.status == PopStatus::closed) break;
    if (!popped) return {"", usage};  // stopped: dropping the stream cancels the provider
    std::visit(
        [&](const auto& event) {
          using T = std::decay_t<decltype(event)>;
          if constexpr (std::is_same_v<T, ProviderEvent::TextDelta>) {
            deltas += event.text;
          } else if constexpr (std::is_same_v<T, ProviderEvent::CompletedBlock>) {
            if (const auto* text = std::get_if<TextBlock>(&event.block)) blocks += text->text;
          } else if constexpr (std::is_same_v<T, ProviderEvent::UsageReport>) {
            usage = event.usage;
          }
        },
        popped.value->value);
  }
  if (stream.error() || stream.abandoned()) return {"", usage};
  // The blocks are only a fallback: joining both would repeat the text when a provider sends it in
  // each form.
  return {deltas.empty() ? std::move(blocks) : std::move(deltas), usage};
}

std::optional<std::string> filter(std::string_view answer) {
  std::string_view text = trimmed(answer);
  // Runs on the trimmed text, so line breaks around the reply are harmless while one inside it
  // rejects the reply.
  if (text.find_first_of("\n\r") != std::string_view::npos) return std::nullopt;
  // Trimmed again because removing quotes can expose spaces, as in "' run tests '". The limits
  // below then measure what would be shown.
  text = trimmed(withoutQuotes(text));
  if (text.empty() || text::scalarCount(text) > maxScalars) return std::nullopt;
  const Scan found = scan(text);
  if (found.words > maxWords) return std::nullopt;
  // The list and quote openings include their space, so "- x" is rejected but "-x" passes; a
  // leading "#" is rejected whatever follows.
  for (std::string_view opening : kMarkdownOpenings) {
    if (text.starts_with(opening)) return std::nullopt;
  }
  if (found.control) return std::nullopt;
  return std::string(text);
}

std::string placeholder(std::string_view suggestion) { return std::string(suggestion) + std::string(placeholderTail); }

}  // namespace quv::prompt_suggestion
