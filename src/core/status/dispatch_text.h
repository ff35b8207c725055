// Dispatch texts: the escaping every text from another session, device or service passes before a user
// reads it or the model acts on it; session addresses, senders, labels and times; the lines after a send
// and the encryption notes; the block that wraps a received request for the model, and the compact form
// the transcript shows of a prompt that begins with such a block.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/dispatch/dispatch_names.h"
#include "engine/dispatch/dispatch_records.h"
#include "engine/dispatch/dispatch_tools.h"

namespace quv::dispatch_text {

// One line: a tab becomes a blank, a line feed " ⏎ ", and control and bidirectional formatting characters
// are written as "\u" and their lower-case hexadecimal code (at least four digits). Nothing is cut.
std::string line(std::string_view text);
// The same escapes with line breaks kept: CR LF and a lone CR become LF, a tab four blanks.
std::string multiline(std::string_view text);
// In double quotes: tab, line feed, carriage return, quote and backslash escaped with a backslash, other
// controls below U+0020 and DEL as "\x" and two hexadecimal digits; everything else as it is.
std::string quote(std::string_view text);
// Every closing "dispatch-request" tag (any letter case, white space after "<" or "/") gets a backslash
// before its "/", so outside text cannot end a request block early. Case and spacing are kept.
std::string untag(std::string_view text);
// A value of a request block's opening tag: quoted, then untagged.
std::string attribute(std::string_view text);
// Without the line feeds it ends with.
std::string_view trimmingTrailingNewlines(std::string_view text);

// "이름 <agent> · 작업 공간 <workspace>", "없음" for what is empty or missing.
std::string address(const std::optional<DispatchSession>& session);
// The agent and workspace names joined with "/", else "세션 " and the first 8 characters of the session id.
std::string sender(const DispatchMessage::From& from);
// One active session's label; `since` is put last with "부터" when not empty.
std::string label(const DispatchActiveSession& active, std::string_view since);
// One label per session in the same order, told apart by their start times and, where those are equal
// too, by " #1", " #2" before "부터". `timeZone` is an IANA zone id.
std::vector<std::string> labels(const std::vector<DispatchActiveSession>& list, std::string_view timeZone);
// "HH:mm" on the same day as `now` in the zone, else "MM-dd HH:mm"; an unreadable date in its line form.
std::string time(std::string_view iso, WallTime now, std::string_view timeZone);

// The title's line form, after "답장: " for a reply.
std::string title(const DispatchMessage& message);
// The line after a successful send, with the encryption note and warning when there are any.
std::string sent(std::string_view title, const DispatchTools::Sent& sent);
std::string keyWarning(std::string_view text);
// " · 암호화됨(서명 확인)" for a verified message, else empty.
std::string e2e(const DispatchMessage& message);
// "⚠ 보낸 기기 키가 바뀜 · " when the message carries a key warning, else empty.
std::string keyChanged(const DispatchMessage& message);

// The end of every request block: the title, the body without its trailing line feeds, the links and the
// closing tag, each of them untagged.
std::string blockEnd(const DispatchMessage& message);
// The user's prompt behind the block of a received request the user attached to it.
std::string attach(const DispatchMessage& message, std::string_view prompt);
// A prompt that begins with a "<dispatch-request " block closed by "</dispatch-request>" and an empty line,
// as "받은 요청: " + the request's title on one line + an empty line + the text after the block; every
// other prompt unchanged.
std::string shown(std::string_view prompt);

}  // namespace quv::dispatch_text
