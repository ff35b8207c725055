#include "engine/tools/grep_prefilter.h"

#include <hs/hs.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <optional>

#include "engine/icu_pattern/automaton_pattern.h"
#include "engine/icu_pattern/pattern_parser.h"

namespace quv {

namespace {

// UTF-8 mode with "^" and "$" at line feeds; the empty match allowed, so a pattern that may match
// nothing marks every line. No Unicode character properties: every class is written out.
constexpr unsigned kFlags = HS_FLAG_UTF8 | HS_FLAG_MULTILINE | HS_FLAG_ALLOWEMPTY;

// Repeat counts the engine takes with large classes; above them the translation lowers the count.
constexpr std::size_t kRepeatCap = 32;
// Ranges a class keeps when the whole pattern is too long for the engine.
constexpr std::size_t kMostRanges = 24;
// Branches of the first automaton of ASCII lines for a back reference's group. It is built before any
// file is searched: six take the engine about 7 ms for `([a-z]+)_\1`, eight took it 20 ms, as long as the
// rest of a search of a few thousand files on the pool.
constexpr std::size_t kQuickPins = 6;

// The forms of the tree's translation to try, in order: as it is, with lowered repeats, with coarser
// classes (each a superset of the one before); the same text is not tried twice. A form of branches is
// built as one expression for each, its number the character the branch's matches begin with.
struct Form {
  std::string text;
  bool exact = false;
  std::vector<icu_pattern::PinnedBranch> branches;
  bool branchesExact = false;
};

hs_database* compiled(const Form& form, unsigned flags) {
  hs_database_t* db = nullptr;
  hs_compile_error_t* error = nullptr;
  hs_error_t status = HS_SUCCESS;
  if (form.branches.empty()) {
    status = hs_compile(form.text.c_str(), flags, HS_MODE_BLOCK, nullptr, &db, &error);
  } else {
    std::vector<const char*> texts;
    std::vector<unsigned> flagsOf(form.branches.size(), flags), ids;
    for (const icu_pattern::PinnedBranch& branch : form.branches) {
      texts.push_back(branch.text.c_str());
      ids.push_back(static_cast<unsigned>(ids.size()));
    }
    status = hs_compile_multi(texts.data(), flagsOf.data(), ids.data(), static_cast<unsigned>(texts.size()),
                              HS_MODE_BLOCK, nullptr, &db, &error);
  }
  if (status != HS_SUCCESS) {
    hs_free_compile_error(error);
    return nullptr;
  }
  return db;
}

// `pins`: for lines of ASCII, at most that many branches for a back reference's group (0: one for each
// character it may begin with).
std::vector<Form> formsOf(const icu_pattern::Node& tree, bool asciiLines, std::size_t pins = 0) {
  const icu_pattern::AutomatonOptions tries[] = {
      {.asciiLines = asciiLines, .pinClasses = pins},
      {.asciiLines = asciiLines, .repeatCap = kRepeatCap, .pinClasses = pins},
      {.asciiLines = asciiLines, .repeatCap = kRepeatCap, .mostRanges = kMostRanges, .pinClasses = pins},
  };
  std::vector<Form> forms;
  for (const icu_pattern::AutomatonOptions& options : tries) {
    icu_pattern::AutomatonPattern pattern = icu_pattern::translate(tree, options);
    if (pattern.text.empty()) return {};
    // An exact automaton decides the lines itself: it needs no branches to name their starts.
    if (pattern.exact) pattern.branches.clear();
    if (forms.empty() || forms.back().text != pattern.text) {
      forms.push_back({std::move(pattern.text), pattern.exact, std::move(pattern.branches), pattern.branchesExact});
    }
  }
  return forms;
}

using Built = GrepPrefilter::Built;

// The automaton of the first form the engine builds, or of the last in the engine's own prefilter mode
// (which widens what it cannot build).
Built automaton(const std::vector<Form>& forms) {
  for (const Form& form : forms) {
    if (hs_database* db = compiled(form, kFlags)) {
      Built made{db, form.branches.empty() ? form.exact : form.branchesExact, {}};
      for (const icu_pattern::PinnedBranch& branch : form.branches) {
        std::bitset<128> firsts;
        for (const char32_t c : branch.firsts) firsts.set(c & 0x7F);
        made.branchStarts.push_back(firsts);
      }
      return made;
    }
  }
  if (forms.empty()) return {};
  Form last{forms.back().text, false, {}, false};  // in one expression, which the engine's own widening takes whole
  return Built{compiled(last, kFlags | HS_FLAG_PREFILTER), false, {}};
}

struct Call {
  GrepPrefilter::Hit hit;
  void* context;
  const char* base;
  const char* data;
};

int onMatch(unsigned int, unsigned long long, unsigned long long to, unsigned int, void* context) {
  auto* call = static_cast<Call*>(context);
  const std::size_t end = static_cast<std::size_t>(call->data - call->base) + static_cast<std::size_t>(to);
  return call->hit(call->context, end) ? 1 : 0;
}

int onAnyMatch(unsigned int, unsigned long long, unsigned long long, unsigned int, void* context) {
  *static_cast<bool*>(context) = true;
  return 1;
}

struct Starts {
  const std::vector<std::bitset<128>>* ofBranch;
  std::bitset<128> found;
};

int onBranchMatch(unsigned int id, unsigned long long, unsigned long long, unsigned int, void* context) {
  auto* starts = static_cast<Starts*>(context);
  if (id < starts->ofBranch->size()) starts->found |= (*starts->ofBranch)[id];
  return 0;
}

}  // namespace

// An automaton as its building thread leaves it; freed by whichever of the thread and the prefilter lets
// go of it last.
struct GrepPrefilter::Build {
  std::mutex lock;
  std::condition_variable built;
  std::atomic<bool> done{false};  // set under `lock`, once `result` is
  Built result;
  ~Build() { hs_free_database(result.db); }

