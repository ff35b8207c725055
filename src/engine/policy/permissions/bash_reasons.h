// Why a refusing rule cannot be matched against a shell command: the tail of the gate's refusal ("denied by
// rule Bash(rm:*): xargs takes the program from its input"). English, for the user and the model alike.
#pragma once

#include <string_view>

namespace quv::bash_command::why {

inline constexpr std::string_view unknown = "the command could not be matched against the rule";
inline constexpr std::string_view grammar = "bash's grammar cannot read the whole command";
inline constexpr std::string_view hereDocument = "a here-document does not end where bash ends it";
// Running out of the byte budget while forms are collected does not give this reason: scriptForms
// then returns false and runForms returns nullopt.
inline constexpr std::string_view tooLarge = "the command is larger than is read";
// The outer line has nesting 0 and kMaxNesting is 4, so four levels of eval or "sh -c" are still
// read and the fifth gives this.
inline constexpr std::string_view tooDeep = "command lines nest deeper than are read";
inline constexpr std::string_view expandedProgram = "bash makes the program's name by expansion";
inline constexpr std::string_view expandedWord = "bash makes a word the rule names by expansion";
inline constexpr std::string_view expandedLine = "a command line that runs is made by expansion";
inline constexpr std::string_view scriptFile = "a shell runs the code of a file";
// Decided before "-c" is looked at: for "bash -lc 'ls'" the "l" is enough, and "ls" is not read.
inline constexpr std::string_view startupFiles = "a shell reads start-up files";
inline constexpr std::string_view standardInput = "a program runs the code on its standard input";
inline constexpr std::string_view codeVariable = "a variable's value is run as code";
inline constexpr std::string_view interpreter = "an interpreter runs code given inline, in a file or on its input";
inline constexpr std::string_view commandLanguage = "the program runs commands in a language of its own";
inline constexpr std::string_view configFile = "the program runs commands a configuration file names";
// An unknown option is followed both as one word and as two, so readings can double; more than
// kMaxReadings (8), pending and finished together, ends the search.
inline constexpr std::string_view manyReadings = "the program's options can be read too many ways";
inline constexpr std::string_view xargsInput = "xargs takes the program from its input";
inline constexpr std::string_view findInput = "find runs a program named by the files it finds";
// Needs two findings, which may come from different nested lines; the reason is added once, when
// the second one turns up.
inline constexpr std::string_view evaluatedValue = "bash evaluates a value that holds a substitution";
inline constexpr std::string_view rebound = "the command gives a name another program";
// Applies to names without a slash that are not bash builtins, since PATH plays no part in finding
// the others.
inline constexpr std::string_view pathChanged = "the command changes PATH before it runs a name";
// Paths are compared by last component, so a written "/tmp/x" also matches a later "./x".
inline constexpr std::string_view ownProgram = "the command runs a program it writes, copies or links itself";
inline constexpr std::string_view configuredProgram = "git runs a program its configuration names";
inline constexpr std::string_view scriptedRunner = "the program runs commands that its own script holds";
inline constexpr std::string_view remoteCommand = "git reaches a remote through a command";

// Every reason, in one table: a form names its reason by its place here.
inline constexpr std::string_view all[] = {
    unknown,      grammar,        hereDocument,  tooLarge,   tooDeep,         expandedProgram, expandedWord,
    expandedLine, scriptFile,     startupFiles,  standardInput, codeVariable, interpreter,     commandLanguage,
    configFile,   manyReadings,   xargsInput,    findInput,  evaluatedValue,  rebound,         pathChanged,
    ownProgram,   configuredProgram, scriptedRunner, remoteCommand};

}  // namespace quv::bash_command::why
