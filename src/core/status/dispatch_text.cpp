/*
 * Turns text from other sessions into forms fit for display or for a model's prompt, and builds
 * and reads back the request block. line() and multiline() serve display, while quote(), untag()
 * and attribute() serve the prompt. attach() puts a block in front of the user's message, with
 * blockEnd() writing its title, body and links, and shown() later replaces that block with a short
 * heading. This works because values inside the block are untagged, so the first closing tag found
 * is the block's own. The block constants here must therefore match those in dispatch_prompts.h.
 */
#include "core/status/dispatch_text.h"

#include <chrono>
#include <map>
#include <memory>

#include <fmt/format.h>

#include "core/status/dispatch_prompts.h"
#include "core/status/dispatch_texts.h"
#include "engine/base/date_format.h"
#include "engine/base/isotime.h"
#include "engine/base/regex.h"
#include "engine/base/text.h"
#include "engine/json/json_value.h"

namespace quv::dispatch_text {
namespace {

namespace texts = dispatch_texts;
namespace prompts = dispatch_prompts;

// The beginning of prompts::blockOpen, up to the space before id.
constexpr std::string_view kBlockStart = "<dispatch-request ";
constexpr std::string_view kBlockEnd = "</dispatch-request>\n\n";
// The leading line feed ties the match to the start of a line, so the word inside a sentence is
// not taken for the field.
constexpr std::string_view kTitle = "\ntitle: ";
// Matches in either letter case and with white space around the slash, so "< / Dispatch-Request"
// counts too. Group 1 is the space before the slash, group 2 the rest up to the end of the name;
// the closing bracket is not needed for a match.
constexpr std::string_view kClosingTag = R"((?i)<(\s*)/(\s*dispatch-request))";
// Counted in graphemes, not bytes, so the cut does not split a visible character.
constexpr std::size_t kSessionChars = 8;

// Covers the control characters and the marks, embeddings, overrides and isolates that steer text
// direction. Left as they are, they could reorder the text around them on screen; U+202E, for one,
// makes what follows run right to left.
bool needsEscape(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// Appends one scalar, escaped when it is a control or bidirectional formatting character.
void appendEscaped(std::string& out, std::string_view text, std::size_t at, const text::ScalarAt& s) {
  if (needsEscape(s.scalar)) {
    out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(s.scalar));
  } else if (s.scalar == U'\uFFFD') {
    text::appendScalar(out, s.scalar);  // an ill-formed sequence reads as its replacement
  } else {
    out.append(text.substr(at, s.length));
  }
}

// The closing-tag pattern, compiled once; nothing when it cannot be built.
const Regex* closingTag() {
  static const std::shared_ptr<const Regex> regex = [] {
    auto compiled = Regex::compile(kClosingTag);
    return compiled ? *compiled : nullptr;
  }();
  return regex.get();
}

// "HH:mm:ss" of an ISO-8601 date in the zone; nothing when the date cannot be read.
std::optional<std::string> clock(std::string_view iso, std::string_view timeZone) {
  const auto date = isotime::parse(iso);
  if (!date) return std::nullopt;
  return text::formatDate(*date, u"HH:mm:ss", "en_US_POSIX", timeZone);
}

}  // namespace

std::string line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const text::ScalarAt s = text::scalarAt(text, at);
    if (s.scalar == U'\t') {
      out += ' ';
    } else if (s.scalar == U'\n') {
      out += texts::newline;
    } else {
      appendEscaped(out, text, at, s);
    }
    at += s.length;
  }
  return out;
}

std::string multiline(std::string_view text) {
  // Line endings are unified first, so that a carriage return and line feed pair gives one break
  // and not two.
  const std::string unified = text::withLineFeeds(text);
  std::string out;
  out.reserve(unified.size());
  for (std::size_t at = 0; at < unified.size();) {
    const text::ScalarAt s = text::scalarAt(unified, at);
    if (s.scalar == U'\t') {
      out += "    ";
    } else if (s.scalar == U'\n' || s.scalar == U'\r') {
      out += '\n';
    } else {
      appendEscaped(out, unified, at, s);
    }
    at += s.length;
  }
  return out;
}

// Makes a double-quoted literal in which the text cannot end the quotes early: say "hi" becomes
// "say \"hi\"". Each character is escaped once in a single pass, so the added backslashes are not
// escaped again.
std::string quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const text::ScalarAt s = text::scalarAt(text, at);
    switch (s.scalar) {
      case U'\t': out += "\\t"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      default:
        if (s.scalar < 0x20 || s.scalar == 0x7F) {
          out += fmt::format("\\x{:02x}", static_cast<std::uint32_t>(s.scalar));
        } else if (s.scalar == U'\uFFFD') {
          text::appendScalar(out, s.scalar);
        } else {
          out.append(text.substr(at, s.length));
        }
    }
    at += s.length;
  }
  return out + "\"";
}

