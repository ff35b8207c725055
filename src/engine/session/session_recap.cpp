/*
 * Builds the recap prompt from transcript rows, sends it as a request of its own and reduces the
 * answer to one line. Data runs from prompt() through request() and ask() to clean() and line(),
 * with no state kept between calls. The caller decides when to ask, with isOn() and userTurns() to
 * go by.
 */
#include "engine/session/session_recap.h"

#include <algorithm>
#include <array>

#include "engine/base/text.h"
#include "engine/session/session_text.h"

namespace quv::recap {

const std::string_view system =
    "You write a one-line recap of a coding assistant session for the user, who is coming back to it after a "
    "break.\n"
    "Say where things stand: the task in progress, what has been done (files changed, results), and what is "
    "left or what the assistant is waiting for.\n"
    "Reply with only that line: plain text, at most 300 characters, in the same language the user writes in. "
    "No markdown, no quotes, no preamble.";

namespace {

constexpr std::size_t kToolLineLimit = 200;
// Held as strings because the curly quotes take several bytes each in UTF-8.
constexpr std::array<std::string_view, 7> kQuotes{"\"", "'", "`", "\u201C", "\u201D", "\u2018", "\u2019"};

// Passes repeat until one strips nothing, so the nesting order does not matter. For '"done"' the
// first pass removes the single quotes, which come later in the table, and the second removes the
// double ones. The ends are tested separately, so an unpaired quote goes too.
std::string_view trimQuotes(std::string_view s) {
  for (bool changed = true; changed && !s.empty();) {
    changed = false;
    for (auto q : kQuotes) {
      if (s.starts_with(q)) {
        s.remove_prefix(q.size());
        changed = true;
      }
      if (!s.empty() && s.ends_with(q)) {
        s.remove_suffix(q.size());
        changed = true;
      }
    }
  }
  return s;
}

}  // namespace

// The variable can only switch recaps off: with the value "1" and a setting of false, the result
// is still false.
bool isOn(const std::optional<JSONValue>& setting, const std::optional<std::string>& env) {
  std::string value = text::lowercased(text::trim(env.value_or(""), text::TrimSet::spaceSeparators));
  if (value == "0" || value == "false" || value == "off") return false;
  if (setting && setting->isBool()) return *setting->asBool();
  return true;
}

std::int64_t userTurns(const std::vector<Row>& rows) {
  return std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.kind == RowKind::user; });
}

std::optional<std::string> prompt(const std::vector<Row>& rows) {
  if (userTurns(rows) == 0) return std::nullopt;
  std::string out = "Session so far (most recent last):\n";
  // Keeps the newest rows: with 100 rows and maxItems at 40 the loop starts at row 60. Rows
  // skipped below for being blank still count towards the 40.
  std::size_t first = rows.size() > maxItems ? rows.size() - maxItems : 0;
  for (std::size_t i = first; i < rows.size(); ++i) {
    std::string_view body = text::trim(rows[i].text, text::TrimSet::whitespacesAndNewlines);
    if (body.empty()) continue;
    switch (rows[i].kind) {
      case RowKind::user:
        out += "\nUser: ";
        if (text::scalarCount(body) > textLimit) {
          out += text::scalarPrefix(body, textLimit);
          out += "…";
        } else {
          out += body;
        }
        out += "\n";
        break;
      case RowKind::assistant:
        out += "\nAssistant: ";
        // A long answer keeps its end, with the ellipsis in front, where a long user message keeps
        // its beginning.
        if (text::scalarCount(body) > textLimit) out += "…";
        out += sessiontext::scalarSuffix(body, textLimit);
        out += "\n";
        break;
      case RowKind::tool: {
        std::string_view first = body.substr(0, body.find('\n'));
        out += "Tool call: ";
        if (text::scalarCount(first) > kToolLineLimit) {
          out += text::scalarPrefix(first, kToolLineLimit);
          out += "…";
        } else {
          out += first;
        }
        out += "\n";
        break;
      }
    }
  }
  out += "\nWrite the recap line.";
  return out;
}

ModelRequest request(std::string_view model, std::string_view prompt) {
  ModelRequest r;
  r.model = std::string(model);
  r.system = std::string(system);
  r.messages.push_back(Message{Role::user, {TextBlock{std::string(prompt)}}});
  r.maxTokens = maxTokens;
  // The answer is read from its deltas; the closing blocks need not carry it again.
  r.blockText = BlockText::deltasOnly;
  r.reasoning = Reasoning(false, std::nullopt);
  return r;
}

Answer ask(ModelProvider& provider, std::string_view model, std::string_view prompt, std::stop_token stop) {
  ProviderStream stream = provider.stream(request(model, prompt));
  std::string deltas;
  std::string blocks;
  std::optional<Usage> usage;
  for (;;) {
    auto next = stream.pop(stop);
    // Tested before the end of the stream, so that a cancelled request does not pass for a
    // finished one with partial text.
    if (next.status == PopStatus::cancelled) return Answer{"", usage};
    if (!next) break;
    if (auto* d = std::get_if<ProviderEvent::TextDelta>(&next.value->value)) {
      deltas += d->text;
    } else if (auto* b = std::get_if<ProviderEvent::CompletedBlock>(&next.value->value)) {
      if (auto* t = std::get_if<TextBlock>(&b->block)) blocks += t->text;
    } else if (auto* u = std::get_if<ProviderEvent::UsageReport>(&next.value->value)) {
      usage = u->usage;
    }
  }
  // An error shows here after the loop has ended; the text gathered up to then is dropped, the
  // usage is kept.
  if (stream.error()) return Answer{"", usage};
  // One source or the other, never both joined, or an answer sent as deltas and again as blocks
  // would appear twice.
  return Answer{deltas.empty() ? blocks : deltas, usage};
}

// The order matters: quotes go before the mark, so "※ done" in quotes becomes ※ done, then done.
// Clipping comes last, so the limit applies to the text that is really shown.
std::string clean(std::string_view answer) {
  std::string folded = sessiontext::collapseWhitespace(answer);
  std::string_view s = trimQuotes(folded);
  if (s.starts_with("※")) s.remove_prefix(std::string_view("※").size());
  s = text::trim(s, text::TrimSet::spaceSeparators);
  std::string kept = sessiontext::removeControls(s);
  return sessiontext::clip(kept, maxChars);
}

std::string line(std::string_view cleaned) { return "※ recap: " + std::string(cleaned); }

}  // namespace quv::recap
