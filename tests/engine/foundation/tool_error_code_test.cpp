/*
 * Checks the short code that tool_error_code::of picks from an error text, with "error" as the
 * answer when nothing in the text fits.
 */
#include "engine/foundation/tool_error_code.h"

#include <gtest/gtest.h>

#include <string>

namespace quv {
namespace {

TEST(ToolErrorCode, CodesFromTheTextInOrderOfPreference) {
  const std::string long65(65, 'a');
  // A lower-case word with an underscore right before a colon is taken as the code, and the
  // leftmost one counts: "see a_b:c then c_d: e" gives a_b. Length matters too: "a_" plus 62
  // letters is 64 characters and is kept, while "the_" plus 65 is 69 and is passed over for
  // short_code.
  const std::pair<std::string, std::string> cases[] = {
      {"file_not_found: /x/y missing", "file_not_found"},
      {"Read failed (path_outside_root: /etc)", "path_outside_root"},
      {"x -bad_input: y", "bad_input"},
      {"word_thing:no space", "word_thing"},
      {"oneword: x", "error"},
      {"Mixed_Case: x", "error"},
      {"see a_b:c then c_d: e", "a_b"},
      {"prefixed_word:", "prefixed_word"},
      {"a_" + std::string(62, 'b') + ": at the limit", "a_" + std::string(62, 'b')},
      {"the_" + long65 + ": then short_code: here", "short_code"},
      {"tool error: denied_by_rule happened", "denied_by_rule"},
      {"(error: timeout)", "timeout"},
      {"error: Timeout", "error"},
      {"error: parse_failed2x", "parse_failed2x"},
      {"The path was not found", "not_found"},
      {"open: No such file or directory", "not_found"},
      {"Command TIMED OUT after 120 s", "timeout"},
      {"old_string is not unique in the file", "not_unique"},
      {"new text must differ from old", "no_change"},
      {"Permission denied", "denied"},
      {"Invalid input: path required", "invalid_input"},
      {"the shell refused a fixed wait of 30 s", "sleep_refused"},
      {"needs the user's explicit yes (confirm:true)", "needs_confirm"},
      {"something odd", "error"},
      {"", "error"},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(tool_error_code::of(text), code) << text;
}

}  // namespace
}  // namespace quv
