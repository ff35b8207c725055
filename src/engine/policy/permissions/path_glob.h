// PathGlob: a file-path glob compiled once and matched without a regular expression engine: "**" at the
// end, or before anything but "/", is any text; "**/" any number of whole folders (none included); "*" any
// run without "/"; "?" one character other than "/"; every other character, "[" and "]" included, matches
// itself. Matching runs the pattern's states side by side over the path's characters, so its time is
// bounded by the product of the two lengths and it always decides.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quv::glob {

class PathGlob {
 public:
  explicit PathGlob(std::string_view pattern);

  // Whether the whole of `path` matches. Both the pattern and the path are taken as valid UTF-8 without
  // carriage returns (see `handles`); other texts go to the regular expression form.
  bool matches(std::string_view path) const;

  // Whether this matcher gives the regular expression form's answer for `path`: both texts are valid
  // UTF-8 and the path holds no carriage return (which that engine steps over together with a line
  // feed after it).
  bool handles(std::string_view path) const;

  const std::string& pattern() const { return pattern_; }

 private:
  // "**/" takes two states: `folders` lets the path skip it or enter `inFolders`, which reads any text
  // and leaves after a "/".
  enum class Kind : std::uint8_t { literal, one, star, anyText, folders, inFolders };
  struct Token {
    Kind kind;
    char32_t character;  // for `literal`
  };
  // How a match is found: patterns without "**" have their "/" where the path has them, so they match
  // folder by folder (`bySegments`); "**/" followed by such a pattern matches the path's last folders
  // that way (`lastSegments`); every other pattern runs its states (`byStates`).
  enum class Shape : std::uint8_t { bySegments, lastSegments, byStates };
  bool runStates(std::string_view path) const;
  bool runSegments(std::string_view path) const;

  Shape shape_ = Shape::byStates;
  std::size_t segments_ = 0;  // "/"-separated pieces of the tokens, for the segment shapes
  std::size_t firstSegmentToken_ = 0;  // where those tokens begin: past a leading "**/"

  std::string pattern_;
  std::vector<Token> tokens_;
  std::string suffix_;  // the literal bytes after the last wildcard, which every match ends with
  std::string prefix_;  // the literal bytes before the first wildcard, which every match starts with
  bool validPattern_ = true;
};

}  // namespace quv::glob
