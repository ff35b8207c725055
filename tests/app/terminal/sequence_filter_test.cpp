#include "app/terminal/sequence_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/app/vterm_parser_reference.h"

namespace quv::app {
namespace {

// The filter finds exactly the repeat controls and cursor restores the emulator would run and keeps every
// sequence it passes on within 16 parameters: hand-picked streams around the parser's corners, then random
// streams built from the bytes (and for the restores, the pieces) that steer it, each cut into pieces of a
// random length.
TEST(SequenceFilter, FindsWhatTheEmulatorsParserDispatches) {
  const std::string tooLong = "\x1b[" + std::string(16, ';');
  std::vector<std::string> streams = {
      "a\x1b[b", "\x1b[3b", "\x1b[?3b", "\x1b[3 b", "\x1b[3;4b", "\x1b[3:4b", "\x1b[3\nb",  // C0 inside a sequence
      "\x1b[3\x18" "b", "\x1b[3\x1b[b", "\x1b]2;x\x1b[2b", "\x1b]2;x\x07\x1b[2b", "\x1b]2;x\x1b\\\x1b[2b",
      "\x1b]2;x\x1b\x07[2b", "\x1bP1$r\x1b[b\x1b\\", "\x1b\xc3\xa9[4b", "\x1b(\x1b[b", "\x1b([b", "\x1b[5?b",
      "\x1b[\x7f" "5\x00" "b", "\x9b" "5b", "\x1b_x\x1b[b", tooLong + "b", tooLong + "1;2b\x1b[b",
      tooLong + "\n5 b", tooLong + "?b", tooLong + " 5b", "\x1b[" + std::string(15, ':') + "b",
      // Cursor restores, and sequences that only look like one.
      "\x1b" "8", "\x1b#8", "\x1b(8", "\x1b\x1b" "8", "\x1b[?1049l", "\x1b[?1048l", "\x1b[?1047l", "\x1b[?1049h",
      "\x1b[1049l", "\x1b[??1049l", "\x1b[>1049l", "\x1b[?1049;25l", "\x1b[?25;1049l", "\x1b[?1049:2l",
      "\x1b[?01048l", "\x1b[?1049$l", "\x1b[?10\n49l", "\x1b]2;x\x1b" "8", "\x1bP1$r\x1b" "8\x1b\\", "\x1b]2;\x1b[?1049l",
      tooLong + "?1049l",
  };
  std::mt19937 random(20261217);
  static const std::string alphabet = "\x1b\x1b\x1b[[]P\\b2;;;;;;:? $(\x07\x18\x1a\x0a\x00\x7f\x80\x9b\x9c\xc3\xa9xa";
  for (int i = 0; i < 4000; ++i) {
    std::string stream(1 + random() % 40, ' ');
    for (char& c : stream) c = alphabet[random() % alphabet.size()];
    streams.push_back(stream);
  }
  static const char* const pieces[] = {"\x1b", "\x1b", "[", "?", "1049", "1048", "10", "48", ";", "l", "8", "#",
                                       "]", "P", "\\", "\x07", "$", "x", "\n", "\x18"};
  for (int i = 0; i < 2000; ++i) {
    std::string stream;
    for (int n = 1 + static_cast<int>(random() % 12); n > 0; --n) stream += pieces[random() % std::size(pieces)];
    streams.push_back(stream);
  }
  for (const std::string& stream : streams) {
    const std::size_t piece = 1 + random() % stream.size();
    const test::FilterFindings found = test::runSequenceFilter(stream, piece);
    const test::ParserFindings parsed = test::runLibvtermParser(stream, found);
    ASSERT_EQ(found.repeats(), parsed.repeats) << testing::PrintToString(stream) << " in pieces of " << piece;
    ASSERT_EQ(found.restoring, parsed.restores) << testing::PrintToString(stream) << " in pieces of " << piece;
    ASSERT_LE(parsed.mostParameters, 16) << testing::PrintToString(stream) << " in pieces of " << piece;
    ASSERT_EQ(found, test::runSequenceFilter(stream, stream.size())) << testing::PrintToString(stream);
  }
}

TEST(SequenceFilter, DropsTheExcessOfASequenceTooLong) {
  const std::string stream = "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18\nm\x1b[5mx";
  const test::FilterFindings found = test::runSequenceFilter(stream, stream.size());
  std::vector<std::size_t> expected;
  const std::size_t from = stream.find(";17");
  for (std::size_t i = from; i < stream.find('m'); ++i)
    if (stream[i] != '\n') expected.push_back(i);  // the line feed inside still passes
  expected.push_back(stream.find('m'));
  std::vector<std::size_t> dropped;
  for (const auto& [at, action] : found.actions)
    if (action == SequenceFilter::Action::drop) dropped.push_back(at);
  EXPECT_EQ(dropped, expected);
  EXPECT_TRUE(found.repeats().empty());
}

TEST(SequenceFilter, KeepsTheCountAndTheCharacterBeforeARepeat) {
  struct Case {
    std::string stream;
    int count;
    std::u32string character;
    int width;
  };
  const Case cases[] = {
      {"a\x1b[b", 1, U"a", 1},
      {"a\x1b[0b", 1, U"a", 1},
      {"ab\r\n\x1b[1;31m\x1b[7;2b", 7, U"b", 1},
      {"x\x1b[99999999999999b", SequenceFilter::maxCount, U"x", 1},
      {"\xe6\xbc\xa2\x1b[2b", 2, U"\u6f22", 2},
      {"e\xcc\x81\x1b[2b", 2, U"e\u0301", 1},
      {"e\x1b[1m\xcc\x81\xcc\x82\x1b[2b", 2, U"e\u0301\u0302", 1},  // marks after a sequence join the character
      {"e\xcc\x81\xcc\x81\xcc\x81\xcc\x81\xcc\x81\xcc\x81\xcc\x81\x1b[b", 1, U"e\u0301\u0301\u0301\u0301\u0301", 1},
      {"\x1b[5b", 5, U"", 1},            // nothing printed yet
      {"\xcc\x81\x1b[5b", 5, U"", 1},    // a mark with nothing to join
      {"a\x80\x1b[b", 1, U"\uFFFD", 1},  // a stray byte shows as the replacement character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.stream));
    SequenceFilter filter;
    ASSERT_EQ(filter.next(c.stream, 0), c.stream.size() - 1);
    EXPECT_EQ(filter.action(), SequenceFilter::Action::repeat);
    EXPECT_EQ(filter.count(), c.count);
    EXPECT_EQ(std::u32string(filter.character()), c.character);
    if (!c.character.empty()) {
      EXPECT_EQ(filter.width(), c.width);
    }
  }
}

// In text, the bytes of a character that another byte cuts short (with how many there were), and C1 controls
// written as UTF-8; a character that only the end of a piece cuts is left for the next one. Bytes inside
// strings and sequences are not text.
TEST(SequenceFilter, FindsCharactersCutShortAndC1ControlsInText) {
  using Action = SequenceFilter::Action;
  using namespace std::string_literals;
  struct Found {
    std::size_t at;
    Action action;
    std::size_t length;
    bool operator==(const Found&) const = default;
  };
  struct Case {
    std::string stream;
    std::vector<Found> found;
  };
  const Case cases[] = {
      {"ab\xe2\x82\n", {{4, Action::breakCharacter, 2}}},
      {"\xe2\x1b[m", {{1, Action::breakCharacter, 1}}},
      {"\xe2\x00\x82"s, {{1, Action::breakCharacter, 1}}},
      {"\xe2" "A\xf0\x9f\xc3\xa9", {{1, Action::breakCharacter, 1}, {4, Action::breakCharacter, 2}}},
      {"\xe2\xfe", {{1, Action::breakCharacter, 1}}},
      {"\xf8\x88\x80\x80\x80\xfe\x80 \xc2\xa0", {}},  // five bytes as the emulator takes them; bytes alone
      {"x\xc2\x85y\xc2\x9f", {{2, Action::dropCharacter, 2}, {5, Action::dropCharacter, 2}}},
      {"\x1b]2;\xe2\x07", {{1, Action::openString, 0}, {5, Action::closeString, 0}}},
      {"\x1b[\xe2\x82\n", {}},  // the lead ends the sequence unrun; the rest is a stray byte and a control
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.stream));
    SequenceFilter filter;
    std::vector<Found> found;
    for (std::size_t at = filter.next(c.stream, 0); at != SequenceFilter::none;) {
      const Action action = filter.action();
      const bool character = action == Action::breakCharacter || action == Action::dropCharacter;
      found.push_back({at, action, character ? filter.brokenLength() : 0});
      at = filter.next(c.stream, action == Action::breakCharacter ? at : at + 1);
    }
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(filter.unfinished(), 0u);
  }

