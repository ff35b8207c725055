// The tokens of a simple command as bash reads them: its words, assignments and redirections, each word with
// its quotes removed, and whether bash would take the word as written or first expand it (a parameter, command
// or arithmetic expansion, a glob, a brace list). The grammar of bash_syntax.h finds them.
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

// The tokens of every simple command of `text` (a command line), in order, a ";" operator between two
// commands. Never fails; what the grammar cannot read gives fewer tokens.
std::vector<Token> lex(std::string_view text);

// The inside of $'…' decoded as bash does.
void decodeANSIQuoted(std::string_view body, std::string& out);

}  // namespace quv::bash_command