// Puts a backslash before the slash of each closing tag, turning </dispatch-request> into
// <\/dispatch-request>, which neither the pattern nor shown() takes for the block's end. The UTF-8
// repair applies even when no tag is found.
std::string untag(std::string_view input) {
  const std::string text = text::repairUTF8(input);
  const Regex* regex = closingTag();
  if (!regex) return text;
  // The pattern is ours and linear, so it runs without a time limit: a cut-off search must not leave a
  // closing tag standing.
  const auto matches = regex->findAll(text, 0, RegexLimits{.timeLimit = std::chrono::milliseconds{0}});
  if (!matches || matches->empty()) return text;
  std::string out;
  // Each match grows by exactly one byte, the backslash, so this reserves the final size.
  out.reserve(text.size() + matches->size());
  std::size_t copied = 0;
  for (const RegexMatch& match : *matches) {
    const auto& spaces = match.groups.at(1);
    const auto& tag = match.groups.at(2);
    out.append(text, copied, match.begin - copied);
    out += '<';
    // The group offsets count from the start of the whole text, not of the match. Spacing and
    // letter case are copied as they were.
    if (spaces) out.append(text, spaces->first, spaces->second - spaces->first);
    out += "\\/";
    if (tag) out.append(text, tag->first, tag->second - tag->first);
    copied = match.end;
  }
  // Copies what follows the last match.
  out.append(text, copied);
  return out;
}

// The order matters. Quoting first leaves <\/ in the result, where \/ is a valid JSON escape for a
// slash; untagging first would have that backslash doubled by quote().
std::string attribute(std::string_view text) { return untag(quote(text)); }

// Returns a view into the caller's text, which must outlive it. Only line feeds are removed, not
// spaces or carriage returns.
std::string_view trimmingTrailingNewlines(std::string_view text) {
  while (text.ends_with('\n')) text.remove_suffix(1);
  return text;
}

std::string address(const std::optional<DispatchSession>& session) {
  // Takes a pointer so that a missing session and an empty field give the same word.
  const auto orNone = [](const std::string* value) {
    return value && !value->empty() ? *value : std::string(texts::none);
  };
  return std::string(texts::namePrefix) + orNone(session ? &session->agent : nullptr) +
         std::string(texts::workspacePrefix) + orNone(session ? &session->workspace : nullptr);
}

// Gives planner/site for agent planner in workspace site, or just the one that is set. With
// neither, the start of the session id stands in, so the result still tells senders apart.
std::string sender(const DispatchMessage::From& from) {
  std::string name;
  for (const std::string* part : {&from.agent, &from.workspace}) {
    if (part->empty()) continue;
    if (!name.empty()) name += "/";
    name += *part;
  }
  if (name.empty()) name = std::string(texts::sessionPrefix) + std::string(text::graphemePrefix(from.sessionID, kSessionChars));
  return line(name);
}

std::string label(const DispatchActiveSession& active, std::string_view since) {
  // The name part is present even for an unnamed session, so the label is not empty; the other
  // parts are left out when they have no value.
  std::vector<std::string> parts{active.agent.empty() ? std::string(texts::noName) : active.agent};
  if (!active.persona.empty()) parts.push_back(std::string(texts::rolePrefix) + active.persona);
  if (!active.workspace.empty()) parts.push_back(std::string(texts::workspacePart) + active.workspace);
  if (active.mode == "interactive") {
    parts.emplace_back(texts::interactiveMode);
  } else if (active.mode == "headless") {
    parts.emplace_back(texts::headlessMode);
  } else if (!active.mode.empty()) {
    // An unknown mode is shown as it came instead of being dropped.
    parts.push_back(active.mode);
  }
  if (!active.clientKind.empty()) parts.push_back(active.clientKind);
  if (!since.empty()) parts.push_back(std::string(since) + std::string(texts::since));
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined += texts::separator;
    joined += part;
  }
  return line(joined);
}

// Makes equal labels distinct in up to two steps, a start time and then a number. Of three
// sessions with the same label, two started at 10:00:05 and one at 10:00:09, the first two get
// "10:00:05 #1" and "10:00:05 #2" and the third only its time. The results keep the order of the
// list.
std::vector<std::string> labels(const std::vector<DispatchActiveSession>& list, std::string_view timeZone) {
  std::map<std::string, std::size_t> baseCount;
  for (const DispatchActiveSession& entry : list) ++baseCount[label(entry, "")];
  std::vector<std::string> stamps;
  std::map<std::string, std::size_t> secondCount;
  for (const DispatchActiveSession& entry : list) {
    std::string stamp;
    // Only a label that occurs more than once gets a time; a date that cannot be read is used as
    // its raw text.
    if (baseCount[label(entry, "")] > 1) stamp = clock(entry.activeSince, timeZone).value_or(entry.activeSince);
    ++secondCount[label(entry, stamp)];
    stamps.push_back(std::move(stamp));
  }
  std::map<std::string, std::size_t> numbered;
  std::vector<std::string> out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string second = label(list[i], stamps[i]);
    std::string stamp = stamps[i];
    // Counting is per stamped label and starts at 1. The stamp is empty here when the session has
    // no start time, and then the number stands alone without a space.
    if (secondCount[second] > 1) stamp += (stamp.empty() ? "#" : " #") + std::to_string(++numbered[second]);
    out.push_back(label(list[i], stamp));
  }
  return out;
}

