// ICU regular expressions over UTF-8 UText: byte offsets, a real-time limit and cancellation checked
// from ICU's match and find-progress callbacks, and a small process-wide cache of compiled patterns.
#include "engine/base/clock.h"
#include "engine/base/regex.h"

#include <fmt/format.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <unordered_map>

#include "engine/base/text.h"
#include "engine/base/utf16_window.h"

namespace quv {

struct Regex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
  // ICU's look-behind sees text before the start of a region even with opaque bounds, so a pattern that
  // may hold one searches each range of a text as a text of its own.
  bool looksBehind = false;
};

namespace {

RegexError makeError(RegexError::Kind kind, std::string message) { return RegexError{kind, std::move(message)}; }

// Watches one matching run: ICU calls back every few thousand steps and at every start position, and a
// false answer stops the match with U_REGEX_STOPPED_BY_CALLER. The clock is first read at ICU's first
// call back, not when the run starts: most runs end before it, and the deadline moves by a few
// microseconds at most.
struct Watch {
  enum class Reason { none, time, stop };

  std::chrono::milliseconds limit{0};
  MonoTime deadline;
  bool started = false;
  std::stop_token stop;
  Reason reason = Reason::none;
  unsigned progressCalls = 0;

  void arm(const RegexLimits& limits) {
    limit = limits.timeLimit;
    started = false;
    stop = limits.stop;
    reason = Reason::none;
    progressCalls = 0;
  }

  // Arms the watch again for another run with the same limits.
  void rearm() {
    started = false;
    reason = Reason::none;
    progressCalls = 0;
  }

  bool keepGoing() {
    if (stop.stop_requested()) {
      reason = Reason::stop;
      return false;
    }
    if (limit.count() <= 0) return true;
    const MonoTime now = Clock::system().monotonic();
    if (!started) {
      started = true;
      deadline = now + limit;
    }
    if (now >= deadline) {
      reason = Reason::time;
      return false;
    }
    return true;
  }

  static UBool onSteps(const void* context, int32_t) {
    return static_cast<Watch*>(const_cast<void*>(context))->keepGoing();
  }

