// The terminal screen takes any byte stream in any pieces: no crash or hang, every cell well formed, the
// scroll-back bounded, and growing and shrinking the screen between pieces safe. The first byte picks the
// size, the second the piece length; the rest is the stream. The repeat controls the screen takes out of the
// stream and the cursor restores it watches are also checked against the ones libvterm's own parser dispatches
// on the same bytes, and no sequence the screen passes on has more parameters than the emulator has room for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../support/app/vterm_parser_reference.h"
#include "app/terminal/terminal_screen.h"

// libvterm 0.1.4 answers a status request (DCS $ q) it does not know through the format "0$r%.s" with the
// request's length after it: a string of no precision, which the C library never reads, but the sanitizer's
// check of printf's arguments does, and takes the length for the string's address.
extern "C" const char* __asan_default_options() { return "check_printf=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int rows = 1 + (data[0] & 0x07);
  const int columns = 1 + ((data[0] >> 3) & 0x1F);
  const std::size_t piece = 1 + (data[1] & 0x3F);
  std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);

  const quv::test::FilterFindings found = quv::test::runSequenceFilter(stream, piece);
  const quv::test::ParserFindings parsed = quv::test::runLibvtermParser(stream, found);
  if (found.repeats() != parsed.repeats || found.restoring != parsed.restores || parsed.mostParameters > 16) {
    std::abort();
  }

  quv::app::TerminalScreen screen(rows, columns, 16);
  std::size_t sent = 0;
  quv::app::TerminalScreen::Events events;
  events.output = [&sent](std::string_view bytes) { sent += bytes.size(); };
  screen.setEvents(std::move(events));
  int turn = 0;
  for (std::size_t at = 0; at < stream.size(); at += piece, ++turn) {
    screen.feed(stream.substr(at, piece));
    if (turn % 7 == 3) screen.resize(rows + (turn % 3), columns + 1 - (turn % 2));
  }
  screen.feedOwnLine(stream.substr(0, 16));
  screen.paste(stream.substr(0, 32));
  for (int r = 0; r < screen.rows(); ++r) {
    for (int c = 0; c < screen.columns(); ++c) {
      quv::app::TerminalCell cell = screen.cell(r, c);
      if (cell.width > 2 || cell.count > quv::app::TerminalCell::maxCodePoints) std::abort();
    }
    (void)screen.rowText(r);
  }
  const quv::app::Scrollback& back = screen.scrollback();
  if (back.size() > 16) std::abort();
  for (std::size_t i = 0; i < back.size(); ++i) {
    for (const quv::app::TerminalCell& cell : back.line(i))
      if (cell.width > 2 || cell.count > quv::app::TerminalCell::maxCodePoints) std::abort();
    (void)back.text(i);
  }
  return 0;
}
