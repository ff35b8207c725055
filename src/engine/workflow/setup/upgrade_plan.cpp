/*
 * Decides what an upgrade would do to each pack file without changing anything on disk. The
 * installed record is read and its pack compared with the app's; then each file is classified by
 * three texts: the repository's copy, the digest recorded at install, and the new content. The
 * outcomes become plan items and, in step with them, the entries of the next record, whose own
 * item closes the plan. One finding is enough to withhold the whole plan.
 */
#include "engine/workflow/setup/upgrade_plan.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "engine/base/text.h"
#include "engine/workflow/init/init_file_plan.h"
#include "engine/workflow/init/init_files.h"
#include "engine/workflow/init/init_region.h"

namespace quv::workflow::WorkflowSetupUpgrade {
namespace {

using WorkflowInit::Action;
using WorkflowInit::Item;
using WorkflowInit::PlanError;
using Status = WorkflowCheckResult::Status;

const std::string recordPath(WorkflowRecord::path);
constexpr std::string_view regionMalformed = "agents_region_malformed";

// Gives region errors one shared code and adds to the message that the file is left alone.
PlanError untouched(const PlanError& error) {
  return {std::string(regionMalformed), error.message + " — 손대지 않는다"};
}

// The text compared with the pack's content: the whole file, or the region's inner text.
struct Current {
  std::string text;
  bool found = true;
};

// For a region file only the text between the markers is returned, so the user's edits elsewhere
// in that file do not count as a change to pack content.
std::expected<Current, PlanError> currentText(std::string_view name, const WorkflowInit::File& f,
                                              const std::string& bytes) {
  if (!f.region) return Current{bytes, true};
  auto region = WorkflowInit::findRegion(name, bytes);
  if (!region) return std::unexpected(untouched(region.error()));
  return Current{region->inner, region->found};
}

WorkflowCheckResult blocked(std::vector<WorkflowCheckFinding> findings) {
  return {std::string(planCheck), Status::blocked, std::move(findings)};
}

WorkflowCheckResult blockedRecord(std::string_view code, std::string message) {
  return blocked({{std::string(code), recordPath, std::move(message)}});
}

}  // namespace

std::expected<std::string, PlanError> replaceRegion(std::string_view name, std::string_view file,
                                                    std::string_view content) {
  auto region = WorkflowInit::findRegion(name, file);
  if (!region) return std::unexpected(region.error());
  if (!region->found) return std::unexpected(PlanError{std::string(regionMalformed), "구역이 없다"});
  const std::string start = WorkflowInit::regionMarkers(name).start;
  // Offset of the first byte after the start marker's line. It is searched for again here because
  // the splice below needs a position in the raw bytes.
  std::size_t c = std::string_view::npos;
  for (std::size_t at = 0; at < file.size();) {
    const std::size_t lf = file.find('\n', at);
    const std::size_t next = lf == std::string_view::npos ? file.size() : lf + 1;
    std::string line = text::repairUTF8(file.substr(at, next - at));
    // Line breaks are stripped from the line before comparing, so a marker line ending in CRLF
    // matches too.
    const std::size_t first = line.find_first_not_of("\r\n");
    const std::size_t last = line.find_last_not_of("\r\n");
    line = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    if (line == start) {
      c = next;
      break;
    }
    at = next;
  }
  if (c == std::string_view::npos) return std::unexpected(PlanError{std::string(regionMalformed), "구역이 없다"});
  std::string out(file.substr(0, c));
  out += content;
  // Without this the end marker would be glued to the last content line. Empty content gets no
  // line feed, so no blank line appears.
  if (!content.empty() && content.back() != '\n') out += '\n';
  // Skips the old inner text by its byte length. With start marker "S", end marker "E" and file
  // "a\nS\nold\nE\n", c is 4 and the inner text "old\n" is 4 bytes, so the tail starts at 8 and
  // content "new" gives "a\nS\nnew\nE\n".
  out += file.substr(std::min(file.size(), c + region->inner.size()));
  return out;
}

// An update needs proof that the user left the file alone: its current text must hash to the
// recorded digest. A skip keeps the recorded digest where there is one, not the new one. So if a
// file recorded as D1 was edited and is later restored to D1's text, the next upgrade can update
// it again.
std::expected<std::pair<Item, WorkflowRecord::File>, PlanError> planFile(const std::filesystem::path& dir,
                                                                         const WorkflowRecord& rec,
                                                                         const WorkflowInit::File& f,
                                                                         const WorkflowRecord::Pack& pack) {
  auto read = WorkflowInit::readFile(dir, f.path);
  if (!read) return std::unexpected(read.error());
  const auto entry = rec.files.find(f.path);
  const WorkflowRecord::File* recorded = entry == rec.files.end() ? nullptr : &entry->second;
  const std::string newDigest = WorkflowInit::digest(f.content);

  Item item;
  item.path = f.path;
  item.region = f.region;
  item.mode = read->mode;
  item.whole = read->bytes;
  // Copies item into the returned pair, so before, after, want and mode must be set before this is
  // called.
  auto result = [&](Action action, std::string note, std::string digest, bool skipped) {
    item.action = action;
    item.note = std::move(note);
    return std::pair{item, WorkflowRecord::File{std::move(digest), f.region, skipped}};
  };

  if (!read->bytes) {
    if (!recorded) {
      // A region file is created with its markers around the content, yet the digest covers the
      // content alone, matching what currentText() returns later.
      item.after = f.region ? WorkflowInit::regionBlock(pack.name, f.content) : f.content;
      item.mode = 0644;
      return result(Action::create, "새 판에 생긴 파일", newDigest, false);
    }
    item.want = f.content;
    return result(Action::skip, "지운 파일 — 다시 만들지 않는다", recorded->digest, true);
  }
  auto current = currentText(pack.name, f, *read->bytes);
  if (!current) return std::unexpected(current.error());
  // The file exists but its region does not. This is a skip even when the path was not recorded,
  // unlike a missing file, which is created in that case.
  if (!current->found) {
    item.want = f.content;
    return result(Action::skip, "구역이 없다(지운 것으로 본다) — 다시 넣지 않는다",
                  recorded ? recorded->digest : newDigest, true);
  }
  // Tested before the digest, so a file already brought to the new text by hand counts as same and
  // gets the new digest instead of being taken for an edited one.
  if (current->text == f.content) return result(Action::same, "", newDigest, false);
  item.before = current->text;
  // An unrecorded file with different text did not come from the recorded install, so it is
  // treated like an edited one.
  if (!recorded || WorkflowInit::digest(current->text) != recorded->digest) {
    item.want = f.content;
    return result(Action::skip, "고친 파일 — 덮어쓰지 않는다", recorded ? recorded->digest : newDigest, true);
  }
  if (!f.region) {
    item.after = f.content;
    return result(Action::update, "손대지 않은 파일 — 새 판으로", newDigest, false);
  }
  auto replaced = replaceRegion(pack.name, *read->bytes, f.content);
  if (!replaced) return std::unexpected(untouched(replaced.error()));
  item.after = std::move(*replaced);
  return result(Action::update, "구역 내용을 새 판으로(구역 밖은 그대로)", newDigest, false);
}

Planned prepare(const std::filesystem::path& dir, const std::vector<WorkflowInit::File>& files,
                const WorkflowRecord::Pack& pack, const std::optional<JObject>& initialization) {
  auto read = WorkflowInit::readFile(dir, recordPath);
  if (!read) return {std::nullopt, blockedRecord("workflow_record_unreadable", read.error().code + ": " + read.error().message)};
  if (!read->bytes) {
    return {std::nullopt, blockedRecord("workflow_not_initialized", "init한 저장소가 아니다 — init을 먼저 한다")};
  }
  auto parsed = WorkflowRecord::parse(*read->bytes);
  if (!parsed) return {std::nullopt, blockedRecord("workflow_record_unreadable", parsed.error().description())};
  const WorkflowRecord& rec = *parsed;
  if (rec.pack.name != pack.name) {
    return {std::nullopt, blockedRecord("pack_other", "이 저장소의 팩은 " + rec.pack.name + ", 지금 앱은 " + pack.name +
                                                          "다 — 다른 팩으로는 옮기지 않는다")};
  }
  const std::optional<int> order = compareVersions(rec.pack.version, pack.version);
  // No order exists across releases: "1.2.0+quv.3" to "1.2.0+quv.4" gives -1 and goes on, while
  // "1.2.0+quv.3" to "1.3.0+quv.1" gives none and stops here, as does a version that does not
  // parse.
  if (!order) {
    return {std::nullopt, blockedRecord("release_other", rec.pack.version + " → " + pack.version +
                                                             ": 다른 원본 릴리스로 옮기는 upgrade는 아직 없다")};
  }
  if (*order > 0) {
    return {std::nullopt, blockedRecord("downgrade", "이 저장소(" + rec.pack.version + ")가 지금 앱의 팩(" +
                                                         pack.version + ")보다 새 판이다 — 낮추지 않는다. 앱을 올린다")};
  }
  if (*order == 0) {
    if (rec.pack != pack) {
      return {std::nullopt, blockedRecord("pack_digest_differs",
                                          "판 이름은 같은데 팩 digest가 다르다 — 같은 판을 다시 만든 팩이라 판정하지 않는다")};
    }
    Prepared current;
    current.plan.dir = dir;
    current.from = rec.pack.version;
    current.to = pack.version;
    // The plan carries no items and no record here, and a missing initialization block is not
    // filled in either.
    current.current = true;
    return {std::move(current), {std::string(planCheck), Status::passed, {}}};
  }

  Prepared out;
  out.plan.dir = dir;
  out.from = rec.pack.version;
  out.to = pack.version;
  // Starts from the old record to carry over its other fields. The file entries are rebuilt from
  // the pack's list, which is how dropped paths leave the record.
  WorkflowRecord next = rec;
  next.pack = pack;
  next.files.clear();
  // A block already recorded wins; the one passed in only fills a gap.
  if (!next.initialization && initialization) next.initialization = initialization;

  std::vector<WorkflowCheckFinding> findings;
  std::set<std::string> seen;
  for (const WorkflowInit::File& f : files) {
    seen.insert(f.path);
    auto planned = planFile(dir, rec, f, pack);
    if (!planned) {
      findings.push_back({planned.error().code, f.path, planned.error().message});
      // Goes on after a failure so that one run reports the findings of all files.
      continue;
    }
    out.plan.items.push_back(std::move(planned->first));
    next.files[f.path] = std::move(planned->second);
  }
  for (const auto& [path, entry] : rec.files) {
    // Dropped paths are only reported: no item is made for them, so the plan leaves those files in
    // place.
    if (!seen.contains(path)) out.dropped.push_back(path);  // the map's order is the UTF-8 byte order
  }
  if (auto checked = WorkflowInit::checkPath(dir, recordPath); !checked) {
    findings.push_back({checked.error().code, recordPath, checked.error().message});
  } else {
    Item item;
    item.path = recordPath;
    item.action = Action::update;
    item.before = read->bytes;
    item.whole = read->bytes;
    // Must come after the loop above, which fills next.files; marshalled earlier, the record would
    // lack entries.
    item.after = next.marshal();
    item.mode = 0644;
    item.note = "설치 기록을 " + pack.version + " 기준으로 고친다";
    out.plan.items.push_back(std::move(item));
  }
  if (!findings.empty()) return {std::nullopt, blocked(std::move(findings))};
  out.plan.record = std::move(next);
  return {std::move(out), {std::string(planCheck), Status::passed, {}}};
}

}  // namespace quv::workflow::WorkflowSetupUpgrade
