/*
 * Turns a sample of a session into a short text, puts it to a model in one side call and reads a
 * mode back from the reply. `addUser` and `addAssistant` fill the sample, `prompt` renders it
 * within fixed limits, and `recommend` sends that with `system` and hands the reply to `parse`.
 * The outcome is returned as a suggestion or a failure; the current mode is only quoted to the
 * model, not changed here.
 */
#include "engine/policy/permissions/mode_recommendation.h"

#include <algorithm>

#include "engine/base/text.h"
#include "engine/policy/permissions/auto_classifier.h"
#include "engine/policy/prompts/prompt_texts.h"

namespace quv::mode_recommendation {

namespace {

constexpr std::size_t kKeptPrompts = 8;
constexpr std::size_t kShownTools = 24;
constexpr std::size_t kPromptScalars = 160;
constexpr std::size_t kReasonScalars = 160;

bool isWhitespaceScalar(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Decodes one scalar of well-formed UTF-8 at `i`; gives its length.
std::size_t scalarAt(std::string_view s, std::size_t i, char32_t& out) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14, so
  // three.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
  // A sequence cut off by the end of the text is shortened, which keeps the loop below inside the
  // view.
  if (i + n > s.size()) n = s.size() - i;
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  out = c;
  return n == 0 ? 1 : n;
}

// Whitespace runs (line breaks included) become single spaces; ends dropped; long texts cut with "…".
std::string collapse(std::string_view raw) {
  // The repair has to come first, since `scalarAt` trusts lead bytes and does not check the bytes
  // after them.
  std::string repaired = text::repairUTF8(raw);
  std::string_view s = repaired;
  std::string out;
  bool pendingSpace = false;
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = 0;
    std::size_t n = scalarAt(s, i, c);
    if (isWhitespaceScalar(c)) {
      // The space is only noted here and written before the next visible character, so runs at
      // either end leave nothing: "  a \n b " becomes "a b".
      pendingSpace = !out.empty();
    } else {
      if (pendingSpace) out.push_back(' ');
      pendingSpace = false;
      out.append(s.substr(i, n));
    }
    i += n;
  }
  if (text::scalarCount(out) > kPromptScalars) {
    // 159 scalars and the ellipsis make exactly the limit of 160; cutting by scalars keeps
    // multi-byte characters whole.
    std::string cut(text::scalarPrefix(out, kPromptScalars - 1));
    cut += "\u2026";
    return cut;
  }
  return out;
}

}  // namespace

const std::string_view system = prompt_texts::get("mode_recommendation_system.txt");

void Sample::addUser(std::span<const Block> blocks) {
  for (const auto& block : blocks) {
    const auto* t = std::get_if<TextBlock>(&block);
    if (t != nullptr && !text::isBlank(t->text)) prompts.push_back(t->text);
  }
}

void Sample::addAssistant(std::span<const Block> blocks) {
  for (const auto& block : blocks) {
    const auto* use = std::get_if<ToolUseBlock>(&block);
    if (use == nullptr) continue;
    // A linear search in a vector keeps the order of first use: Edit, Read, Edit gives Edit 2,
    // Read 1.
    auto it = std::find_if(tools.begin(), tools.end(), [&](const auto& t) { return t.first == use->name; });
    if (it == tools.end()) {
      tools.emplace_back(use->name, 1);
    } else {
      ++it->second;
    }
  }
}

std::string prompt(std::string_view cwd, PermissionMode current, const Sample& sample) {
  std::string out = "current mode: ";
  out += permission_mode::rawValue(current);
  out += "\nworking dir: ";
  out += cwd;
  out += "\n";
  if (!sample.prompts.empty()) {
    out += "\nrecent user prompts:\n";
    // The latest prompts are kept, oldest of them first: with 11 prompts the loop starts at index
    // 3 and writes eight.
    std::size_t first = sample.prompts.size() > kKeptPrompts ? sample.prompts.size() - kKeptPrompts : 0;
    for (std::size_t i = first; i < sample.prompts.size(); ++i) {
      out += "- ";
      out += collapse(sample.prompts[i]);
      out += "\n";
    }
  }
  if (!sample.tools.empty()) {
    out += "\ntools used: ";
    // Tools are cut from the other end: the first 24 by first use stay, however often later ones
    // were used.
    for (std::size_t i = 0; i < sample.tools.size() && i < kShownTools; ++i) {
      if (i > 0) out += ", ";
      out += sample.tools[i].first;
      out += "\u00D7";
      out += std::to_string(sample.tools[i].second);
    }
    out += "\n";
  }
  return out;
}