  // Called once per start position; look at the clock only now and then.
  static UBool onProgress(const void* context, int64_t) {
    auto* watch = static_cast<Watch*>(const_cast<void*>(context));
    if (watch->stop.stop_requested()) {
      watch->reason = Reason::stop;
      return false;
    }
    if (++watch->progressCalls % 256 != 0) return true;
    return watch->keepGoing();
  }
};

RegexError matchError(UErrorCode status, const Watch& watch) {
  if (status == U_REGEX_STOPPED_BY_CALLER && watch.reason == Watch::Reason::stop) {
    return makeError(RegexError::Kind::cancelled, "The regular expression search was cancelled.");
  }
  if ((status == U_REGEX_STOPPED_BY_CALLER && watch.reason == Watch::Reason::time) || status == U_REGEX_TIME_OUT) {
    return makeError(RegexError::Kind::timeLimit,
                     fmt::format("The regular expression did not finish within {} ms.", watch.limit.count()));
  }
  if (status == U_REGEX_STACK_OVERFLOW) {
    return makeError(RegexError::Kind::other, "The regular expression needs too much backtracking memory.");
  }
  return makeError(RegexError::Kind::other, fmt::format("The regular expression failed: {}", u_errorName(status)));
}

bool isContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Memory a match may use to backtrack. ICU's default of 8 MB runs out on lines of about a megabyte, long
// before a time limit would end a runaway pattern.
constexpr int32_t kBacktrackMemory = 128 << 20;

// One ICU matcher with its input text and watch; the input is only referenced, never copied.
class Session {
 public:
  explicit Session(const icu::RegexPattern& pattern, bool looksBehind = false) : looksBehind_(looksBehind) {
    UErrorCode status = U_ZERO_ERROR;
    matcher_.reset(pattern.matcher(status));
    if (U_SUCCESS(status)) matcher_->setStackLimit(kBacktrackMemory, status);
    if (U_SUCCESS(status)) matcher_->setMatchCallback(&Watch::onSteps, &watch_, status);
    if (U_SUCCESS(status)) matcher_->setFindProgressCallback(&Watch::onProgress, &watch_, status);
    if (U_SUCCESS(status)) {
      // A region searched by `matchesIn` is the whole input: anchors at its ends, no look beyond them.
      matcher_->useAnchoringBounds(true);
      matcher_->useTransparentBounds(false);
    }
    if (U_FAILURE(status)) {
      matcher_.reset();
      setupError_ = status;
    }
  }
  ~Session() {
    utext_close(&text_);
    utext_close(&piece_);
    utext_close(&wideText_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::expected<void, RegexError> begin(std::string_view utf8, const RegexLimits& limits) {
    if (!matcher_) return std::unexpected(matchError(setupError_, watch_));
    UErrorCode status = U_ZERO_ERROR;
    watchEveryStart(true, status);
    utext_openUTF8(&text_, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    if (U_SUCCESS(status)) matcher_->reset(&text_);
    if (U_FAILURE(status)) return std::unexpected(matchError(status, watch_));
    input_ = utf8;
    wide_.setText(utf8);
    wideUsable_ = true;
    searchingWide_ = false;
    onPiece_ = false;
    watch_.arm(limits);
    return {};
  }

  // First match at or after byte `from`.
  std::expected<std::optional<RegexMatch>, RegexError> findFrom(std::size_t from) {
    if (from > input_.size()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher_->find(static_cast<int64_t>(text::nextScalarBoundary(input_, from)), status);
    return result(found, status);
  }

  // Whether the pattern matches inside bytes [begin, end) of the text, taken as the whole input.
  std::expected<bool, RegexError> matchesIn(std::size_t begin, std::size_t end) {
    if (!matcher_) return std::unexpected(matchError(setupError_, watch_));
    UErrorCode status = U_ZERO_ERROR;
    watch_.rearm();
    if (begin < input_.size() && isContinuation(input_[begin])) {
      begin = text::nextScalarBoundary(input_, begin);
    }
    if (end < input_.size() && isContinuation(input_[end])) {
      end = text::nextScalarBoundary(input_, end);
    }
    end = std::min(std::max(begin, end), input_.size());
    // A short range is searched from few start positions: the step callback alone bounds its time.
    watchEveryStart(end - begin >= kWatchEveryStartFrom, status);
    if (looksBehind_) {
      utext_openUTF8(&piece_, input_.data() + begin, static_cast<int64_t>(end - begin), &status);
      if (U_SUCCESS(status)) matcher_->reset(&piece_);
    } else if (!regionInUTF16(begin, end, status)) {
      if (searchingWide_ || onPiece_) {
        matcher_->reset(&text_);
        searchingWide_ = false;
        onPiece_ = false;
      }
      matcher_->region(static_cast<int64_t>(begin), static_cast<int64_t>(end), status);
    }
    const bool found = U_SUCCESS(status) && matcher_->find(status);
    if (U_FAILURE(status)) return std::unexpected(matchError(status, watch_));
    return found;
  }

  std::expected<RegexMatcher::WindowResult, RegexError> matchesInWindow(std::size_t begin, std::size_t end,
                                                                        std::size_t from, std::size_t to) {
    if (!matcher_) return std::unexpected(matchError(setupError_, watch_));
    UErrorCode status = U_ZERO_ERROR;
    watch_.rearm();
    end = std::min(end, input_.size());
    begin = std::min(begin, end);
    // An automaton may report an empty match inside a character: the window ends at a character's end.
    to = std::clamp(text::nextScalarBoundary(input_, std::clamp(to, begin, end)), begin, end);
    from = std::clamp(text::nextScalarBoundary(input_, std::clamp(from, begin, end)), begin, to);
    watchEveryStart(to - from >= kWatchEveryStartFrom, status);
    std::size_t window[] = {from, to};
    openPiece(begin, end, window, status);
    matcher_->region(static_cast<int64_t>(window[0]), static_cast<int64_t>(window[1]), status);
    const bool found = U_SUCCESS(status) && matcher_->find(status);
    const bool hitEnd = matcher_->hitEnd();
    closePiece();
    if (U_FAILURE(status)) return std::unexpected(matchError(status, watch_));
    return RegexMatcher::WindowResult{found, hitEnd};
  }

  // Whether a match in the piece [begin, end), taken as the whole input, starts at one of `starts` (byte
  // offsets in it, ascending, each at a character's start): only those starts are tried.
  std::expected<bool, RegexError> matchesStartingAt(std::size_t begin, std::size_t end,
                                                    std::span<const std::size_t> starts) {
    if (!matcher_) return std::unexpected(matchError(setupError_, watch_));
    UErrorCode status = U_ZERO_ERROR;
    watch_.rearm();
    end = std::min(end, input_.size());
    begin = std::min(begin, end);
    watchEveryStart(false, status);
    starts_.clear();
    for (const std::size_t start : starts) {
      if (start >= begin && start < end) starts_.push_back(start);
    }
    const std::size_t length = openPiece(begin, end, starts_, status);
    bool found = false;
    for (const std::size_t start : starts_) {
      if (found || U_FAILURE(status)) break;
      matcher_->region(static_cast<int64_t>(start), static_cast<int64_t>(length), status);
      found = U_SUCCESS(status) && matcher_->lookingAt(status);
    }
    closePiece();
    if (U_FAILURE(status)) return std::unexpected(matchError(status, watch_));
    return found;
  }

  // The next match after the previous one.
  std::expected<std::optional<RegexMatch>, RegexError> findNext() {
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher_->find(status);
    return result(found, status);
  }

  std::expected<bool, RegexError> matchesWhole() {
    UErrorCode status = U_ZERO_ERROR;
    const bool matched = matcher_->matches(status);
    if (U_FAILURE(status)) return std::unexpected(matchError(status, watch_));
    return matched;
  }

 private:
  std::expected<std::optional<RegexMatch>, RegexError> result(bool found, UErrorCode status) {
    if (U_FAILURE(status)) return std::unexpected(matchError(status, watch_));
    if (!found) return std::nullopt;
    RegexMatch match;
    const int32_t groups = matcher_->groupCount();
    match.groups.reserve(static_cast<std::size_t>(groups) + 1);
    for (int32_t g = 0; g <= groups; ++g) {
      const int64_t start = matcher_->start64(g, status);
      const int64_t end = matcher_->end64(g, status);
      if (U_FAILURE(status)) return std::unexpected(matchError(status, watch_));
      if (start < 0) {
        match.groups.emplace_back(std::nullopt);
      } else {
        match.groups.emplace_back(std::pair{static_cast<std::size_t>(start), static_cast<std::size_t>(end)});
      }
    }
    match.begin = match.groups[0]->first;
    match.end = match.groups[0]->second;
    return match;
  }

  // Makes bytes [begin, end) the whole input, to be searched in a region with transparent bounds, and
  // turns `offsets` (ascending, in the range) into offsets in it; returns the piece's length. The piece
  // is searched in UTF-16 where it can be: ICU reads word boundaries at the end of UTF-8 input wrongly.
  std::size_t openPiece(std::size_t begin, std::size_t end, std::span<std::size_t> offsets, UErrorCode& status) {
    bool moved = false;
    std::size_t length = end - begin;
    if (wideUsable_ && wide_.cover(begin, end, moved)) {
      const std::size_t first = wide_.unitAt(begin);
      for (std::size_t& offset : offsets) offset = wide_.unitAt(offset) - first;
      length = wide_.unitAt(end) - first;
      utext_openUChars(&piece_, wide_.units() + first, static_cast<int64_t>(length), &status);
    } else {
      for (std::size_t& offset : offsets) offset -= begin;
      utext_openUTF8(&piece_, input_.data() + begin, static_cast<int64_t>(length), &status);
    }
    if (U_SUCCESS(status)) matcher_->reset(&piece_);
    searchingWide_ = false;
    matcher_->useAnchoringBounds(false);
    matcher_->useTransparentBounds(true);
    return length;
  }

  void closePiece() {
    matcher_->useAnchoringBounds(true);
    matcher_->useTransparentBounds(false);
    onPiece_ = true;
  }

  // Sets the range as the region of the text's UTF-16 form: the same characters, and nothing outside
  // them is seen either way. False for a range past the end, and when the stretch that would hold the
  // range is ill-formed, as from then on for the rest of the text, which is searched as UTF-8.
  bool regionInUTF16(std::size_t begin, std::size_t end, UErrorCode& status) {
    if (!wideUsable_ || begin > end) return false;
    bool moved = false;
    if (!wide_.cover(begin, end, moved)) {
      wideUsable_ = false;
      return false;
    }
    if (moved || !searchingWide_) {
      utext_openUChars(&wideText_, wide_.units(), static_cast<int64_t>(wide_.unitCount()), &status);
      if (U_SUCCESS(status)) matcher_->reset(&wideText_);
      searchingWide_ = true;
      onPiece_ = false;
    }
    const auto first = static_cast<int64_t>(wide_.unitAt(begin));
    matcher_->region(first, static_cast<int64_t>(wide_.unitAt(end)), status);
    return true;
  }

  std::unique_ptr<icu::RegexMatcher> matcher_;
  UErrorCode setupError_ = U_ZERO_ERROR;
  // Calls back at every start position, or leaves that to the step callback.
  void watchEveryStart(bool on, UErrorCode& status) {
    if (on == watchingStarts_) return;
    matcher_->setFindProgressCallback(on ? &Watch::onProgress : nullptr, &watch_, status);
    watchingStarts_ = on;
  }

  static constexpr std::size_t kWatchEveryStartFrom = 512;

  bool looksBehind_;
  bool watchingStarts_ = true;
  UText text_ = UTEXT_INITIALIZER;
  UText piece_ = UTEXT_INITIALIZER;  // the range searched alone, for a pattern that looks behind
  std::vector<std::size_t> starts_;  // of `matchesStartingAt`, in the piece
  // `matchesIn` searches the text's UTF-16 form, converted a stretch at a time, which ICU reads several
  // times faster than UTF-8, unless the text is ill-formed.
  UTF16Window wide_;
  UText wideText_ = UTEXT_INITIALIZER;
  bool wideUsable_ = true;
  bool searchingWide_ = false;  // the matcher is on `wideText_`
  bool onPiece_ = false;        // the matcher is on `piece_`
  std::string_view input_;
  Watch watch_;
};

std::expected<std::unique_ptr<icu::RegexPattern>, RegexError> compileICU(std::string_view pattern,
                                                                         const RegexOptions& options) {
  uint32_t flags = 0;
  if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
  if (options.multiline) flags |= UREGEX_MULTILINE;
  if (options.dotAll) flags |= UREGEX_DOTALL;
  if (options.literal) flags |= UREGEX_LITERAL;
  const std::string repaired = text::isValidUTF8(pattern) ? std::string() : text::repairUTF8(pattern);
  if (!repaired.empty()) pattern = repaired;

  UErrorCode status = U_ZERO_ERROR;
  UText text = UTEXT_INITIALIZER;
  utext_openUTF8(&text, pattern.data(), static_cast<int64_t>(pattern.size()), &status);
  UParseError where{};
  std::unique_ptr<icu::RegexPattern> compiled;
  if (U_SUCCESS(status)) compiled.reset(icu::RegexPattern::compile(&text, flags, where, status));
  utext_close(&text);
  if (U_FAILURE(status) || !compiled) {
    std::string message = u_errorName(status);
    if (where.line > 1) {
      message += fmt::format(" at line {}, offset {}", where.line, where.offset);
    } else if (where.offset >= 0) {
      message += fmt::format(" at offset {}", where.offset);
    }
    return std::unexpected(makeError(RegexError::Kind::compile, std::move(message)));
  }
  return compiled;
}

// Recently compiled patterns, most recent first.
class PatternCache {
 public:
  static PatternCache& shared() {
    static PatternCache cache;
    return cache;
  }

  std::shared_ptr<const Regex> find(const std::string& key) {
    std::lock_guard guard(lock);
    const auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, found->second);
    return found->second->second;
  }

  // Keeps the entry that is already there when another thread compiled the same pattern meanwhile.
  std::shared_ptr<const Regex> insert(const std::string& key, std::shared_ptr<const Regex> regex) {
    std::lock_guard guard(lock);
    if (const auto found = index_.find(key); found != index_.end()) {
      order_.splice(order_.begin(), order_, found->second);
      return found->second->second;
    }
    order_.emplace_front(key, std::move(regex));
    index_.emplace(key, order_.begin());
    if (order_.size() > kCapacity) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
    return order_.front().second;
  }

  void clear() {
    std::lock_guard guard(lock);
    index_.clear();
    order_.clear();
  }

 private:
  static constexpr std::size_t kCapacity = 64;

  std::mutex lock;
  std::list<std::pair<std::string, std::shared_ptr<const Regex>>> order_;
  std::unordered_map<std::string, decltype(order_)::iterator> index_;
};

std::string cacheKey(std::string_view pattern, const RegexOptions& options) {
  std::string key;
  key.reserve(pattern.size() + 1);
  key.push_back(static_cast<char>('0' + (options.caseInsensitive ? 1 : 0) + (options.multiline ? 2 : 0) +
                                  (options.dotAll ? 4 : 0) + (options.literal ? 8 : 0)));
  key.append(pattern);
  return key;
}

}  // namespace

Regex::Regex(std::string pattern, RegexOptions options, std::shared_ptr<Impl> impl)
    : pattern_(std::move(pattern)), options_(options), impl_(std::move(impl)) {}

std::expected<std::shared_ptr<const Regex>, RegexError> Regex::compile(std::string_view pattern,
                                                                        RegexOptions options) {
  const std::string key = cacheKey(pattern, options);
  if (auto cached = PatternCache::shared().find(key)) return cached;
  auto compiled = compileICU(pattern, options);
  if (!compiled) return std::unexpected(compiled.error());
  auto impl = std::make_shared<Impl>();
  impl->pattern = std::move(*compiled);
  impl->looksBehind = !options.literal && pattern.find("(?<") != std::string_view::npos;
  auto regex = std::make_shared<const Regex>(std::string(pattern), options, std::move(impl));
  return PatternCache::shared().insert(key, std::move(regex));
}

void Regex::resetCache() { PatternCache::shared().clear(); }

std::expected<std::optional<RegexMatch>, RegexError> Regex::search(std::string_view utf8, std::size_t from,
                                                                   const RegexLimits& limits) const {
  Session session(*impl_->pattern);
  if (auto started = session.begin(utf8, limits); !started) return std::unexpected(started.error());
  return session.findFrom(from);
}

std::expected<bool, RegexError> Regex::matchesWhole(std::string_view utf8, const RegexLimits& limits) const {
  Session session(*impl_->pattern);
  if (auto started = session.begin(utf8, limits); !started) return std::unexpected(started.error());
  return session.matchesWhole();
}

std::expected<bool, RegexError> Regex::matchesAnywhere(std::string_view utf8, const RegexLimits& limits) const {
  auto found = search(utf8, 0, limits);
  if (!found) return std::unexpected(found.error());
  return found->has_value();
}

std::expected<std::vector<RegexMatch>, RegexError> Regex::findAll(std::string_view utf8, std::size_t max,
                                                                  const RegexLimits& limits) const {
  Session session(*impl_->pattern);
  if (auto started = session.begin(utf8, limits); !started) return std::unexpected(started.error());
  std::vector<RegexMatch> matches;
  while (max == 0 || matches.size() < max) {
    auto next = session.findNext();
    if (!next) return std::unexpected(next.error());
    if (!*next) break;
    matches.push_back(std::move(**next));
  }
  return matches;
}

struct RegexMatcher::State {
  std::shared_ptr<const Regex> regex;
  RegexLimits limits;
  Session session;

  State(std::shared_ptr<const Regex> r, RegexLimits l)
      : regex(std::move(r)), limits(std::move(l)), session(*regex->impl().pattern, regex->impl().looksBehind) {}
};

RegexMatcher::RegexMatcher(std::shared_ptr<const Regex> regex, RegexLimits limits)
    : state_(std::make_unique<State>(std::move(regex), std::move(limits))) {}
RegexMatcher::~RegexMatcher() = default;
RegexMatcher::RegexMatcher(RegexMatcher&&) noexcept = default;
RegexMatcher& RegexMatcher::operator=(RegexMatcher&&) noexcept = default;

std::expected<std::optional<RegexMatch>, RegexError> RegexMatcher::search(std::string_view utf8, std::size_t from) {
  if (auto started = state_->session.begin(utf8, state_->limits); !started) return std::unexpected(started.error());
  return state_->session.findFrom(from);
}

std::expected<void, RegexError> RegexMatcher::setText(std::string_view utf8) {
  return state_->session.begin(utf8, state_->limits);
}

std::expected<bool, RegexError> RegexMatcher::matchesIn(std::size_t begin, std::size_t end) {
  return state_->session.matchesIn(begin, end);
}

std::expected<RegexMatcher::WindowResult, RegexError> RegexMatcher::matchesInWindow(std::size_t begin,
                                                                                   std::size_t end,
                                                                                   std::size_t from,
                                                                                   std::size_t to) {
  return state_->session.matchesInWindow(begin, end, from, to);
}

std::expected<bool, RegexError> RegexMatcher::matchesStartingAt(std::size_t begin, std::size_t end,
                                                               std::span<const std::size_t> starts) {
  return state_->session.matchesStartingAt(begin, end, starts);
}

}  // namespace quv
