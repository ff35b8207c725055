// A shell command line as bash's grammar reads it: every simple command it holds, at any depth (in lists,
// pipelines, loops, branches, subshells, groups, function bodies, command and process substitutions, the
// substitutions of unquoted here-documents, of "${…}", "$((…))" and array subscripts), each with its words,
// assignments and redirections as tokens and the here-documents it reads. Comments and here-document bodies
// are no commands. The grammar is tree-sitter's bash grammar; where it reads a here-document otherwise than bash
// does, or cannot read the text at all, the script says so and is not to be trusted for what it leaves out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/policy/permissions/bash_reasons.h"
#include "engine/policy/permissions/bash_tokens.h"

namespace quv::bash_command {

// Commands above this size are not parsed: the grammar's tree takes some 300 bytes of memory a byte at worst.
inline constexpr std::size_t kMaxParsedBytes = 512 * 1024;

struct HereDocument {
  std::string body;      // the lines between the operator's line and the delimiter, as written
  bool expands = false;  // the delimiter is unquoted: bash expands the body's parameters and substitutions
};

struct SimpleCommand {
  std::string text;            // from its first token to its last, here-document bodies left out
  std::vector<Token> tokens;   // assignments, redirections (operator, then target) and words, as written
  std::vector<HereDocument> documents;
};

struct Script {
  // Every simple command in the order of its first byte.
  std::vector<SimpleCommand> commands;
  // The grammar could not read all of it (an error or a missing token), or read a here-document's end where
  // bash does not: commands may hide where no command was read.
  bool unreadable = false;
  // Larger than kMaxParsedBytes, the parse took more work than a command of that size may, or its commands nest so
  // deep that their texts would take more memory than is kept: not all of it was read.
  bool tooLarge = false;
  // A here-document ends where bash does not end it (so unreadable).
  bool hereDocument = false;
  // A word holds substitution syntax as data ('$(…)' in quotes), and bash evaluates values somewhere in the
  // command (arithmetic, a subscript, a test, a prompt expansion, a builtin taking names): together the
  // substitution may run.
  bool quotedCode = false;
  bool evaluates = false;

  // Why it is unreadable: one of bash_reasons.h.
  std::string_view why() const { return tooLarge ? why::tooLarge : hereDocument ? why::hereDocument : why::grammar; }
};

Script readScript(std::string_view command);

}  // namespace quv::bash_command
