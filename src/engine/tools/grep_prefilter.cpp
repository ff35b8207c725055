#include "engine/tools/grep_prefilter.h"

#include <hs/hs.h>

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
      ids.push_back(static_cast<unsigned>(branch.first));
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

std::vector<Form> formsOf(const icu_pattern::Node& tree, bool asciiLines) {
  const icu_pattern::AutomatonOptions tries[] = {
      {.asciiLines = asciiLines},
      {.asciiLines = asciiLines, .repeatCap = kRepeatCap},
      {.asciiLines = asciiLines, .repeatCap = kRepeatCap, .mostRanges = kMostRanges},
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

// The automaton of the first form the engine builds, or of the last in the engine's own prefilter mode
// (which widens what it cannot build); `exact` tells whether it still is.
hs_database* automaton(const std::vector<Form>& forms, bool& exact, bool& starts) {
  starts = false;
  for (const Form& form : forms) {
    if (hs_database* db = compiled(form, kFlags)) {
      starts = !form.branches.empty();
      exact = starts ? form.branchesExact : form.exact;
      return db;
    }
  }
  exact = false;
  if (forms.empty()) return nullptr;
  Form last{forms.back().text, false, {}, false};  // in one expression, which the engine's own widening takes whole
  return compiled(last, kFlags | HS_FLAG_PREFILTER);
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

int onBranchMatch(unsigned int id, unsigned long long, unsigned long long, unsigned int, void* context) {
  static_cast<std::bitset<128>*>(context)->set(id & 0x7F);
  return 0;
}

}  // namespace

// The automaton of all lines as its building thread leaves it; freed by whichever of the thread and the
// prefilter lets go of it last.
struct GrepPrefilter::WideBuild {
  std::mutex lock;
  std::condition_variable built;
  std::atomic<bool> done{false};  // set under `lock`, once `wide` is
  Wide wide;
  ~WideBuild() { hs_free_database(wide.db); }
};

std::shared_ptr<const GrepPrefilter> GrepPrefilter::build(std::string_view pattern, bool caseInsensitive) {
  if (hs_valid_platform() != HS_SUCCESS) return nullptr;
  const std::optional<icu_pattern::Node> tree = icu_pattern::parse(pattern, caseInsensitive);
  if (!tree) return nullptr;
  std::shared_ptr<GrepPrefilter> prefilter(new GrepPrefilter());
  prefilter->wide_ = std::make_shared<WideBuild>();
  const icu_pattern::AutomatonPattern wide = icu_pattern::translate(*tree);
  prefilter->wholeLines_ = wide.cutsBacktracking;
  if (wide.matchesNothing) {
    prefilter->nothing_ = true;
    prefilter->wide_->done.store(true);
    return prefilter;
  }
  if (wide.text.empty()) return nullptr;  // every line would pass
  prefilter->asciiNothing_ = icu_pattern::translate(*tree, {.asciiLines = true}).matchesNothing;
  if (!prefilter->asciiNothing_) {
    prefilter->ascii_ = automaton(formsOf(*tree, true), prefilter->asciiExact_, prefilter->asciiStarts_);
  }
  // The engine cannot be stopped while it builds, and the build owns nothing of the caller's: the
  // thread runs on its own, so that a search done before it needs no wait. It only runs the engine on
  // texts translated here.
  std::thread([build = prefilter->wide_, forms = formsOf(*tree, false)] {
    Wide built;
    bool starts = false;  // only the translation for ASCII lines has branches
    built.db = automaton(forms, built.exact, starts);
    std::lock_guard guard(build->lock);
    build->wide = built;
    build->done.store(true, std::memory_order_release);
    build->built.notify_all();
  }).detach();
  return prefilter;
}

GrepPrefilter::~GrepPrefilter() { hs_free_database(ascii_); }

bool GrepPrefilter::wideBuilt() const { return wide_->done.load(std::memory_order_acquire); }

const GrepPrefilter::Wide& GrepPrefilter::wide() const {
  WideBuild& build = *wide_;
  if (build.done.load(std::memory_order_acquire)) return build.wide;
  std::unique_lock guard(build.lock);
  build.built.wait(guard, [&] { return build.done.load(std::memory_order_relaxed); });
  return build.wide;
}

GrepPrefilter::Scanner::Scanner(std::shared_ptr<const GrepPrefilter> prefilter) : prefilter_(std::move(prefilter)) {
  if (prefilter_->ascii_) hs_alloc_scratch(prefilter_->ascii_, &ascii_);
}

GrepPrefilter::Scanner::~Scanner() {
  hs_free_scratch(wide_);
  hs_free_scratch(ascii_);
  hs_free_scratch(asciiLine_);
}

GrepPrefilter::Scanner::Scanner(Scanner&& other) noexcept
    : prefilter_(std::move(other.prefilter_)),
      wide_(std::exchange(other.wide_, nullptr)),
      ascii_(std::exchange(other.ascii_, nullptr)),
      asciiLine_(std::exchange(other.asciiLine_, nullptr)) {}

GrepPrefilter::Scanner& GrepPrefilter::Scanner::operator=(Scanner&& other) noexcept {
  if (this != &other) {
    hs_free_scratch(wide_);
    hs_free_scratch(ascii_);
    hs_free_scratch(asciiLine_);
    prefilter_ = std::move(other.prefilter_);
    wide_ = std::exchange(other.wide_, nullptr);
    ascii_ = std::exchange(other.ascii_, nullptr);
    asciiLine_ = std::exchange(other.asciiLine_, nullptr);
  }
  return *this;
}

bool GrepPrefilter::Scanner::scan(std::string_view text, std::size_t from, bool ascii, Hit hit, void* context) {
  hs_database* db = ascii ? prefilter_->ascii_ : prefilter_->wide().db;
  if (!ascii && db && !wide_) hs_alloc_scratch(db, &wide_);
  hs_scratch* scratch = ascii ? ascii_ : wide_;
  if (!db || !scratch || from > text.size()) return false;
  Call call{hit, context, text.data(), text.data() + from};
  const hs_error_t status = hs_scan(db, call.data, static_cast<unsigned>(text.size() - from), 0, scratch, onMatch, &call);
  return status == HS_SUCCESS || status == HS_SCAN_TERMINATED;
}

std::bitset<128> GrepPrefilter::Scanner::asciiStartsIn(std::string_view line) {
  std::bitset<128> starts;
  // Called while a scan of the file holds the ASCII scratch: a scratch of its own.
  if (prefilter_->asciiStarts_ && ascii_ && !asciiLine_) hs_clone_scratch(ascii_, &asciiLine_);
  if (!asciiLine_ || hs_scan(prefilter_->ascii_, line.data(), static_cast<unsigned>(line.size()), 0, asciiLine_,
                             onBranchMatch, &starts) != HS_SUCCESS) {
    return starts.set();
  }
  return starts;
}

bool GrepPrefilter::Scanner::asciiLineMatches(std::string_view line) {
  bool matched = false;
  if (!prefilter_->ascii_ || !ascii_) return false;
  hs_scan(prefilter_->ascii_, line.data(), static_cast<unsigned>(line.size()), 0, ascii_, onAnyMatch, &matched);
  return matched;
}

}  // namespace quv
