#include "engine/icu_pattern/automaton_pattern.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>

#include "engine/icu_pattern/case_folding.h"
#include "engine/icu_pattern/constructs.h"

namespace quv::icu_pattern {

namespace {

// One translated piece of the tree.
struct Piece {
  std::string text;
  bool exact = true;
  bool never = false;    // matches nothing
  bool anchors = false;  // holds an assertion, which ties it to its place
  bool fixed = false;    // matches one text only, which a back reference to it then matches exactly
};

Piece never() { return Piece{{}, true, true, false}; }
Piece widened(std::string text = {}) { return Piece{std::move(text), false, false, false}; }

// Where a piece stands in the whole pattern.
struct Where {
  bool atStart = false;  // nothing before it
  bool atEnd = false;    // nothing after it
};

bool plain(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void appendCodePoint(std::string& out, char32_t c) {
  if (plain(c)) {
    out.push_back(static_cast<char>(c));
  } else {
    out += fmt::format("\\x{{{:X}}}", static_cast<unsigned>(c));
  }
}

// The code points a line can hold: no line feed, no surrogate; or, for lines of ASCII, those of ASCII.
const CodePointSet& inLines(bool ascii) {
  static const CodePointSet any =
      CodePointSet::all().without(CodePointSet::of('\n')).without(CodePointSet::range(0xD800, 0xDFFF));
  static const CodePointSet inASCII = CodePointSet::range(0, 0x7F).without(CodePointSet::of('\n'));
  return ascii ? inASCII : any;
}

void appendRanges(std::string& out, const CodePointSet& set) {
  for (const CodePointRange& r : set.ranges()) {
    appendCodePoint(out, r.first);
    if (r.last != r.first) {
      if (r.last > r.first + 1) out.push_back('-');
      appendCodePoint(out, r.last);
    }
  }
}

// A class of the code points of `set` that lines can hold; nothing when there are none.
std::optional<std::string> classText(const CodePointSet& set, bool ascii) {
  const CodePointSet& lines = inLines(ascii);
  const CodePointSet usable = set.intersected(lines);
  if (usable.empty()) return std::nullopt;
  char32_t one = 0;
  if (usable.single(one)) {
    std::string out;
    appendCodePoint(out, one);
    return out;
  }
  // The shorter of the set and its complement, which takes the line feed too.
  const CodePointSet outside = lines.without(usable).united(CodePointSet::of('\n'));
  std::string out = "[";
  if (outside.ranges().size() < usable.ranges().size()) {
    out += '^';
    appendRanges(out, outside);
  } else {
    appendRanges(out, usable);
  }
  out += ']';
  return out;
}

std::string grouped(const std::string& text) { return "(?:" + text + ")"; }

// The set with its nearest ranges joined until at most `most` are left: a superset, written shorter. The
// narrowest gaps close first, the earlier of two alike; closing one leaves the others as they are.
CodePointSet coarsened(const CodePointSet& set, std::size_t most) {
  const std::vector<CodePointRange>& ranges = set.ranges();
  if (ranges.size() <= most || most == 0) return set;
  std::vector<std::size_t> gaps(ranges.size() - 1);  // gap i lies between ranges i and i + 1
  for (std::size_t i = 0; i < gaps.size(); ++i) gaps[i] = i;
  const auto width = [&](std::size_t i) { return ranges[i + 1].first - ranges[i].last; };
  const std::size_t closing = ranges.size() - most;
  std::partial_sort(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(closing), gaps.end(),
                    [&](std::size_t a, std::size_t b) { return width(a) != width(b) ? width(a) < width(b) : a < b; });
  std::vector<bool> closed(ranges.size(), false);
  for (std::size_t k = 0; k < closing; ++k) closed[gaps[k]] = true;
  CodePointSet out;
  for (std::size_t i = 0; i < ranges.size();) {
    std::size_t j = i;
    while (j + 1 < ranges.size() && closed[j]) ++j;
    out.add(ranges[i].first, ranges[j].last);
    i = j + 1;
  }
  return out;
}

class Translator {
 public:
  explicit Translator(AutomatonOptions options) : options_(options) {}

  bool cutsBacktracking() const { return cutsBacktracking_; }
  struct Branches {
    std::vector<PinnedBranch> branches;
    bool exact = false;
  };
  // The branches of the pinned sequence `n` whose matches begin with the pinned character; none when it
  // was not pinned or its matches may begin elsewhere.
  Branches branchesOf(const Node& n) const {
    const auto found = pinned_.find(&n);
    return found == pinned_.end() ? Branches() : found->second;
  }

  Piece node(const Node& n, Where where) {
    switch (n.kind) {
      case Node::Kind::empty: return Piece{};
      case Node::Kind::literal: return n.caseInsensitive ? foldedLiteral(n.text) : literal(n.text);
      case Node::Kind::set: return set(n.set);
      case Node::Kind::sequence: return sequence(n, where);
      case Node::Kind::alternation: return alternation(n, where);
      case Node::Kind::repeat: return repeat(n);
      case Node::Kind::group: return group(n, where);
      case Node::Kind::atomic: {
        cutsBacktracking_ = true;
        Piece inner = node(n.children[0], where);
        inner.exact = false;  // backtracking into it may find lines ICU does not
        return inner;
      }
      case Node::Kind::assertion: return assertion(n, where);
      case Node::Kind::backReference: return backReference(n);
      case Node::Kind::lookAround: return widened();
    }
    return widened();
  }

 private:
  Piece literal(const std::u32string& text) {
    Piece out;
    out.fixed = true;
    for (const char32_t c : text) {
      if (!inLines(options_.asciiLines).contains(c)) return never();
      appendCodePoint(out.text, c);
    }
    return out;
  }

  Piece set(const CodePointSet& all) {
    const CodePointSet members = all.intersected(inLines(options_.asciiLines));
    const bool coarse = options_.mostRanges > 0 && members.ranges().size() > options_.mostRanges;
    auto text = classText(coarse ? coarsened(members, options_.mostRanges) : members, options_.asciiLines);
    if (!text) return never();
    return Piece{std::move(*text), !coarse, false, false};
  }

  Piece sequence(const Node& n, Where where) {
    Piece out = plainSequence(n, where);
    if (out.never || !options_.pinReferences || pinning_) return out;
    if (std::optional<Piece> pinned = pinnedSequence(n, where)) return *pinned;
    return out;
  }

  Piece plainSequence(const Node& n, Where where) {
    Piece out;
    out.fixed = true;
    for (std::size_t i = 0; i < n.children.size(); ++i) {
      Piece child = node(n.children[i], Where{where.atStart && i == 0, where.atEnd && i + 1 == n.children.size()});
      if (child.never) return never();
      out.text += child.text;
      out.exact = out.exact && child.exact;
      out.anchors = out.anchors || child.anchors;
      out.fixed = out.fixed && child.fixed;
    }
    return out;
  }

  // A sequence with a group that begins with one character of a class, and a back reference to it further
  // on: one branch for each ASCII member of the class (or each of a few classes of them), with the group
  // and so the reference beginning with it. The reference taken as its group alone lets through most
  // lines with two words for `(\w+)\s+\1`; this far fewer. For a group of one character, pinned to each
  // character, the branches are exact.
  std::optional<Piece> pinnedSequence(const Node& n, Where where) {
    const std::optional<std::size_t> at = pinnableGroup(n);
    if (!at) return std::nullopt;
    const Node& content = n.children[*at].children[0];
    const CodePointSet& leading = leadingSet(content)->set;
    const CodePointSet members = leading.intersected(inLines(true));
    if (members.size() > kMostPinned) return std::nullopt;
    // For lines beyond ASCII, one more branch for the group beginning with a character beyond ASCII.
    std::vector<CodePointSet> classes = pinnedClasses(members);
    if (!options_.asciiLines) {
      const CodePointSet beyond = leading.intersected(inLines(false)).without(members);
      if (!beyond.empty()) classes.push_back(beyond);
    }
    const std::map<std::size_t, Piece> before = groups_;  // as the plain translation left them
    const bool wasCutting = cutsBacktracking_;
    pinning_ = true;
    pinnedGroup_ = n.children[*at].group;
    Piece out;
    bool any = false;
    Node copy = n;
    // Every match begins with the group's first character when nothing but assertions stands before it.
    const bool groupStarts = std::all_of(n.children.begin(), n.children.begin() + static_cast<std::ptrdiff_t>(*at),
                                         [](const Node& c) { return c.kind == Node::Kind::assertion; });
    // The branches that tell a line's starts need no more than the match's beginning: each ends with the
    // first character of the last reference to the group, so that the automaton reports few ends.
    Branches starts;
    std::size_t last = *at;
    for (std::size_t j = *at + 1; j < n.children.size(); ++j) {
      const Node& r = n.children[j];
      if (r.kind == Node::Kind::backReference && r.group == pinnedGroup_ && !r.caseInsensitive) last = j;
    }
    Node cut = n;
    cut.children.resize(last + 1);
    const bool shortened = last + 1 < n.children.size() || !oneCharacter(content);
    starts.exact = !shortened;
    for (const CodePointSet& firsts : classes) {
      copy.children[*at].children[0] = leadingAs(content, firsts);
      Piece branch = plainSequence(copy, where);
      if (branch.never) continue;
      if (groupStarts && options_.asciiLines) {
        cut.children[*at].children[0] = copy.children[*at].children[0];
        cut.children[last] = leadingAs(*leadingSet(content), firsts);
        Piece beginning = plainSequence(cut, Where{where.atStart, false});
        // A class of several characters in place of the reference's one is not exact.
        char32_t one = 0;
        starts.exact = starts.exact && beginning.exact && firsts.single(one);
        std::u32string chars;
        for (const CodePointRange& r : firsts.ranges()) {
          for (char32_t c = r.first; c <= r.last; ++c) chars.push_back(c);
        }
        if (!beginning.never) starts.branches.push_back({beginning.text, std::move(chars)});
      }
      out.text += (any ? "|" : "") + branch.text;
      out.exact = out.exact && branch.exact;
      out.anchors = out.anchors || branch.anchors;
      any = true;
      // Beyond ASCII each branch holds the other classes written out in full: only while that stays short.
      if (!options_.asciiLines && out.text.size() > kMostPinnedText) break;
    }
    pinning_ = false;
    pinnedGroup_ = 0;
    groups_ = before;
    cutsBacktracking_ = wasCutting;
    if (!options_.asciiLines && out.text.size() > kMostPinnedText) return std::nullopt;
    if (!any) return never();
    out.text = grouped(out.text);
    if (groupStarts && options_.asciiLines) pinned_[&n] = std::move(starts);
    return out;
  }

  // The child of `n` that is a capturing group beginning with a class, when a child after it refers back
  // to it (compared exactly).
  static std::optional<std::size_t> pinnableGroup(const Node& n) {
    for (std::size_t i = 0; i < n.children.size(); ++i) {
      const Node& g = n.children[i];
      if (g.kind != Node::Kind::group || g.group == 0 || !leadingSet(g.children[0])) continue;
      for (std::size_t j = i + 1; j < n.children.size(); ++j) {
        const Node& r = n.children[j];
        if (r.kind == Node::Kind::backReference && r.group == g.group && !r.caseInsensitive) return i;
      }
    }
    return std::nullopt;
  }

  // Whether `n` is one character of a class, in a sequence or plain group of its own or as it is.
  static bool oneCharacter(const Node& n) {
    if ((n.kind == Node::Kind::sequence && n.children.size() == 1) || (n.kind == Node::Kind::group && n.group == 0)) {
      return oneCharacter(n.children[0]);
    }
    return n.kind == Node::Kind::set;
  }

  // The class whose one character every text of `n` begins with: a class, a repeat of one at least once,
  // or a sequence or plain group beginning with one.
  static const Node* leadingSet(const Node& n) {
    switch (n.kind) {
      case Node::Kind::set: return &n;
      case Node::Kind::repeat:
        return n.least >= 1 && n.children[0].kind == Node::Kind::set ? &n.children[0] : nullptr;
      case Node::Kind::sequence: return n.children.empty() ? nullptr : leadingSet(n.children[0]);
      case Node::Kind::group: return n.group == 0 ? leadingSet(n.children[0]) : nullptr;
      default: return nullptr;
    }
  }

  // The characters each branch pins the group to begin with: one each, or dealt among at most
  // `pinClasses` branches.
  std::vector<CodePointSet> pinnedClasses(const CodePointSet& members) const {
    std::u32string all;
    for (const CodePointRange& r : members.ranges()) {
      for (char32_t c = r.first; c <= r.last; ++c) all.push_back(c);
    }
    const std::size_t count = options_.pinClasses == 0 ? all.size() : std::min(all.size(), options_.pinClasses);
    std::vector<CodePointSet> classes(count);
    for (std::size_t i = 0; i < all.size(); ++i) classes[i % count].add(all[i], all[i]);
    return classes;
  }

  // `n` (of which `leadingSet` is not empty) with its leading character taken as one of `firsts`.
  static Node leadingAs(const Node& n, const CodePointSet& firsts) {
    switch (n.kind) {
      case Node::Kind::set: {
        Node one;
        char32_t c = 0;
        if (firsts.single(c)) {
          one.kind = Node::Kind::literal;
          one.text = std::u32string(1, c);
        } else {
          one.kind = Node::Kind::set;
          one.set = firsts;
        }
        return one;
      }
      case Node::Kind::repeat: {
        Node rest = n;
        rest.least = n.least - 1;
        if (!n.unbounded) rest.most = n.most - 1;
        Node both;
        both.kind = Node::Kind::sequence;
        both.children = {leadingAs(n.children[0], firsts), std::move(rest)};
        return both;
      }
      default: {
        Node out = n;
        out.children[0] = leadingAs(n.children[0], firsts);
        return out;
      }
    }
  }

  Piece alternation(const Node& n, Where where) {
    Piece out;
    bool any = false;
    for (const Node& branch : n.children) {
      Piece child = node(branch, where);
      if (child.never) continue;
      out.text += (any ? "|" : "") + child.text;
      out.exact = out.exact && child.exact;
      out.anchors = out.anchors || child.anchors;
      any = true;
    }
    if (!any) return never();
    out.text = grouped(out.text);
    return out;
  }

  Piece repeat(const Node& n) {
    Piece child = node(n.children[0], Where{});
    std::size_t least = n.least, most = n.most;
    bool unbounded = n.unbounded;
    const bool exact = child.exact && n.mode != RepeatMode::possessive;
    if (n.mode == RepeatMode::possessive) cutsBacktracking_ = true;
    if (child.never) return least == 0 ? Piece{} : never();
    if ((!unbounded && most == 0) || child.text.empty()) return Piece{{}, exact, false, false};
    bool capped = false;
    if (options_.repeatCap > 0 && (least > options_.repeatCap || (!unbounded && most > options_.repeatCap))) {
      least = std::min(least, options_.repeatCap);
      unbounded = true;
      capped = true;
    }
    std::string count;
    if (unbounded) {
      count = least == 0 ? "*" : least == 1 ? "+" : fmt::format("{{{},}}", least);
    } else if (least == most) {
      count = least == 1 ? "" : fmt::format("{{{}}}", least);
    } else {
      count = least == 0 && most == 1 ? "?" : fmt::format("{{{},{}}}", least, most);
    }
    return Piece{grouped(child.text) + count, exact && !capped, false, child.anchors};
  }

  Piece group(const Node& n, Where where) {
    Piece inner = node(n.children[0], where);
    if (n.group > 0 && !inner.never) groups_[n.group] = inner;
    if (inner.never || inner.text.empty()) return inner;
    inner.text = grouped(inner.text);
    return inner;
  }

  Piece assertion(const Node& n, Where where) {
    const constructs::AssertionForm& form = constructs::formOf(n.assertion);
    const bool words = n.assertion == Assertion::wordBoundary || n.assertion == Assertion::notWordBoundary;
    if (words && (n.unicodeWords || !options_.asciiLines)) return widened();
    const bool fits = form.place == constructs::Place::anywhere ||
                      (form.place == constructs::Place::patternStart && where.atStart) ||
                      (form.place == constructs::Place::patternEnd && where.atEnd);
    if (!fits || form.automaton.empty()) return widened();
    return Piece{std::string(form.automaton), form.exactness != constructs::Exactness::widened, false, true};
  }

  // Widened to the text of the group it names, when that group is known by now, is tied to no place and
  // was compared exactly; otherwise to any text.
  Piece backReference(const Node& n) {
    const auto found = groups_.find(n.group);
    if (n.caseInsensitive || found == groups_.end() || found->second.anchors ||
        found->second.text.size() > kMostCopied) {
      return widened("[^\\n]*");
    }
    // In a branch of a pinned sequence the group has matched its one text before any reference to it.
    if (n.group == pinnedGroup_ && found->second.fixed) {
      return Piece{grouped(found->second.text), found->second.exact, false, false, true};
    }
    return widened(grouped(found->second.text));
  }

  // A literal run under case folding: the texts whose full folding is the run's. A single character
  // compares by simple folding.
  Piece foldedLiteral(const std::u32string& text) {
    const std::u32string folded = case_folding::fullFold(text);
    if (folded.size() == 1) return set(case_folding::simplyFoldingInto(folded[0]));
    Piece out;
    for (std::size_t start = 0; start < folded.size();) {
      const std::size_t end = segmentEnd(folded, start);
      Piece segment = foldedSegment(folded, start, end);
      if (segment.never) return never();
      out.text += segment.text;
      out.exact = out.exact && segment.exact;
      start = end;
    }
    return out;
  }

  // The characters whose folding is `folded[at, at + length)`.
  static CodePointSet foldingAt(const std::u32string& folded, std::size_t at, std::size_t length) {
    if (at + length > folded.size()) return {};
    return case_folding::foldingInto(std::u32string_view(folded).substr(at, length));
  }

  // Where the stretch from `start` ends that characters folding into several code points span.
  static std::size_t segmentEnd(const std::u32string& folded, std::size_t start) {
    std::size_t end = start + 1;
    for (std::size_t i = start; i < end && i < folded.size(); ++i) {
      for (std::size_t length = 2; length <= 3; ++length) {
        if (!foldingAt(folded, i, length).empty()) end = std::max(end, i + length);
      }
    }
    return std::min(end, folded.size());
  }

  Piece foldedSegment(const std::u32string& folded, std::size_t start, std::size_t end) {
    std::size_t budget = kMostSegment;
    std::optional<std::string> text = foldedFrom(folded, start, end, budget);
    if (text) return Piece{std::move(*text), true, false, false};
    // Too many ways to spell it: any characters of those that fold into a piece of it, as many as it may take.
    CodePointSet any;
    for (std::size_t i = start; i < end; ++i) {
      for (std::size_t length = 1; length <= 3 && i + length <= end; ++length) any.add(foldingAt(folded, i, length));
    }
    auto cls = classText(any, options_.asciiLines);
    if (!cls) return never();
    const std::size_t count = end - start;
    return widened(fmt::format("{}{{{},{}}}", *cls, (count + 2) / 3, count));
  }

  // The alternatives for `folded[at, end)`, or nothing once `budget` bytes are spent.
  std::optional<std::string> foldedFrom(const std::u32string& folded, std::size_t at, std::size_t end,
                                        std::size_t& budget) {
    if (at == end) return std::string();
    std::vector<std::string> branches;
    for (std::size_t length = 1; length <= 3 && at + length <= end; ++length) {
      const CodePointSet chars = foldingAt(folded, at, length);
      auto cls = classText(chars, options_.asciiLines);
      if (!cls) continue;
      auto rest = foldedFrom(folded, at + length, end, budget);
      if (!rest) return std::nullopt;
      branches.push_back(*cls + *rest);
      if (branches.back().size() > budget) return std::nullopt;
      budget -= branches.back().size();
    }
    if (branches.empty()) return std::nullopt;
    if (branches.size() == 1) return branches[0];
    std::string out;
    for (const std::string& b : branches) out += (out.empty() ? "" : "|") + b;
    return grouped(out);
  }

  static constexpr std::size_t kMostCopied = 4096;
  static constexpr std::size_t kMostPinned = 64;  // the ASCII word characters and a few more
  static constexpr std::size_t kMostPinnedText = 8192;
  static constexpr std::size_t kMostSegment = 8192;
  AutomatonOptions options_;
  std::map<std::size_t, Piece> groups_;
  bool cutsBacktracking_ = false;
  bool pinning_ = false;  // translating one branch of a pinned sequence: no branches within it
  std::map<const Node*, Branches> pinned_;
  std::size_t pinnedGroup_ = 0;
};

}  // namespace

AutomatonPattern translate(const Node& root, AutomatonOptions options) {
  Translator translator(options);
  Piece piece = translator.node(root, Where{true, true});
  AutomatonPattern out{std::move(piece.text), piece.exact && !piece.never, piece.never,
                       translator.cutsBacktracking(), {}};
  // The pattern's own sequence, under plain groups.
  const Node* whole = &root;
  while (whole->kind == Node::Kind::group && whole->group == 0) whole = &whole->children[0];
  if (!out.matchesNothing) {
    Translator::Branches starts = translator.branchesOf(*whole);
    out.branches = std::move(starts.branches);
    out.branchesExact = starts.exact && !out.branches.empty();
  }
  return out;
}

}  // namespace quv::icu_pattern
