// LineSplitter: turns a body that arrives in pieces into text lines. It breaks at LF, CR, CR LF, VT, FF,
// NEL (U+0085), LS (U+2028) and PS (U+2029), never yields an empty line, keeps a break or a character
// that is split between pieces, and repairs invalid UTF-8 with U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/line_stream.h"

namespace quv::net {

// Repairs the lines of `lines` from `first` on whose bytes are not well-formed UTF-8 (U+FFFD for each bad
// sequence): checked once for all of them, each line on its own only when that fails. Empty lines may occur.
void repairUTF8Lines(LineBatch& lines, std::size_t first);

class LineSplitter {
 public:
  // Adds the complete lines found so far to `lines`.
  void feed(std::string_view bytes, LineBatch& lines);
  // The body ended: adds the last line when it had no break.
  void finish(LineBatch& lines);
  // The bytes of the unfinished line held until its break comes.
  std::size_t pendingBytes() const { return pending_.size(); }

  // The same, a string a line.
  void feed(std::string_view bytes, std::vector<std::string>& lines);
  void finish(std::vector<std::string>& lines);

 private:
  // Adds the lines of `text` from `from` on; returns where the unfinished rest begins and leaves in
  // `from` how much of that rest was already searched.
  static std::size_t scan(std::string_view text, std::size_t& from, LineBatch& lines);
  static void emit(std::string_view line, LineBatch& lines);
  std::string pending_;
  std::size_t scanned_ = 0;  // bytes of pending_ already searched for breaks
};

}  // namespace quv::net
