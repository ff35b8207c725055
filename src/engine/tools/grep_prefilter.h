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
#include <vector>

struct hs_database;
struct hs_scratch;

namespace quv {

class GrepPrefilter {
 public:
  // Nothing when there is no prefilter for the pattern (or the processor lacks what the engine needs).
  // With `builtFirst` every automaton is built before it returns, so that each search takes one path
  // whatever the timing (for tests that check each automaton).
  static std::shared_ptr<const GrepPrefilter> build(std::string_view pattern, bool caseInsensitive,
                                                    bool builtFirst = false);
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
  // For a pattern that begins with a group a back reference repeats, it has a branch for each of a few
  // classes of the characters the group may begin with, and names the characters a line's matches may
  // begin with (`Scanner::startsIn`).
  bool hasASCII() const { return ascii_.db != nullptr; }
  bool asciiMatchesNothing() const { return asciiNothing_; }
  bool asciiExact() const { return ascii_.db != nullptr && ascii_.exact; }
  bool asciiTellsStarts() const { return ascii_.db != nullptr && !ascii_.branchStarts.empty(); }
  // For a pattern with a back reference, a second automaton of ASCII lines with a branch for each
  // character the referenced group may begin with, which lets far fewer lines through but takes the
  // engine up to a tenth of a second, on a thread of its own: whether it is built (never waits), whether
  // a line it accepts is a matching line, and whether it names the characters a line's matches begin
  // with.
  bool pinnedReady() const;
  bool pinnedExact() const;
  bool pinnedTellsStarts() const;
  // ICU confirms a line the automaton accepts on the whole line, not in a window up to the hit.
  bool confirmsWholeLines() const { return wholeLines_; }

  // One automaton as built: whether it is exact, and the characters each of its branches' matches begin
  // with, by the branch's number (none when it has no branches).
  struct Built {
    hs_database* db = nullptr;
    bool exact = false;
    std::vector<std::bitset<128>> branchStarts;
  };

  // Called with the end of each match, in order; true stops the scan.
  using Hit = bool (*)(void* context, std::size_t end);
  enum class Automaton { wide, ascii, pinned };

  // Scratch space for one thread.
  class Scanner {
   public:
    explicit Scanner(std::shared_ptr<const GrepPrefilter> prefilter);
    ~Scanner();
    Scanner(Scanner&&) noexcept;
    Scanner& operator=(Scanner&&) noexcept;

    const GrepPrefilter& prefilter() const { return *prefilter_; }
    // Scans `text` (lines joined by line feeds) from `from`, a line's start, with one of the automata
    // (the ASCII ones for ASCII text; the pinned one once ready), calling `hit` with match ends as
    // offsets into `text`. False when the engine failed.
    bool scan(std::string_view text, std::size_t from, Automaton automaton, Hit hit, void* context);
    // The characters a match in the line (of ASCII characters) may begin with, by the branches of one
    // of the ASCII automata that match in it; all of them when it does not tell.
    std::bitset<128> startsIn(std::string_view line, Automaton automaton);
    // Whether the (first) ASCII automaton matches the line (of ASCII characters).
    bool asciiLineMatches(std::string_view line);

   private:
    std::shared_ptr<const GrepPrefilter> prefilter_;
    hs_scratch* wide_ = nullptr;  // made when first needed
    hs_scratch* ascii_ = nullptr;
    hs_scratch* pinned_ = nullptr;  // made when first needed
    hs_scratch* asciiLine_ = nullptr;   // for a line's starts, asked during a scan
    hs_scratch* pinnedLine_ = nullptr;
  };

 private:
  GrepPrefilter() = default;

  struct Build;
  const Built& wide() const;
  const Built* pinned() const;  // once ready

  std::shared_ptr<Build> wide_;    // shared with the thread that builds it
  std::shared_ptr<Build> pinned_;  // likewise; none without a back reference to pin
  Built ascii_;
  bool nothing_ = false;
  bool asciiNothing_ = false;
  bool wholeLines_ = false;
};

}  // namespace quv
