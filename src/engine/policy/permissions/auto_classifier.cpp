/*
 * Asks a model for a verdict on a tool call and turns the streamed reply into allow, block or an
 * error. `classify` builds the request, hands it to `sideCall`, and parses the text of the
 * finished blocks. `sideCall` funnels the caller's stop and a timer thread into one stop source,
 * so the reading loop watches a single token and the cause is worked out afterwards. The timer
 * thread is joined before an outcome is chosen. No failure path yields a `Decision`, so callers
 * must decide what an error means for the pending call.
 */
#include "engine/policy/permissions/auto_classifier.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/base/regex.h"
#include "engine/base/saturating.h"
#include "engine/base/text.h"
#include "engine/foundation/generic_text.h"

namespace quv::auto_classifier {

namespace {

// These limit how much of a malformed answer is quoted in the error, counted in graphemes so that
// no visible character is split.
constexpr std::size_t kFormatLineChars = 60;
constexpr std::size_t kFormatWordChars = 20;

}  // namespace

std::string Failure::describe() const {
  switch (kind) {
    case Kind::format:
      return "format(" + generic_text::quoted(text) + ")";
    case Kind::call:
      return "call(" + generic_text::quoted(text) + ")";
    case Kind::empty:
      return "empty";
    case Kind::incomplete:
      return "incomplete";
    case Kind::timedOut:
      return "timedOut";
  }
  return "empty";
}

std::string describe(const Error& error) {
  if (const auto* f = std::get_if<Failure>(&error)) return f->describe();
  return std::get<ModelError>(error).describe();
}

// The first non-blank line alone decides and later lines are ignored. For example, "\n Allow |
// reads a file\nblock|x" gives allow with the reason "reads a file".
std::expected<Decision, Failure> parse(std::string_view answer) {
  std::size_t start = 0;
  // `<=` lets an empty answer or a trailing newline make one last pass with an empty line; `start`
  // then becomes size + 1 and the loop ends.
  while (start <= answer.size()) {
    std::size_t end = answer.find('\n', start);
    if (end == std::string_view::npos) end = answer.size();
    std::string_view line = text::trim(answer.substr(start, end - start), text::TrimSet::spaceSeparators);
    start = end + 1;
    if (line.empty()) continue;
    // Only the first bar separates, so "block|a|b" keeps "a|b" as its reason.
    std::size_t bar = line.find('|');
    if (bar == std::string_view::npos) {
      return std::unexpected(Failure::format(std::string(text::graphemePrefix(line, kFormatLineChars))));
    }
    std::string word = text::lowercased(text::trim(line.substr(0, bar), text::TrimSet::spaceSeparators));
    std::string reason(text::trim(line.substr(bar + 1), text::TrimSet::spaceSeparators));
    if (word == "allow") return Decision{true, std::move(reason)};
    if (word == "block") return Decision{false, std::move(reason)};
    // An unknown word is an error and not a block: "maybe|x" yields format("maybe").
    return std::unexpected(Failure::format(std::string(text::graphemePrefix(word, kFormatWordChars))));
  }
  return std::unexpected(Failure::empty());
}

std::string redact(std::string_view value) {
  // Compiled once, on first use. The pattern stops at whitespace, quotes and a closing
  // parenthesis, so the mark that closes a quoted or bracketed URL stays in the text.
  static const auto pattern = Regex::compile(R"(https?://[^\s"')]+)");
  if (!pattern) return std::string(value);
  auto matches = (*pattern)->findAll(value);
  if (!matches) return std::string(value);
  std::string out;
  std::size_t at = 0;
  for (const auto& m : *matches) {
    out.append(value.substr(at, m.begin - at));
    out += "<url>";
    at = m.end;
  }
  out.append(value.substr(at));
  return out;
}

std::expected<SideAnswer, SideEnd> sideCall(ModelProvider& provider, ModelRequest request, double timeoutSeconds,
                                            std::stop_token stop, Clock& clock) {
  // Checked first so that an already stopped caller starts neither the timer nor a request.
  if (stop.stop_requested()) return std::unexpected(SideEnd{SideEnd::Kind::failed, ModelError(Cancellation{})});
  std::stop_source race;
  std::atomic<bool> timerWon{false};
  std::stop_callback onCaller(stop, [&race] { race.request_stop(); });
  const auto limit = durationFromSeconds(timeoutSeconds);
  // The thread uses `race` and `timerWon` by reference, so both are declared before it and
  // destroyed after it.
  std::jthread timer([&clock, &race, &timerWon, limit](std::stop_token own) {
    if (clock.sleepFor(limit, own)) {
      // The flag is set before the stop is requested, so a loop woken by the timer is sure to find
      // it set.
      timerWon = true;
      race.request_stop();
    }
  });

  SideAnswer answer;
  bool complete = false;
  bool interrupted = false;
  std::optional<ModelError> failure;
  {
    ProviderStream stream = provider.stream(std::move(request));
    for (;;) {
      auto popped = stream.pop(race.get_token());
      if (popped.status == PopStatus::value) {
        const auto& event = popped.value->value;
        if (const auto* delta = std::get_if<ProviderEvent::TextDelta>(&event)) {
          answer.deltas += delta->text;
        } else if (const auto* done = std::get_if<ProviderEvent::CompletedBlock>(&event)) {
          if (const auto* block = std::get_if<TextBlock>(&done->block)) answer.blocks += block->text;
        } else if (const auto* report = std::get_if<ProviderEvent::UsageReport>(&event)) {
          // Every usage report is added to the total, and the sum saturates instead of
          // overflowing.
          answer.tokens = saturatingAdd(answer.tokens,
                                        saturatingAdd(report->usage.inputTokens, report->usage.outputTokens));
        } else if (std::holds_alternative<ProviderEvent::Finished>(event)) {
          // Reading goes on until the stream closes, so an error that arrives after this event
          // still turns the result into a failure.
          complete = true;
        }
        continue;
      }
      if (popped.status == PopStatus::closed) {
        failure = stream.error();
      } else {
        interrupted = true;
      }
      break;
    }
    // Reached from both ways out of the loop, so a request that lost the race is cancelled before
    // the wait for the timer.
    stream.cancel();
  }
  // The stop goes to the thread's own token and ends the sleep early; otherwise a quick answer
  // would wait out the whole timeout. After the join `timerWon` can no longer change.
  timer.request_stop();
  timer.join();

  // A stream that closed by itself keeps its result even if the timer fired just afterwards.
  if (!interrupted) {
    if (failure) return std::unexpected(SideEnd{SideEnd::Kind::failed, std::move(failure)});
    if (!complete) return std::unexpected(SideEnd{SideEnd::Kind::incomplete, std::nullopt});
    return answer;
  }
  // When the caller's stop and the timer both fired, the caller's stop takes precedence and the
  // result is a cancellation.
  if (stop.stop_requested() || !timerWon) {
    return std::unexpected(SideEnd{SideEnd::Kind::failed, ModelError(Cancellation{})});
  }
  return std::unexpected(SideEnd{SideEnd::Kind::timedOut, std::nullopt});
}

ModelRequest request(const std::string& model, std::string userMessage, std::string system) {
  ModelRequest out;
  out.model = model;
  out.system = std::move(system);
  out.messages.push_back(Message{Role::user, {TextBlock{std::move(userMessage)}}});
  out.maxTokens = maxTokens;
  // Temperature zero keeps sampling variation low, so the same call tends to get the same verdict.
  out.temperature = 0.0;
  return out;
}

std::expected<Decision, Error> classify(const Input& input, ModelProvider& provider, const std::string& model,
                                        double timeoutSeconds, std::stop_token stop, Clock& clock) {
  return classify(request(model, prompt(input)), provider, timeoutSeconds, stop, clock);
}

std::expected<Decision, Error> classify(ModelRequest request, ModelProvider& provider, double timeoutSeconds,
                                        std::stop_token stop, Clock& clock) {
  auto answer = sideCall(provider, std::move(request), timeoutSeconds, stop, clock);
  if (!answer) {
    switch (answer.error().kind) {
      case SideEnd::Kind::timedOut:
        return std::unexpected(Error(Failure::timedOut()));
      case SideEnd::Kind::incomplete:
        return std::unexpected(Error(Failure::incomplete()));
      case SideEnd::Kind::failed:
        // The dereference relies on `sideCall` setting an error on each of its `failed` returns; a
        // new one there must do the same.
        return std::unexpected(Error(*answer.error().error));
    }
  }
  // Uses finished blocks and not the deltas, so text from a block that was never completed cannot
  // become a verdict.
  auto decision = parse(answer->blocks);
  if (!decision) return std::unexpected(Error(decision.error()));
  return *decision;
}

}  // namespace quv::auto_classifier