std::string time(std::string_view iso, WallTime now, std::string_view timeZone) {
  const auto date = isotime::parse(iso);
  if (!date) return line(iso);
  const auto day = [&](WallTime t) { return text::formatDate(t, u"yyyy-MM-dd", "en_US_POSIX", timeZone); };
  // Days are compared as dates in the given zone, not as a span of 24 hours: at 00:10 a time of
  // 23:30 the evening before is already shown with its date.
  const bool sameDay = day(*date) == day(now);
  const auto shown = text::formatDate(*date, sameDay ? u"HH:mm" : u"MM-dd HH:mm", "en_US_POSIX", timeZone);
  // A date that could not be formatted falls back to the text received, made one line.
  return shown ? *shown : line(iso);
}

std::string title(const DispatchMessage& message) {
  if (message.kind == "reply") return std::string(texts::replyPrefix) + line(message.title);
  return line(message.title);
}

std::string sent(std::string_view title, const DispatchTools::Sent& sent) {
  std::string out = std::string(texts::sentPrefix) + std::string(title) + " (" + std::to_string(sent.recipients) +
                    std::string(texts::sentSessions);
  if (!sent.e2e.empty()) out += std::string(texts::separator) + line(sent.e2e);
  // The key warning goes on a row of its own below the summary.
  if (!sent.e2eWarning.empty()) out += "\n" + keyWarning(sent.e2eWarning);
  return out;
}

std::string keyWarning(std::string_view text) { return line(std::string(texts::warningMark) + std::string(text)); }

std::string e2e(const DispatchMessage& message) {
  return message.verified() ? std::string(texts::verified) : std::string();
}

std::string keyChanged(const DispatchMessage& message) {
  return message.e2eWarning.empty() ? std::string() : std::string(texts::keyChanged);
}

std::string blockEnd(const DispatchMessage& message) {
  // Untagged as one text: only white space parts the title, the body and a link's label and address, so a
  // closing tag could begin in one of them and end in the next.
  std::string outside = message.title + "\n\n" + std::string(trimmingTrailingNewlines(message.body)) + "\n";
  for (const DispatchMessage::Link& link : message.links) {
    outside += std::string(prompts::link) + link.label + " " + link.url + "\n";
  }
  // The closing tag is added after untagging, since untag() would otherwise escape the block's
  // real end as well.
  return std::string(prompts::title) + untag(outside) + std::string(prompts::blockClose);
}

std::string attach(const DispatchMessage& message, std::string_view prompt) {
  // Untagged after it is turned into JSON; the added backslash is a valid escape there, so the
  // address still reads back as the same values.
  const std::string replyAddress = untag(JSONValue(JSONObject{{"kind", "session"},
                                                              {"client_kind", message.from.clientKind},
                                                              {"session_id", message.from.sessionID}})
                                             .jsonString());
  // Unlike the direct prompt, the reply instruction stands inside the block, ahead of the sender's
  // title and body. The user's own prompt comes last and unchanged, which lets shown() recover it
  // exactly.
  return std::string(prompts::blockOpen) + attribute(message.id) + std::string(prompts::kindAttribute) +
         attribute(message.kind) + std::string(prompts::fromAttribute) + attribute(sender(message.from)) +
         std::string(prompts::blockOpenEnd) + std::string(prompts::attachedIntro) + std::string(prompts::attachedReply) +
         attribute(message.id) + std::string(prompts::attachedReplyTo) + replyAddress + ".\n" + blockEnd(message) +
         std::string(prompt);
}

// Undoes attach() for display: the block shrinks to its title and the user's message follows. A
// prompt that does not start with a block, or whose block has no end, is returned whole, so no
// text is lost.
std::string shown(std::string_view prompt) {
  if (!prompt.starts_with(kBlockStart)) return std::string(prompt);
  const std::size_t end = prompt.find(kBlockEnd);
  if (end == std::string_view::npos) return std::string(prompt);
  const std::string_view block = prompt.substr(0, end);
  std::string_view title;
  // The first match is the real title line, because the values before it are quoted and their line
  // feeds escaped.
  if (const std::size_t at = block.find(kTitle); at != std::string_view::npos) {
    title = block.substr(at + kTitle.size());
    // Only the first line of the title is shown; with no line break, find_first_of gives npos and
    // substr keeps it all.
    title = title.substr(0, title.find_first_of("\r\n"));
  }
  // kBlockEnd includes the blank line after the tag, so the message starts at its own first
  // character.
  return std::string(texts::shownPrefix) + line(title) + "\n\n" + std::string(prompt.substr(end + kBlockEnd.size()));
}

}  // namespace quv::dispatch_text
