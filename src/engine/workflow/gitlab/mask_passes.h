// How one masking pattern is applied to a long output quickly and with the same result as a scan of the
// whole text: the text is cut into pieces at white space (Unicode White_Space, exactly what the patterns'
// \s matches, and a non-word character to a word boundary), and the pattern runs only on the pieces a
// cheap test says a match may start in, each taken together with the pieces a match can reach beyond it.
// Word boundaries and runs of non-space characters end at a piece's ends as they do in the whole text.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/regex.h"

namespace quv::workflow::gitlab::mask_passes {

// Whether a match may start inside this piece. It may say yes wrongly, never no wrongly.
using MayStart = bool (*)(std::string_view piece);
// Appends what stands for a match; the match's offsets are into `text`.
using Replace = std::function<void(std::string& out, std::string_view text, const RegexMatch& match)>;

struct Pass {
  std::shared_ptr<const Regex> pattern;
  MayStart mayStart;
  // How many pieces a match can touch, counting the one it starts in.
  std::size_t span = 1;
  // The group of a value that may be quoted: a quoted one runs on past those pieces, to its closing quote on
  // the same line, at most `quotedBytes` from its opening quote. 0: none.
  std::size_t quotedGroup = 0;
  std::size_t quotedBytes = 0;
};

// How long one pass may take in all; past it the pass gives up (a pattern run that cannot finish in time).
inline constexpr std::chrono::milliseconds passBudget{2000};

// Every non-overlapping match, left to right, replaced by what `replace` appends; nothing when the pass
// could not finish within passBudget.
std::optional<std::string> replaced(const Pass& pass, std::string_view text, const Replace& replace);

}  // namespace quv::workflow::gitlab::mask_passes
