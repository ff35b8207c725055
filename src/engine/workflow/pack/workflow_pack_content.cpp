/*
 * Opens a pack record into the tables that lookups are served from. The load step unpacks the
 * archive, sorts its entries by prefix, decodes the three index documents and copies the
 * identifying texts of the record. The built-in record takes the same path, and one result of it,
 * content or failure, is kept for the whole process. Failures travel back as values, so a caller
 * gets a complete content or none.
 */
#include "engine/workflow/pack/workflow_pack_content.h"

#include <mutex>

#include "engine/base/system_log.h"
#include "engine/workflow/pack/workflow_pack_data.h"

namespace quv::workflow {

namespace {

// Relaxed order is enough: this is a plain tally, and no other data is published through it.
std::atomic<std::size_t> loadCount{0};

constexpr std::string_view kApplied = "a/";
const std::string kCatalog = "i/catalog.json";
const std::string kKnownIssues = "i/known-issues.json";
const std::string kCorrections = "c/corrections.json";

std::unexpected<WorkflowPackLoadFailure> fail(std::string text) {
  return std::unexpected(WorkflowPackLoadFailure{WorkflowError::message(std::move(text))});
}

struct Shared {
  std::optional<WorkflowPackContent> content;
  std::optional<WorkflowPackLoadFailure> error;
};

// The initialiser of a function-local static runs once even when threads race to it, so the load
// and its log line happen once. With both members empty, the build has no pack.
const Shared& sharedState() {
  static const Shared state = [] {
    Shared out;
    auto loaded = WorkflowPackContent::embedded();
    if (loaded) {
      // A successful result may itself hold no content. The assignment then leaves `content` empty
      // and `error` stays unset, which keeps "no pack" apart from "failed to load".
      out.content = std::move(*loaded);
    } else {
      out.error = loaded.error();
      systemLog().info("workflow pack: the built-in pack did not load: " + loaded.error().describe());
    }
    return out;
  }();
  return state;
}

}  // namespace

std::string WorkflowPackLoadFailure::describe() const {
  // std::visit needs the same return type for each alternative, hence the explicit std::string.
  return std::visit([](const auto& e) { return std::string(e.describe()); }, error);
}

std::expected<WorkflowPackContent, WorkflowPackLoadFailure> WorkflowPackContent::load(
    const WorkflowPackEmbedded& record) {
  // Counted before unpacking, so a load that fails is counted too.
  loadCount.fetch_add(1, std::memory_order_relaxed);
  auto unpacked = record.unpack();
  if (!unpacked) return std::unexpected(WorkflowPackLoadFailure{unpacked.error()});
  PackArchive::Entries& entries = *unpacked;

  WorkflowPackContent content;
  // The two-character prefix is cut off, so "a/x/y.md" is stored under "x/y.md". Entries with
  // other prefixes go into neither map; the index files among them are looked up below by their
  // full names.
  for (auto& [name, bytes] : entries) {
    if (name.starts_with(kApplied)) {
      content.applied_.emplace(name.substr(2), bytes);
    } else if (name.starts_with(PackArchive::Prefix::original)) {
      content.originals_.emplace(name.substr(2), bytes);
    }
  }
  const auto manifest = content.originals_.find(std::string(manifestPath));
  if (manifest == content.originals_.end()) return fail("pack: payload lacks the manifest");
  // The text must be moved out before the erase, which destroys the map's string. From here on the
  // manifest is no longer among the originals, and data() serves it from its own member.
  content.manifest_ = std::move(manifest->second);
  content.originals_.erase(manifest);

  const auto catalog = entries.find(kCatalog);
  const auto knownIssues = entries.find(kKnownIssues);
  const auto corrections = entries.find(kCorrections);
  if (catalog == entries.end() || knownIssues == entries.end() || corrections == entries.end()) {
    return fail("pack: payload lacks the catalog, known issues or the correction file");
  }
  if (content.applied_.empty()) return fail("pack: payload lacks the corrected files");

  // The decoders' own words are dropped: the index is the pack's, not the reader's, to mend.
  auto readEntries = WorkflowRecords::catalog(catalog->second);
  if (!readEntries) return fail("pack: index is unreadable");
  auto readKnown = WorkflowRecords::knownIssues(knownIssues->second);
  if (!readKnown) return fail("pack: index is unreadable");
  auto readCorrections = WorkflowRecords::corrections(corrections->second);
  if (!readCorrections) return fail("pack: index is unreadable");
  content.entries_ = std::move(*readEntries);
  content.knownIssues_ = std::move(*readKnown);
  content.corrections_ = std::move(*readCorrections);

  content.version_ = record.version;
  content.pin_ = record.pin;
  content.correctionsDigest_ = record.correctionsDigest;
  content.packDigest_ = record.packDigest;
  return content;
}

std::expected<std::optional<WorkflowPackContent>, WorkflowPackLoadFailure> WorkflowPackContent::embedded() {
  const auto& record = WorkflowPackData::embedded();
  // No record is a success with an empty optional, and load() is not called, so the load count
  // stays as it was.
  if (!record) return std::optional<WorkflowPackContent>();
  auto loaded = load(*record);
  if (!loaded) return std::unexpected(loaded.error());
  return std::optional<WorkflowPackContent>(std::move(*loaded));
}

const WorkflowPackContent* WorkflowPackContent::shared() {
  const auto& content = sharedState().content;
  return content ? &*content : nullptr;
}

const std::optional<WorkflowPackLoadFailure>& WorkflowPackContent::sharedError() { return sharedState().error; }

std::size_t WorkflowPackContent::loads() { return loadCount.load(std::memory_order_relaxed); }

// The pointer refers to a string inside this content, so it must not outlive it. An unknown path
// gives nullptr.
const std::string* WorkflowPackContent::data(std::string_view path, bool original) const {
  if (original && path == manifestPath) return &manifest_;
  const Files& files = original ? originals_ : applied_;
  const auto found = files.find(std::string(path));
  return found == files.end() ? nullptr : &found->second;
}

}  // namespace quv::workflow
