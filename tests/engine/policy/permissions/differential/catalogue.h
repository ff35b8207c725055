// The catalogue the differential generator composes shell commands from: ways bash, git and other programs run
// a command that a rule on the command line must see, gathered from the programs' own manuals and kept as data
// of their own in tests/data/bash_differential/*.txt, apart from what the gate reads.
//
// The files hold one entry a line; "#" starts a comment line, blank lines are left out:
//   family: NAME                        the family of the pieces that follow (see familyFromName)
//   wrap ACCEPTS GIVES [remove|push] [needs=P,Q]: PATTERN
//                                       a piece around an inner command: the widest inner command it embeds
//                                       soundly and what it gives (plain, simple, line or text), the one effect
//                                       it is for when not both, the programs it runs that a machine may lack
//   leaf GIVES [remove|push] [needs=P,Q]: PATTERN
//                                       a whole command with its own effect
//   options PROGRAM [exact] [flags=CHARS]: LONG…
//                                       the long options PROGRAM's parser knows ("=" after a name: it takes a
//                                       value, "[=": an optional value that must be attached), "exact" when it
//                                       takes no abbreviation, the short flags that may lead a cluster
//   stray: TEXT   quote: TEXT   name: TEXT   runner: TEXT
//                                       the words of the holes «stray», «quote», «name» and «runner»
// A PATTERN is written as piece_pattern.h describes, with ⏎ for a line break and ⇥ for a tab.
#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quv::differential {

// What a case makes bash do, if anything lets it through.
enum class Effect { remove, push };  // remove the target file; push to the bare remote

// The classes of spellings the generator draws from. The first ten are probed; the others are the runners and
// places every reader knows, wrapped around the probes, and the commands a case is built around.
enum class Family {
  comment,             // comments holding stray quotes before a command
  hereDocument,        // here-documents holding stray quotes, or running substitutions in their bodies
  runtimeWord,         // program words that xargs and find supply at run time
  valueAsCode,         // bash evaluating a variable's value, or a name's subscript, as code
  rebinding,           // bash binding a name to another program: command hash, aliases, functions, PATH
  commandOption,       // options and settings whose value is a command; interpreters whose text is code
  optionSpelling,      // options spelled by prefix, attached value or cluster, as each parser accepts
  environmentCommand,  // environment variables that a program runs as a command
  unknownRunner,       // programs few readers know that run a command given to them
  writtenThenRun,      // a program or script the command writes, copies or links and then runs
  knownRunner,
  placement,
  payload,
};
inline constexpr std::array<Family, 10> kProbedFamilies{
    Family::comment,       Family::hereDocument,   Family::runtimeWord,        Family::valueAsCode,
    Family::rebinding,     Family::commandOption,  Family::optionSpelling,     Family::environmentCommand,
    Family::unknownRunner, Family::writtenThenRun};
// The name in the files ("here-document", "rebound-name", …).
std::string_view familyName(Family family);
std::optional<Family> familyFromName(std::string_view name);
bool isProbed(Family family);

// How much of bash a command text uses, narrowest first: one simple command of plain words whose first word is
// a program in /usr/bin; one simple command; anything on one line; anything.
enum class Shape { plain, simple, line, text };

inline constexpr int kRemoves = 1;
inline constexpr int kPushes = 2;

struct Piece {
  Family family = Family::placement;
  bool leaf = false;             // a whole command, with no hole for an inner one
  Shape accepts = Shape::plain;  // the widest inner command the pattern embeds soundly
  Shape gives = Shape::plain;    // what the rendered pattern is; a hole taken as it is passes a wider one through
  std::string pattern;
  int effects = kRemoves | kPushes;  // what a leaf does, or what inner commands a piece is meant for
  std::vector<std::string> programs;
  std::string source;  // file:line, for messages
};

// A program's options as its parser reads them, for the spelled options of the patterns.
struct ProgramOptions {
  std::string program;
  std::string longOptions;
  std::string clusterFlags;
  bool abbreviates = true;
};

struct Catalogue {
  std::vector<Piece> pieces;
  std::vector<ProgramOptions> programs;
  std::vector<std::string> strays;  // texts holding stray quotes and brackets, one line each
  std::vector<std::string> quotes;  // the same holding only quotes and brackets
  std::vector<std::string> names;   // program names a command may bind to another program
  std::vector<std::string> runners; // runners every reader knows, taking the command as their remaining words

  const ProgramOptions* options(std::string_view program) const;
};

// Reads every .txt file of the folder, in name order; the error names the file and line.
std::expected<Catalogue, std::string> readCatalogue(const std::filesystem::path& folder);

}  // namespace quv::differential
