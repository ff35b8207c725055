// Dispatch texts the transcript needs: the one-line form of untrusted text and the compact form of a prompt
// that begins with a received-request block.
#pragma once

#include <string>
#include <string_view>

namespace quv::dispatch_text {

// One line: a tab becomes a blank, a line feed " ⏎ ", and control and bidirectional formatting characters
// are written as "\u" and their lower-case hexadecimal code (at least four digits). Nothing is cut.
std::string line(std::string_view text);
// A prompt that begins with a "<dispatch-request " block closed by "</dispatch-request>" and an empty line,
// as "받은 요청: " + the request's title on one line + an empty line + the text after the block; every
// other prompt unchanged.
std::string shown(std::string_view prompt);

}  // namespace quv::dispatch_text
