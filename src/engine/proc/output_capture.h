// Bounded capture of a command's output stream: decodes UTF-8 as it arrives (ill-formed bytes become
// U+FFFD), keeps the first characters and only counts the rest, so a command that prints without end
// cannot exhaust memory. Characters are extended grapheme clusters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quv {

struct CapturedOutput {
  std::string head;                  // the first characters of the text
  std::uint64_t omitted = 0;         // characters that followed the head and were dropped
  std::uint64_t trailingLineFeeds = 0;  // line feeds (not after a carriage return) ending the whole text
  bool operator==(const CapturedOutput&) const = default;
};

class OutputCapture {
 public:
  // Keeps at most `keepCharacters` characters and `keepBytes` bytes in the head.
  explicit OutputCapture(std::size_t keepCharacters, std::size_t keepBytes = 16u << 20);
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  void append(std::string_view bytes);
  // Ends the stream (an incomplete final sequence becomes U+FFFD) and gives the result.
  CapturedOutput finish();

 private:
  void segment(bool final);
  void emitCluster(std::string_view cluster);
  void countAscii(std::string_view text);

  struct Segmenter;
  std::size_t keepCharacters_;
  std::size_t keepBytes_;
  std::string raw_;      // bytes of a sequence not yet complete
  std::string pending_;  // decoded text whose last character may still grow
  CapturedOutput out_;
  std::size_t headCount_ = 0;
  bool spilled_ = false;
  std::unique_ptr<Segmenter> segmenter_;
};

// The whole text with a notice after it, as MemoryGuard::add gives it, in captured form: the text's
// final line feeds are trimmed, then a line feed and the notice follow (the notice alone when nothing
// remains). When the end of the text was dropped, only the count changes.
CapturedOutput attachNotice(CapturedOutput captured, const std::optional<std::string>& notice);

}  // namespace quv
