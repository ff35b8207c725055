#include "engine/tools/grep_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/base/growing_text.h"
#include "engine/base/ordered_pool.h"
#include "engine/base/regex.h"
#include "engine/base/text.h"
#include "engine/tools/folder_walk.h"
#include "engine/tools/grep_prefilter.h"
#include "engine/tools/grep_searcher.h"
#include "engine/tools/regular_file.h"
#include "engine/tools/search_messages.h"
#include "engine/tools/tool_fields.h"

namespace quv {

namespace {

using search_messages::printable;

using Mode = GrepSearcher::Mode;

using tool_fields::property;

const std::string* nonEmptyString(const JSONValue& input, std::string_view key) {
  const JSONValue* member = input.find(key);
  const std::string* text = member ? member->asString() : nullptr;
  return text && !text->empty() ? text : nullptr;
}

std::optional<bool> flag(const JSONValue& input, std::string_view key) {
  const JSONValue* member = input.find(key);
  const bool* value = member ? member->asBool() : nullptr;
  return value ? std::optional<bool>(*value) : std::nullopt;
}

// One file for the pool: where to read it and how its entry is labelled.
struct FileJob {
  std::string path;
  std::string label;
  bool listedRegular = false;
};

// A file's entry (nothing when it matched nowhere, was skipped or ran out of time), or the text that ends
// the search.
struct FileEntry {
  std::optional<std::string> text;
  std::optional<std::string> timedOut;  // the label of a file whose search ran out of time
};
using FileResult = std::expected<FileEntry, std::string>;

// The pool takes files a batch at a time: handing over one file costs the walk and a searcher about as
// much as searching a small one. A batch's results end at its first failure, after which none is taken.
using Batch = std::vector<FileJob>;
using BatchResults = std::vector<FileResult>;
constexpr std::size_t kBatchFiles = 16;

// How many batches may wait, searched or not, for the ones before them to be taken: enough that a
// searcher held up, by a large file or by the system running something else on its processor, does not
// soon leave the others without work. The entries waiting are bounded by their size too.
constexpr std::size_t kPoolWindow = 256;
constexpr std::size_t kMostWaitingBytes = std::size_t{64} << 20;

std::size_t entryBytes(const BatchResults& results) {
  std::size_t bytes = 0;
  for (const FileResult& result : results) bytes += result && result->text ? result->text->size() : 0;
  return bytes;
}

}  // namespace

ToolSpec GrepTool::spec() const {
  return ToolSpec{
      "Grep",
      "Search file contents with a regular expression (ICU syntax). Skips hidden folders, binary files and files "
      "over 1 MiB. output_mode: content (default, matching lines with numbers under each file), "
      "files_with_matches, or count.",
      JSONObject{
          {"type", "object"},
          {"properties",
           JSONObject{
               {"pattern", property("string", "Regular expression to search for")},
               {"path", property("string", "File or folder to search (default: the working folder)")},
               {"glob", property("string", "Only files whose path matches this pattern, e.g. *.vorn")},
               {"i", property("boolean", "Case-insensitive")},
               {"output_mode",
                JSONObject{{"type", "string"}, {"enum", JSONArray{"content", "files_with_matches", "count"}}}},
               {"n", property("boolean", "Line numbers in content mode (default true)")},
               {"head_limit", property("integer", "Most output entries (default 250, 0 = no limit)")},
           }},
          {"required", JSONArray{"pattern"}}}};
}

unsigned GrepTool::defaultWorkers() {
  // Counted once: the count reads a system file, and each run's set-up makes a Grep tool.
  static const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  return workers;
}

bool GrepTool::readText(const std::string& path, std::string& text, bool listedRegular) {
  // Regular files only: a FIFO or a device in the tree must neither block the search nor be opened
  // (opening some devices acts on them). The test is repeated on the open file, which may have been
  // swapped in between. A file the listing saw as regular needs no look before: only a link could lead
  // from its name to a device, and it is opened without following one.
  struct stat st {};
  if (!listedRegular) {
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (static_cast<std::uint64_t>(st.st_size) > maxFileBytes) return false;
  }
  files::UniqueFd file(
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (listedRegular ? O_NOFOLLOW : 0)));
  if (!file) return false;
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxFileBytes) return false;

  if (!regular_file::readUpTo(file.get(), static_cast<std::size_t>(st.st_size), text)) return false;
  if (std::memchr(text.data(), 0, std::min(text.size(), binaryProbeBytes))) return false;
  if (!text::isValidUTF8(text)) text = text::repairUTF8(text);
  return true;
}

