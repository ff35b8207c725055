// The files a shell command writes that a reading of its text can name: the targets of its output
// redirections and of the options and operands through which common programs write (--output, -o,
// find's -fprint, sed -i, tee, the targets of cp, mv, install and ln, dd of=). Used to ask about writes to
// protected paths whatever rule covers the command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quv::bash_command {

struct ShellWrite {
  std::string path;            // quotes removed; as written when not literal
  bool literal = true;         // false when bash makes the name by expansion: it cannot be judged
  bool throughOption = false;  // written through an option of the program, not a redirection or operand
};

// The writes of one simple command's tokens (from its command word on).
struct Token;
std::vector<ShellWrite> commandWrites(const std::vector<Token>& tokens);

// Every write of every simple command, those in substitutions and the commands wrapper programs run.
std::vector<ShellWrite> writes(std::string_view command);
// The same from the texts already read for the refusing rules.
class RefusingForms;
std::vector<ShellWrite> writes(const RefusingForms& forms);

}  // namespace quv::bash_command