  SequenceFilter filter;
  EXPECT_EQ(filter.next("ab\xe2\x82", 0), SequenceFilter::none);
  EXPECT_EQ(filter.unfinished(), 2u);
  // Read again with the next piece, which finishes it: the euro sign is repeated.
  filter.rereadUnfinished();
  EXPECT_EQ(filter.next("\xe2\x82\xac\x1b[b", 0), 5u);
  EXPECT_EQ(filter.action(), Action::repeat);
  EXPECT_EQ(std::u32string(filter.character()), U"\u20ac");
  EXPECT_EQ(filter.unfinished(), 0u);

  // A repeat after a C1 control repeats the character before it.
  SequenceFilter after;
  const std::string stream = "a\xc2\x85\x1b[5b";
  EXPECT_EQ(after.next(stream, 0), 2u);
  EXPECT_EQ(after.next(stream, 3), stream.size() - 1);
  EXPECT_EQ(after.action(), Action::repeat);
  EXPECT_EQ(std::u32string(after.character()), U"a");

  // The same with the control cut between two pieces whose reader does not read its first byte again.
  SequenceFilter split;
  EXPECT_EQ(split.next("a\xc2", 0), SequenceFilter::none);
  const std::string rest = "\x85\x1b[5b";
  EXPECT_EQ(split.next(rest, 0), 0u);
  EXPECT_EQ(split.action(), Action::dropCharacter);
  EXPECT_EQ(split.next(rest, 1), rest.size() - 1);
  EXPECT_EQ(split.action(), Action::repeat);
  EXPECT_EQ(std::u32string(split.character()), U"a");
}

}  // namespace
}  // namespace quv::app
