// Renders a piece's pattern around an inner command. Text outside holes is copied; a hole is «KIND:BODY», where
// BODY is itself a pattern and an empty BODY stands for the inner command:
//   «» «raw:B»            the text as it is
//   «sq:B» «dq:B» «bs:B» «ansi:B»
//                         one shell word: single-quoted, double-quoted, backslash-escaped, $'…'
//   «awk:B» «json:B» «perlq:B» «tcl:B» «make:B» «ext:B» «pct:B» «vim:B» «sedrep:B» «b64:B»
//                         the text as a string of awk, JSON (also Python and JavaScript), Perl or Tcl, a make
//                         recipe line, a git ext:: command, an ssh %-expanded value, a vi ":!" command, a sed
//                         replacement, base64
//   «prog» «args»         the inner command's first word, and its other words
//   «name»                a harmless program name, the same one throughout a rendering
//   «runner»              a runner every reader knows that takes the command as its remaining words
//   «stray» «quote»       a text holding stray quotes or brackets; one holding only quotes (safe in an unquoted
//                         here-document)
//   «pick:A¦B¦…»          one of the alternatives
//   «effect:R¦P»          the alternative for a case that removes, or that pushes
//   «opt:PROGRAM S LONG»  the option -S / --LONG spelled in one of the ways PROGRAM's parser accepts, followed
//                         by what separates it from its value ("-" for S when it has no short form)
//   «case:B»              the text in random letter case (names a parser reads without regard to case)
//   «env:NAME=B»          NAME set to the text for the command that follows, in one of bash's ways
#pragma once

#include <random>
#include <string>
#include <string_view>

#include "catalogue.h"

namespace quv::differential {

// The catalogue gives the word lists and the programs' options. Throws std::invalid_argument for a pattern that
// is not well formed.
std::string renderPattern(std::string_view pattern, std::string_view inner, Effect effect, const Catalogue& catalogue,
                          std::mt19937_64& rng);

// Whether the pattern embeds its inner command unquoted at its top, so that the result is as wide as it.
bool passesInner(std::string_view pattern);

// Shell quoting, also for the generator's own use.
std::string singleQuoted(std::string_view text);

}  // namespace quv::differential