// The first non-blank line alone decides, and later lines are not read. "Plan | many files" gives
// the plan mode with the reason "many files"; without a bar the whole line is the mode word and
// the reason stays empty.
std::expected<Suggestion, Failure> parse(std::string_view answer) {
  std::size_t start = 0;
  while (start <= answer.size()) {
    std::size_t end = answer.find('\n', start);
    if (end == std::string_view::npos) end = answer.size();
    std::string_view line = text::trim(answer.substr(start, end - start), text::TrimSet::whitespacesAndNewlines);
    // On the last line `end` is the text's size, so `start` passes it and the loop ends, also for
    // an empty answer.
    start = end + 1;
    if (line.empty()) continue;
    std::size_t bar = line.find('|');
    std::string_view wordPart = bar == std::string_view::npos ? line : line.substr(0, bar);
    std::string_view word = text::trim(wordPart, text::TrimSet::spacesAndTabs);
    std::string_view reason =
        bar == std::string_view::npos ? std::string_view{}
                                      : text::trim(line.substr(bar + 1), text::TrimSet::whitespacesAndNewlines);
    std::string lower = text::lowercased(word);
    Suggestion s;
    if (lower == "default") {
      s.mode = PermissionMode::defaultMode;
    } else if (lower == "acceptedits") {
      s.mode = PermissionMode::acceptEdits;
    } else if (lower == "plan") {
      s.mode = PermissionMode::plan;
    } else {
      // Any other word is a failure rather than a fallback to the default mode, even if it names a
      // permission mode that exists elsewhere.
      return std::unexpected(Failure{"classifier answered \"" + std::string(word) +
                                     "\" \u2014 outside the recommendation candidates (default, acceptEdits, plan); "
                                     "nothing applied",
                                     Failure::Kind::outside});
    }
    // Unlike a long prompt, a long reason is cut without an ellipsis.
    s.reason = std::string(text::scalarPrefix(reason, kReasonScalars));
    return s;
  }
  return std::unexpected(Failure{"classifier answered nothing; nothing applied", Failure::Kind::nothing});
}

std::expected<Suggestion, Failure> recommend(ModelProvider& provider, const std::string& model, std::string_view cwd,
                                             PermissionMode current, const Sample& sample, double timeoutSeconds,
                                             std::stop_token stop, Clock& clock) {
  ModelRequest request;
  request.model = model;
  request.system = std::string(system);
  request.messages.push_back(Message{Role::user, {TextBlock{prompt(cwd, current, sample)}}});
  request.maxTokens = auto_classifier::maxTokens;
  auto answer = auto_classifier::sideCall(provider, std::move(request), timeoutSeconds, stop, clock);
  if (!answer) {
    // A timeout and a failed call keep the failure's default kind, `call`; only a stream that
    // ended early is told apart.
    switch (answer.error().kind) {
      case auto_classifier::SideEnd::Kind::timedOut:
        return std::unexpected(Failure{"classifier call: timed out"});
      case auto_classifier::SideEnd::Kind::incomplete:
        return std::unexpected(Failure{"classifier stream closed without a Done event", Failure::Kind::stream});
      case auto_classifier::SideEnd::Kind::failed:
        // The provider's error text goes through `redact` before it becomes part of a message
        // meant for the user.
        return std::unexpected(
            Failure{"classifier call: " + auto_classifier::redact(answer.error().error->describe())});
    }
  }
  // Streamed deltas take precedence; the blocks are read only when there are none.
  return parse(answer->deltas.empty() ? answer->blocks : answer->deltas);
}

}  // namespace quv::mode_recommendation