std::optional<std::vector<std::string>> GrepTool::lines(const std::string& path) {
  std::string text;
  if (!readText(path, text)) return std::nullopt;
  std::vector<std::string> out;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view body(text.data() + start, end - start);
    if (end < text.size() && !body.empty() && body.back() == '\r') body.remove_suffix(1);
    out.emplace_back(body);
    start = end + 1;
  }
  return out;
}

ToolOutput GrepTool::run(const JSONValue& input, const ToolContext& context, std::stop_token stop) {
  const std::string* pattern = nonEmptyString(input, "pattern");
  if (!pattern) return ToolOutput::error(std::string(search_messages::patternRequired));
  const bool caseInsensitive = flag(input, "i").value_or(false);

  const RegexOptions options{.caseInsensitive = caseInsensitive};
  auto regex = Regex::compile(*pattern, options);
  if (!regex) return ToolOutput::error(search_messages::badPattern(*pattern));
  // Compiled once for the call; each searcher has scratch space of its own.
  const std::shared_ptr<const GrepPrefilter> prefilter = GrepPrefilter::build(*pattern, caseInsensitive, automataFirst_);

  Mode mode = Mode::content;
  if (const JSONValue* member = input.find("output_mode"); member && member->isString()) {
    const std::string& name = *member->asString();
    if (name == "files_with_matches") {
      mode = Mode::filesWithMatches;
    } else if (name == "count") {
      mode = Mode::count;
    } else if (name != "content") {
      return ToolOutput::error(search_messages::unknownMode(name));
    }
  }
  const bool numbers = flag(input, "n").value_or(true);
  std::int64_t headLimit = defaultHeadLimit;
  if (const JSONValue* member = input.find("head_limit")) headLimit = member->intValue().value_or(defaultHeadLimit);

  std::function<bool(std::string_view)> filter;
  if (const std::string* glob = nonEmptyString(input, "glob")) {
    std::string_view text = *glob;
    if (text.starts_with("./")) text.remove_prefix(2);
    filter = file_walk::nameMatcher(text);
  }

  const std::string* pathText = nonEmptyString(input, "path");
  const std::string root = context.resolve(pathText ? std::string_view(*pathText) : std::string_view()).string();
  if (file_walk::denied(context, root)) return ToolOutput::error(search_messages::readDenied(printable(root)));
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0) return ToolOutput::error(search_messages::notFound(printable(root)));

  // Files are searched on the pool's threads and their results taken back in the order of the walk, so
  // the answer is the one a search of one file after another gives.
  using Pool = OrderedPool<Batch, BatchResults>;
  std::atomic<std::size_t> waitingBytes{0};  // of the entries searched and not yet taken
  Pool pool(workers_ > 1 ? workers_ : 0, [&, regex = *regex](std::stop_token poolStop) -> Pool::Work {
    return [searcher = GrepSearcher(regex, prefilter, mode, numbers, patternTimeLimit_, poolStop), poolStop,
            &waitingBytes, text = std::string()](Batch& batch) mutable -> BatchResults {
      BatchResults results;
      results.reserve(batch.size());
      for (const FileJob& job : batch) {
        if (poolStop.stop_requested()) break;
        if (!readText(job.path, text, job.listedRegular)) {
          results.emplace_back(FileEntry{});
          continue;
        }
        auto found = searcher.entry(text, job.label);
        if (!found) {
          results.push_back(std::unexpected(std::move(found.error())));
          break;
        }
        FileEntry entry{std::move(found->text), std::nullopt};
        if (found->timedOut) entry.timedOut = job.label;
        results.push_back(std::move(entry));
      }
      waitingBytes.fetch_add(entryBytes(results), std::memory_order_relaxed);
      return results;
    };
  });
  std::stop_callback stopPool(stop, [&] { pool.stop(); });
  // With one worker there is no pool: each file is searched before the walk goes on, its entry written
  // straight into the answer.
  std::optional<GrepSearcher> here;
  std::string hereText;
  if (workers_ <= 1) here.emplace(*regex, prefilter, mode, numbers, patternTimeLimit_, stop);

  // Entries are joined as they come in, each let go at once, so the answer is never held twice.
  const std::string_view separator = mode == Mode::content ? "\n\n" : "\n";
  std::string out;
  std::size_t entries = 0;
  std::vector<std::string> timedOut;  // the files whose search ran out of time, in walk order
  std::optional<std::string> failure;
  bool truncated = false;
  bool ended = false;
  // Whether a further file is reached past the head limit, which ends the answer, truncated.
  auto pastLimit = [&] {
    if (headLimit <= 0 || entries < static_cast<std::size_t>(headLimit)) return false;
    truncated = true;
    ended = true;
    return true;
  };
  // Searches one file here; false once the answer is complete.
  auto searchHere = [&](const std::string& path, std::string_view label, bool listedRegular) {
    if (pastLimit()) return false;
    if (!readText(path, hereText, listedRegular)) return true;
    auto found = here->appendEntry(out, entries > 0 ? separator : std::string_view(), hereText, label);
    if (!found) {
      failure = std::move(found.error());
      ended = true;
      return false;
    }
    if (*found == GrepSearcher::Found::entry) ++entries;
    if (*found == GrepSearcher::Found::timedOut) timedOut.emplace_back(label);
    return true;
  };
  // Takes in one batch's results from the pool, in walk order; false once the answer is complete.
  auto takeIn = [&](BatchResults results) {
    waitingBytes.fetch_sub(entryBytes(results), std::memory_order_relaxed);
    for (FileResult& result : results) {
      if (pastLimit()) return false;
      if (!result) {
        failure = std::move(result.error());
        ended = true;
        return false;
      }
      if (result->timedOut) timedOut.push_back(std::move(*result->timedOut));
      if (result->text && entries++ == 0) {
        out = std::move(*result->text);
      } else if (result->text) {
        const std::string& entry = *result->text;
        growing_text::reserveFor(out, out.size() + separator.size() + entry.size());
        out += separator;
        out += entry;
      }
    }
    return true;
  };
  // Hands the files gathered so far to the pool, first taking in what is done; false once the answer
  // is complete.
  Batch batch;
  auto handOver = [&] {
    while (auto done = pool.tryTake()) {
      if (!takeIn(std::move(*done))) return false;
    }
    auto mustWait = [&] {
      const std::size_t pending = pool.pending();
      return pending >= kPoolWindow ||
             (pending > 0 && waitingBytes.load(std::memory_order_relaxed) > kMostWaitingBytes);
    };
    while (mustWait()) {
      auto done = pool.take();
      if (!done || !takeIn(std::move(*done))) return false;
    }
    pool.push(std::move(batch));
    batch = Batch();
    batch.reserve(kBatchFiles);
    return true;
  };

  if (S_ISDIR(st.st_mode)) {
    // Folders are listed ahead too: on a large tree the walk is as much work as some of the searchers.
    const unsigned listingThreads = workers_ > 1 ? (workers_ + 1) / 2 : 0;
    file_walk::files(
        root, context, stop,
        [&](const std::string& path, std::string_view relative, bool regular) {
          if (stop.stop_requested()) return false;
          if (filter && !filter(relative)) return true;
          if (here) return searchHere(path, relative, regular);
          batch.push_back(FileJob{path, std::string(relative), regular});
          return batch.size() < kBatchFiles || handOver();
        },
        listingThreads);
  } else if (here) {
    searchHere(root, root, false);
  } else {
    batch.push_back(FileJob{root, root});
  }
  if (!here && !ended && !batch.empty() && !stop.stop_requested()) handOver();
  while (!here && !ended) {
    auto done = pool.take();
    if (!done) break;
    takeIn(std::move(*done));
  }
  pool.stop();

  if (stop.stop_requested()) return ToolOutput::error(std::string(search_messages::cancelled));
  if (failure) return ToolOutput::error(std::move(*failure));
  // The files whose time ran out are named after the entries found in the others.
  if (!timedOut.empty()) out += (entries > 0 ? "\n" : "") + search_messages::timedOutNote(timedOut);
  if (entries == 0 && timedOut.empty()) return ToolOutput{std::string(search_messages::noMatches), false, {}};
  if (truncated) out += "\n[truncated at " + std::to_string(headLimit) + " entries]";
  return ToolOutput{std::move(out), false, {}};
}

}  // namespace quv
