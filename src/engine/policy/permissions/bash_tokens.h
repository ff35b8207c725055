// The tokens of one simple command as bash reads them: words split on blanks and on the metacharacters
// "<", ">", "&", "|", ";", "(" and ")", each word with its quotes removed, and whether bash would take the
// word as written or first expand it (a parameter, command or arithmetic expansion, a glob, a brace list).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quv::bash_command {

struct Token {
  std::size_t begin = 0;  // in the text the token was read from
  std::size_t end = 0;
  std::string value;      // quotes and backslashes removed, $'…' decoded; operators as written
  bool quoted = false;    // some part was quoted or escaped
  bool literal = true;    // bash runs the word as its value: nothing in it expands
  bool op = false;        // an operator: a redirection, "(", ")", "|", "&", ";" and their doubles
  bool substitution = false;  // a process substitution "<(…)" or ">(…)"

  // A redirection operator ("<", "2>", "&>>", "<<<", "{fd}>&"); its file or word is the next token.
  bool redirection() const;
};

// Never fails: an unclosed quote or substitution runs to the end of the text.
std::vector<Token> lex(std::string_view text);

}  // namespace quv::bash_command