  bool ready() const { return done.load(std::memory_order_acquire); }
  const Built& wait() {
    if (ready()) return result;
    std::unique_lock guard(lock);
    built.wait(guard, [&] { return done.load(std::memory_order_relaxed); });
    return result;
  }
  // The engine cannot be stopped while it builds, and the build owns nothing of the caller's: the thread
  // runs on its own, so that a search done before it needs no wait. It only runs the engine on texts
  // translated here (the translation reads tables that the program's exit takes down).
  static std::shared_ptr<Build> start(std::vector<Form> forms) {
    auto build = std::make_shared<Build>();
    std::thread([build, forms = std::move(forms)] {
      Built made = automaton(forms);
      std::lock_guard guard(build->lock);
      build->result = std::move(made);
      build->done.store(true, std::memory_order_release);
      build->built.notify_all();
    }).detach();
    return build;
  }
};

std::shared_ptr<const GrepPrefilter> GrepPrefilter::build(std::string_view pattern, bool caseInsensitive,
                                                          bool builtFirst) {
  if (hs_valid_platform() != HS_SUCCESS) return nullptr;
  const std::optional<icu_pattern::Node> tree = icu_pattern::parse(pattern, caseInsensitive);
  if (!tree) return nullptr;
  std::shared_ptr<GrepPrefilter> prefilter(new GrepPrefilter());
  const icu_pattern::AutomatonPattern wide = icu_pattern::translate(*tree);
  prefilter->wholeLines_ = wide.cutsBacktracking;
  if (wide.matchesNothing) {
    prefilter->nothing_ = true;
    prefilter->wide_ = std::make_shared<Build>();
    prefilter->wide_->done.store(true);
    return prefilter;
  }
  if (wide.text.empty()) return nullptr;  // every line would pass
  prefilter->asciiNothing_ = icu_pattern::translate(*tree, {.asciiLines = true, .pinReferences = false}).matchesNothing;
  if (!prefilter->asciiNothing_) {
    // A back reference's group is pinned to a few classes of characters at once, and to each character
    // on the thread.
    const std::vector<Form> ascii = formsOf(*tree, true, kQuickPins);
    prefilter->ascii_ = automaton(ascii);
    // Pinned to each character where the quick automaton pinned some classes.
    std::vector<Form> pinned = formsOf(*tree, true, 0);
    if (!pinned.empty() && !ascii.empty() && pinned.front().text != ascii.front().text) {
      prefilter->pinned_ = Build::start(std::move(pinned));
    }
  }
  prefilter->wide_ = Build::start(formsOf(*tree, false));
  if (builtFirst) {
    prefilter->wide_->wait();
    if (prefilter->pinned_) prefilter->pinned_->wait();
  }
  return prefilter;
}

GrepPrefilter::~GrepPrefilter() { hs_free_database(ascii_.db); }

bool GrepPrefilter::wideBuilt() const { return wide_->ready(); }

const GrepPrefilter::Built& GrepPrefilter::wide() const { return wide_->wait(); }

const GrepPrefilter::Built* GrepPrefilter::pinned() const {
  if (!pinned_ || !pinned_->ready() || !pinned_->result.db) return nullptr;
  return &pinned_->result;
}

bool GrepPrefilter::pinnedReady() const { return pinned() != nullptr; }
bool GrepPrefilter::pinnedExact() const { return pinned() && pinned()->exact; }
bool GrepPrefilter::pinnedTellsStarts() const { return pinned() && !pinned()->branchStarts.empty(); }

GrepPrefilter::Scanner::Scanner(std::shared_ptr<const GrepPrefilter> prefilter) : prefilter_(std::move(prefilter)) {
  if (prefilter_->ascii_.db) hs_alloc_scratch(prefilter_->ascii_.db, &ascii_);
}

GrepPrefilter::Scanner::~Scanner() {
  for (hs_scratch* scratch : {wide_, ascii_, pinned_, asciiLine_, pinnedLine_}) hs_free_scratch(scratch);
}

GrepPrefilter::Scanner::Scanner(Scanner&& other) noexcept
    : prefilter_(std::move(other.prefilter_)),
      wide_(std::exchange(other.wide_, nullptr)),
      ascii_(std::exchange(other.ascii_, nullptr)),
      pinned_(std::exchange(other.pinned_, nullptr)),
      asciiLine_(std::exchange(other.asciiLine_, nullptr)),
      pinnedLine_(std::exchange(other.pinnedLine_, nullptr)) {}

GrepPrefilter::Scanner& GrepPrefilter::Scanner::operator=(Scanner&& other) noexcept {
  if (this != &other) {
    for (hs_scratch* scratch : {wide_, ascii_, pinned_, asciiLine_, pinnedLine_}) hs_free_scratch(scratch);
    prefilter_ = std::move(other.prefilter_);
    wide_ = std::exchange(other.wide_, nullptr);
    ascii_ = std::exchange(other.ascii_, nullptr);
    pinned_ = std::exchange(other.pinned_, nullptr);
    asciiLine_ = std::exchange(other.asciiLine_, nullptr);
    pinnedLine_ = std::exchange(other.pinnedLine_, nullptr);
  }
  return *this;
}

bool GrepPrefilter::Scanner::scan(std::string_view text, std::size_t from, Automaton automaton, Hit hit,
                                  void* context) {
  hs_database* db = nullptr;
  hs_scratch** scratch = &ascii_;
  if (automaton == Automaton::wide) {
    db = prefilter_->wide().db;
    scratch = &wide_;
  } else if (automaton == Automaton::pinned) {
    const Built* pinned = prefilter_->pinned();
    db = pinned ? pinned->db : nullptr;
    scratch = &pinned_;
  } else {
    db = prefilter_->ascii_.db;
  }
  if (db && !*scratch) hs_alloc_scratch(db, scratch);
  if (!db || !*scratch || from > text.size()) return false;
  Call call{hit, context, text.data(), text.data() + from};
  const hs_error_t status =
      hs_scan(db, call.data, static_cast<unsigned>(text.size() - from), 0, *scratch, onMatch, &call);
  return status == HS_SUCCESS || status == HS_SCAN_TERMINATED;
}

std::bitset<128> GrepPrefilter::Scanner::startsIn(std::string_view line, Automaton automaton) {
  std::bitset<128> all;
  all.set();
  const Built* built = automaton == Automaton::pinned ? prefilter_->pinned()
                       : automaton == Automaton::ascii ? &prefilter_->ascii_
                                                       : nullptr;
  if (!built || built->branchStarts.empty()) return all;
  // Called while a scan of the file holds the automaton's scratch: a scratch of its own.
  hs_scratch*& scratch = automaton == Automaton::pinned ? pinnedLine_ : asciiLine_;
  if (!scratch) hs_alloc_scratch(built->db, &scratch);
  Starts starts{&built->branchStarts, {}};
  if (!scratch || hs_scan(built->db, line.data(), static_cast<unsigned>(line.size()), 0, scratch, onBranchMatch,
                          &starts) != HS_SUCCESS) {
    return all;
  }
  return starts.found;
}

bool GrepPrefilter::Scanner::asciiLineMatches(std::string_view line) {
  bool matched = false;
  if (!prefilter_->ascii_.db || !ascii_) return false;
  hs_scan(prefilter_->ascii_.db, line.data(), static_cast<unsigned>(line.size()), 0, ascii_, onAnyMatch, &matched);
  return matched;
}

}  // namespace quv
