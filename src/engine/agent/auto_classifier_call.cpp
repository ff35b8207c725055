#include "engine/agent/auto_classifier_call.h"

#include <fmt/format.h>

#include "engine/base/text.h"

namespace quv {

std::string ClassifierFailure::printed() const {
  switch (kind) {
    case Kind::unavailable: return detail;
    case Kind::timedOut: return "timedOut";
    case Kind::incomplete: return "incomplete";
    case Kind::empty: return "empty";
    case Kind::format: {
      std::string out = "format(";
      appendJSONString(out, detail);
      return out + ")";
    }
    case Kind::provider: return error ? error->genericText() : "provider";
    case Kind::cancelled: return "cancelled";
  }
  return "empty";
}

namespace auto_classifier_call {

namespace {

bool endsURL(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '"' || c == '\'' ||
         c == ')';
}

std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

ClassifierFailure failure(ClassifierFailure::Kind kind, std::string detail = {}) { return {kind, std::move(detail), {}}; }

}  // namespace

std::string maskURLs(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::string_view rest = text.substr(i);
    const std::size_t prefix = rest.starts_with("http://") ? 7 : rest.starts_with("https://") ? 8 : 0;
    if (prefix == 0) {
      out += text[i++];
      continue;
    }
    std::size_t j = i + prefix;
    while (j < text.size() && !endsURL(text[j])) ++j;
    out += "<url>";
    i = j;
  }
  return out;
}

std::string reasonOf(const ClassifierFailure& f) { return std::string(couldNotDecide) + maskURLs(f.printed()); }

ClassifierAnswer parse(std::string_view answer) {
  std::size_t start = 0;
  while (start <= answer.size()) {
    std::size_t end = answer.find('\n', start);
    if (end == std::string_view::npos) end = answer.size();
    const std::string_view line = trimmed(answer.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    const auto bar = line.find('|');
    if (bar == std::string_view::npos) {
      return std::unexpected(failure(ClassifierFailure::Kind::format, std::string(text::graphemePrefix(line, 60))));
    }
    const std::string verdict = text::lowercased(trimmed(line.substr(0, bar)));
    if (verdict != "allow" && verdict != "block") {
      return std::unexpected(failure(ClassifierFailure::Kind::format, std::string(text::graphemePrefix(verdict, 20))));
    }
    return ClassifierDecision{verdict == "allow", std::string(trimmed(line.substr(bar + 1)))};
  }
  return std::unexpected(failure(ClassifierFailure::Kind::empty));
}

ModelRequest request(const std::string& model, const std::string& systemPrompt, const std::string& prompt) {
  ModelRequest r;
  r.model = model;
  r.system = systemPrompt;
  r.messages = {Message{Role::user, {TextBlock{prompt}}}};
  r.maxTokens = maxTokens;
  r.temperature = 0.0;
  r.reasoning = Reasoning{};
  return r;
}

ClassifierCall make(std::shared_ptr<ModelProvider> provider, std::string model, std::optional<std::string> problem,
                    std::string systemPrompt, Duration timeout) {
  return [=](const std::string& prompt, std::stop_token stop) -> ClassifierAnswer {
    if (problem) return std::unexpected(failure(ClassifierFailure::Kind::unavailable, *problem));
    if (stop.stop_requested()) return std::unexpected(failure(ClassifierFailure::Kind::cancelled));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    ProviderStream stream = provider->stream(request(model, systemPrompt, prompt));
    std::string answer;
    bool finished = false;
    for (;;) {
      Popped<ProviderEvent> next = stream.popUntil(deadline, stop);
      if (next.status == PopStatus::timedOut) {
        stream.cancel();
        return std::unexpected(failure(ClassifierFailure::Kind::timedOut));
      }
      if (next.status == PopStatus::cancelled || stop.stop_requested()) {
        stream.cancel();
        return std::unexpected(failure(ClassifierFailure::Kind::cancelled));
      }
      if (next.status == PopStatus::closed) break;
      if (const auto* block = std::get_if<ProviderEvent::CompletedBlock>(&next.value->value)) {
        if (const auto* t = std::get_if<TextBlock>(&block->block)) answer += t->text;
      } else if (std::holds_alternative<ProviderEvent::Finished>(next.value->value)) {
        finished = true;
      }
    }
    if (auto error = stream.error()) {
      if (error->isCancellation()) return std::unexpected(failure(ClassifierFailure::Kind::cancelled));
      return std::unexpected(ClassifierFailure{ClassifierFailure::Kind::provider, {}, *error});
    }
    if (!finished) return std::unexpected(failure(ClassifierFailure::Kind::incomplete));
    return parse(answer);
  };
}

}  // namespace auto_classifier_call

}  // namespace quv
