// GrepPrefilter: the linear-time automaton (Hyperscan) that Grep runs over a file's lines before ICU,
// built from the project's own reading of the ICU pattern (engine/icu_pattern), never from its text. It
// accepts every line ICU matches; where the translation is exact its answer is the answer. Lines of
// ASCII characters have an automaton of their own, with the classes' ASCII members only (much smaller)
// and ASCII word boundaries, which may be exact where the other is not. A pattern the reading does not
// follow, or that the engine refuses, gets no prefilter: ICU alone searches it.
#pragma once

#include <bitset>
#include <cstddef>
#include <memory>
#include <string_view>

struct hs_database;
struct hs_scratch;

namespace quv {

class GrepPrefilter {
 public:
  // Nothing when there is no prefilter for the pattern (or the processor lacks what the engine needs).
  static std::shared_ptr<const GrepPrefilter> build(std::string_view pattern, bool caseInsensitive);
  ~GrepPrefilter();
  GrepPrefilter(const GrepPrefilter&) = delete;
  GrepPrefilter& operator=(const GrepPrefilter&) = delete;

  bool matchesNothing() const { return nothing_; }  // no line can match
  // The automaton of all lines, built on a thread of its own (its Unicode classes take the engine up to a
  // tenth of a second) while files of ASCII text are searched: whether there is one, and whether a line
  // it accepts is a matching line. Both wait for it. A search that ends first does not wait: the thread
  // lets go of the automaton when it is done.
  bool hasWide() const { return wide().db != nullptr; }
  bool wideBuilt() const;
  bool exact() const { return wide().exact; }
  // The automaton of ASCII lines: whether there is one, whether no ASCII line can match, and whether a
  // line it accepts is a matching line.
  bool hasASCII() const { return ascii_ != nullptr; }
  bool asciiMatchesNothing() const { return asciiNothing_; }
  bool asciiExact() const { return ascii_ != nullptr && asciiExact_; }
  // The automaton of ASCII lines tells which characters a line's matches may begin with (`asciiStartsIn`).
  bool asciiTellsStarts() const { return ascii_ != nullptr && asciiStarts_; }
  // ICU confirms a line the automaton accepts on the whole line, not in a window up to the hit.
  bool confirmsWholeLines() const { return wholeLines_; }

  // Called with the end of each match, in order; true stops the scan.
  using Hit = bool (*)(void* context, std::size_t end);

  // Scratch space for one thread.
  class Scanner {
   public:
    explicit Scanner(std::shared_ptr<const GrepPrefilter> prefilter);
    ~Scanner();
    Scanner(Scanner&&) noexcept;
    Scanner& operator=(Scanner&&) noexcept;

    const GrepPrefilter& prefilter() const { return *prefilter_; }
    // Scans `text` (lines joined by line feeds) from `from`, a line's start, calling `hit` with match
    // ends as offsets into `text`. With `ascii`, the automaton that is exact on ASCII lines. False when
    // the engine failed.
    bool scan(std::string_view text, std::size_t from, bool ascii, Hit hit, void* context);
    // The characters a match in the line (of ASCII characters) may begin with, by the ASCII automaton's
    // branches that match in it; all of them when it does not tell.
    std::bitset<128> asciiStartsIn(std::string_view line);
    // Whether the ASCII automaton matches the line (of ASCII characters).
    bool asciiLineMatches(std::string_view line);

   private:
    std::shared_ptr<const GrepPrefilter> prefilter_;
    hs_scratch* wide_ = nullptr;  // made when first needed
    hs_scratch* ascii_ = nullptr;
    hs_scratch* asciiLine_ = nullptr;  // for a line's starts, asked during a scan
  };

 private:
  GrepPrefilter() = default;

  struct Wide {
    hs_database* db = nullptr;
    bool exact = false;
  };
  struct WideBuild;
  const Wide& wide() const;

  std::shared_ptr<WideBuild> wide_;  // shared with the thread that builds it
  hs_database* ascii_ = nullptr;
  bool nothing_ = false;
  bool asciiExact_ = false;
  bool asciiNothing_ = false;
  bool asciiStarts_ = false;
  bool wholeLines_ = false;
};

}  // namespace quv
