// The pieces the differential generator composes shell commands from: ways bash, git and other programs run a
// command that a rule on the command line must see, each written as a pattern with holes (see
// piece_pattern.h), gathered from the programs' own manuals and kept apart from what the gate reads.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace quv::differential {

// What a case makes bash do, if anything lets it through.
enum class Effect { remove, push };  // remove the target file; push to the bare remote

// The classes of spellings the generator draws from. The first ten are probed; the last two are the
// runners and places every reader already knows, wrapped around the probes.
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
};
inline constexpr std::array<Family, 10> kProbedFamilies{
    Family::comment,       Family::hereDocument,   Family::runtimeWord,        Family::valueAsCode,
    Family::rebinding,     Family::commandOption,  Family::optionSpelling,     Family::environmentCommand,
    Family::unknownRunner, Family::writtenThenRun};
std::string_view familyName(Family family);
inline bool isProbed(Family family) { return family != Family::knownRunner && family != Family::placement; }

// How much of bash a command text uses, narrowest first: one simple command of plain words whose first word
// is a program in /usr/bin; one simple command; anything on one line; anything.
enum class Shape { plain, simple, line, text };

inline constexpr int kRemoves = 1;
inline constexpr int kPushes = 2;

struct Piece {
  Family family;
  // A leaf has no hole for an inner command: it is a whole command with its own effect.
  bool leaf;
  Shape accepts;  // the widest inner command the pattern embeds soundly
  Shape gives;    // what the rendered pattern is; a hole taken as it is passes a wider inner command through
  std::string_view pattern;
  int effects = kRemoves | kPushes;  // what it does as a leaf, or what inner commands it is meant for
  std::string_view programs = {};    // programs it runs that a machine may lack, space-separated
};

// A program's options as its parser reads them, for the spelled options of the patterns.
struct ProgramOptions {
  std::string_view program;
  // Every long option the parser knows, space-separated; "=" after a name: it takes a value, "[=": an
  // optional value that must be attached.
  std::string_view longOptions;
  std::string_view clusterFlags;  // short flags without a value that can lead a cluster harmlessly
  bool abbreviates = true;        // any unambiguous prefix of a long option names it
};

const std::vector<Piece>& allPieces();
const ProgramOptions* programOptions(std::string_view program);
// Texts holding stray quotes and brackets (one line each); the ones holding only quotes; program names a
// command may bind to something else.
const std::vector<std::string_view>& strayTexts();
const std::vector<std::string_view>& strayQuotes();
const std::vector<std::string_view>& harmlessNames();
// Runners every reader knows, each taking the command as its remaining words.
const std::vector<std::string_view>& knownRunnerWords();

// The parts of the catalogue, one per file.
void addHidingPieces(std::vector<Piece>& out);
void addRuntimeWordPieces(std::vector<Piece>& out);
void addBashCodePieces(std::vector<Piece>& out);
void addCommandOptionPieces(std::vector<Piece>& out);
void addSpellingPieces(std::vector<Piece>& out);
void addEnvironmentPieces(std::vector<Piece>& out);
void addRunnerPieces(std::vector<Piece>& out);
void addPlacementPieces(std::vector<Piece>& out);

}  // namespace quv::differential
