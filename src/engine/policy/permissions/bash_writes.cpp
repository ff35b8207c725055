/*
 * Works out which files a shell command would write, from its redirections and from what it knows
 * of the arguments of programs such as tee, cp, dd and sed. A command line first becomes the texts
 * of RefusingForms; each one used is lexed, scanned by writesOf, and the results are merged
 * without repeats. commandWrites skips those steps and scans tokens the caller already has.
 * Nothing is run and no file is looked at: paths are reported as the words spell them.
 */
#include "engine/policy/permissions/bash_writes.h"

#include <algorithm>
#include <array>
#include <set>

#include "engine/policy/permissions/bash_command.h"
#include "engine/policy/permissions/bash_tokens.h"

namespace quv::bash_command {
namespace {

constexpr std::array<std::string_view, 4> kFindWriteOptions{"-fprint", "-fprint0", "-fprintf", "-fls"};
// Long options that name an output file, in any program.
constexpr std::array<std::string_view, 4> kOutputOptions{"--output", "--output-file", "--output-document", "--log-file"};

// substr cuts the length at the end of s, so an s shorter than the prefix just compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string_view lastComponent(std::string_view word) {
  const std::size_t slash = word.rfind('/');
  return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

// The path comes apart from the token because it may be only a piece of the word, as in of=x;
// whether it is literal is still judged on the whole word.
void add(std::vector<ShellWrite>& out, const Token& t, std::string path, bool throughOption) {
  out.push_back({std::move(path), t.literal, throughOption});
}

// The words of one simple command (a part or a run form, beginning at its command word).
void writesOf(const std::vector<Token>& tokens, std::vector<ShellWrite>& out) {
  std::vector<const Token*> words;  // the command's words, redirections left out
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.redirection()) {
      // This takes in "<>" too, which opens its file for writing as well as reading.
      const bool writes = t.value.find('>') != std::string::npos;
      if (i + 1 < tokens.size() && !tokens[i + 1].op) {
        const Token& target = tokens[i + 1];
        // "2>&1" and ">&-" copy or close a descriptor and name no file, while ">&log" does write
        // one. back() needs a value that is not empty, which redirection() has ensured.
        const bool duplicate = t.value.back() == '&' &&
                               (target.value == "-" || std::all_of(target.value.begin(), target.value.end(),
                                                                   [](char c) { return c >= '0' && c <= '9'; }));
        if (writes && !duplicate && t.value.find("<<") == std::string::npos) add(out, target, target.value, false);
        // Step over the target, or it would be taken for a word of the command.
        ++i;
      }
      continue;
    }
    if (t.op) continue;
    words.push_back(&t);
  }
  // Assignments before the command word are not words of the program.
  std::size_t first = 0;
  // In "A=1 tee f" this stops at tee. A quoted word ends the run, as does one that begins with '-'
  // or '='.
  while (first < words.size() && !words[first]->quoted && words[first]->value.find('=') != std::string::npos &&
         words[first]->value.front() != '=' && words[first]->value.front() != '-') {
    ++first;
  }
  // With no command word there is no program to judge; redirections, as in "> f", are already
  // recorded above.
  if (first >= words.size()) return;
  // The directory is dropped, so "/usr/bin/tee" is handled as "tee".
  const std::string program(lastComponent(words[first]->value));
  std::vector<const Token*> operands;
  bool inPlace = false;
  bool optionsOver = false;
  for (std::size_t k = first + 1; k < words.size(); ++k) {
    const Token& w = *words[k];
    const std::string& v = w.value;
    const Token* next = k + 1 < words.size() ? words[k + 1] : nullptr;
    // A lone "-" and an empty word count as operands, as does everything after "--". The size
    // check also makes v[1] valid further down.
    if (optionsOver || v.size() < 2 || v[0] != '-') {
      if (program == "dd" && startsWith(v, "of=")) {
        add(out, w, v.substr(3), true);
        continue;
      }
      operands.push_back(&w);
      continue;
    }
    if (v == "--") {
      optionsOver = true;
      continue;
    }
    // Both spellings count: "--output f" takes the path from the next word, "--output=f" from the
    // rest of this one. An option that is the last word and has no value adds nothing.
    for (std::string_view option : kOutputOptions) {
      if (v == option && next) add(out, *next, next->value, true);
      if (startsWith(v, std::string(option) + "=")) add(out, w, v.substr(option.size() + 1), true);
    }
    if (v == "-o" && next) add(out, *next, next->value, true);
    if (program == "find" && std::find(kFindWriteOptions.begin(), kFindWriteOptions.end(), v) != kFindWriteOptions.end() && next) {
      add(out, *next, next->value, true);
    }
    if ((program == "cp" || program == "mv" || program == "install" || program == "ln") && (v == "-t" || v == "--target-directory") && next) {
      add(out, *next, next->value, true);
    }
    if ((program == "cp" || program == "mv" || program == "install" || program == "ln") && startsWith(v, "--target-directory=")) {
      // 19 is the length of "--target-directory=", so only the directory is left.
      add(out, w, v.substr(19), true);
    }
    // Short options may be bundled or carry a suffix, so an 'i' anywhere after a single dash
    // counts: "-ni" and "-i.bak" both do.
    if (program == "sed" && (v == "--in-place" || startsWith(v, "--in-place=") ||
                                                    (v[1] != '-' && v.find('i') != std::string::npos))) {
      inPlace = true;
    }
  }
  if (program == "tee") {
    for (const Token* o : operands) add(out, *o, o->value, false);
  } else if ((program == "cp" || program == "mv" || program == "install" || program == "ln") && operands.size() >= 2) {
    // The last operand is the destination: "cp a b dir" reports dir.
    add(out, *operands.back(), operands.back()->value, false);
  } else if (program == "sed" && inPlace && !operands.empty()) {
    // The first operand is the script unless one was given with -e or -f; every file after it is rewritten.
    const bool scriptGiven = std::any_of(words.begin() + static_cast<std::ptrdiff_t>(first), words.end(), [](const Token* w) {
      return w->value == "-e" || w->value == "-f" || startsWith(w->value, "--expression") || startsWith(w->value, "--file");
    });
    // In "sed -i s/a/b/ f g" the operands are the script, f and g, so k starts at 1 and f and g
    // are reported.
    for (std::size_t k = scriptGiven ? 0 : 1; k < operands.size(); ++k) add(out, *operands[k], operands[k]->value, true);
  }
}

void writesOf(std::string_view text, std::vector<ShellWrite>& out) { writesOf(lex(text), out); }

}  // namespace

// The tokens must belong to one simple command, since the first word that is no assignment names
// the program for all the rest. Repeated paths are kept here.
std::vector<ShellWrite> commandWrites(const std::vector<Token>& tokens) {
  std::vector<ShellWrite> out;
  writesOf(tokens, out);
  return out;
}

std::vector<ShellWrite> writes(std::string_view command) { return writes(RefusingForms(command)); }

std::vector<ShellWrite> writes(const RefusingForms& forms) {
  std::vector<ShellWrite> out;
  for (const std::string& text : forms.texts()) {
    // A text holding kUnreadable anywhere, or starting with kMentioned, is passed over and adds no
    // writes.
    if (text.find(kUnreadable) == std::string::npos && !text.starts_with(kMentioned)) writesOf(text, out);
  }
  std::set<std::pair<std::string, bool>> seen;
  // emplace reports false for a pair already in the set, and that entry goes. A path written both
  // by a redirection and through an option stays twice, as the flag is part of the key.
  std::erase_if(out, [&](const ShellWrite& w) { return !seen.emplace(w.path, w.throughOption).second; });
  return out;
}

}  // namespace quv::bash_command
