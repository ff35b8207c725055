/*
 * Keeps a short JSON list of reports per folder and renders it as text for a later session. save
 * trims the report, then loads, appends, drops the oldest and rewrites the whole file under that
 * file's mutex; text loads the same list and formats it. stamp and parse are the two directions of
 * the time field, so a change to one must still be readable by the other.
 */
#include "engine/workgroups/workgroup_handover.h"

#include <cctype>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>

#include "engine/base/date_format.h"
#include "engine/base/files.h"
#include "engine/base/isotime.h"
#include "engine/base/text.h"
#include "engine/json/json_members.h"
#include "engine/json/json_value.h"
#include "engine/workgroups/handover_texts.h"
#include "engine/workgroups/workgroup_folder.h"
#include "engine/workgroups/workgroup_json.h"

namespace quv {

namespace {

// One lock per handover file, for the load-append-write of a save.
std::mutex& fileLock(const std::filesystem::path& path) {
  // guard protects only the map. Entries are never erased, so the returned reference stays valid
  // after guard is released, and two folders can be saved at the same time.
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard hold(guard);
  auto& lock = locks[path.string()];
  if (!lock) lock = std::make_unique<std::mutex>();
  return *lock;
}

std::optional<std::vector<WorkgroupHandover::Entry>> decode(std::string_view text) {
  auto value = JSONValue::parse(text);
  if (!value || !value->isArray()) return std::nullopt;
  std::vector<WorkgroupHandover::Entry> entries;
  for (const JSONValue& element : *value->asArray()) {
    const std::string* session = json_members::string(element, "session");
    const std::string* at = json_members::string(element, "at");
    const std::string* report = json_members::string(element, "report");
    // Decoding is all or nothing: one element with a missing field or an unreadable time rejects
    // the whole list, which load then reports as empty.
    if (!session || !at || !report) return std::nullopt;
    auto time = WorkgroupHandover::parse(*at);
    if (!time) return std::nullopt;
    entries.push_back({*session, *time, *report});
  }
  return entries;
}

std::string encode(const std::vector<WorkgroupHandover::Entry>& entries) {
  JSONArray list;
  for (const auto& entry : entries) {
    list.emplace_back(JSONObject{{"session", entry.session},
                                 {"at", WorkgroupHandover::stamp(entry.at)},
                                 {"report", entry.report}});
  }
  return workgroup_json::encode(JSONValue(std::move(list)));
}

}  // namespace

std::filesystem::path WorkgroupHandover::path(std::string_view folder) const {
  return home_ / ".quv/workgroup" / ("loop-" + workgroup_folder::key(folder) + ".handover.json");
}

// Takes no lock of its own: save calls it while holding the file's mutex, which is not recursive,
// so locking here would deadlock. Other readers rely on the atomic rewrite.
std::vector<WorkgroupHandover::Entry> WorkgroupHandover::load(std::string_view folder) const {
  auto text = files::readRegularFile(path(folder));
  if (!text) return {};
  return decode(*text).value_or(std::vector<Entry>{});
}

std::string WorkgroupHandover::trimmed(std::string_view report) {
  std::string out(text::trim(report, text::TrimSet::whitespacesAndNewlines));
  if (out.size() <= cap) return out;
  // out[end] is the first byte to be dropped; while it is a UTF-8 continuation byte the cut moves
  // back to the start of that character. A three-byte character at bytes 1498 to 1500 is dropped
  // whole and 1498 bytes remain. The mark is added after the cut, so the stored text may be longer
  // than cap.
  std::size_t end = cap;
  while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) --end;
  out.resize(end);
  out += handover_texts::cutMark;
  return out;
}

void WorkgroupHandover::save(std::string_view report, std::string_view folder, std::string_view session,
                             WallTime now) const {
  std::string kept = trimmed(report);
  if (kept.empty()) return;
  const std::filesystem::path file = path(folder);
  // Must be held before load: two saves reading the same old list would each write it back with
  // only their own report added.
  std::lock_guard hold(fileLock(file));
  std::vector<Entry> entries = load(folder);
  entries.push_back({std::string(session), now, std::move(kept)});
  // With three entries stored, the push makes four and the first, the oldest, goes.
  if (entries.size() > keep) entries.erase(entries.begin(), entries.end() - keep);
  (void)files::ensureFolder(file.parent_path(), 0700);
  (void)files::writeAtomically(file, encode(entries), 0600);
}

std::string WorkgroupHandover::text(std::string_view folder, std::string_view session, bool force,
                                    std::string_view timeZone) const {
  const auto entries = load(folder);
  if (entries.empty()) return {};
  // Only the newest entry is compared; an older report by this session does not suppress the
  // block.
  if (!force && entries.back().session == session) return {};
  std::string out(handover_texts::head);
  for (const Entry& entry : entries) {
    out += "\n";
    out += handover_texts::entryHead;
    out += text::formatDate(entry.at, u"yyyy-MM-dd HH:mm", "en_US_POSIX", timeZone).value_or("");
    out += "\n" + entry.report + "\n";
  }
  return out;
}

std::string WorkgroupHandover::stamp(WallTime at) { return isotime::formatMillis(at); }

// Splits off the fraction, parses the rest as whole seconds and adds the fraction back. A text
// ending in "10:00:00.250Z" gives "10:00:00Z" for isotime and the digits "250", so 0.25 seconds
// are added.
std::optional<WallTime> WorkgroupHandover::parse(std::string_view text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return isotime::parse(text);
  std::size_t end = dot + 1;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  // Digits running to the end of the text mean that no "Z" or offset follows, so the time has no
  // zone and is refused.
  if (end == text.size()) return std::nullopt;
  const std::string rest = std::string(text.substr(0, dot)) + std::string(text.substr(end));
  if (rest.find('.') != std::string::npos) return std::nullopt;
  auto whole = isotime::parse(rest);
  if (!whole) return std::nullopt;
  const std::string digits(text.substr(dot + 1, end - dot - 1));
  // A dot with no digits after it counts as no fraction.
  if (digits.empty()) return whole;
  const std::string decimal = "0." + digits;
  double fraction = 0;
  // from_chars ignores the locale, so the "." is read as the decimal point under any language
  // setting.
  std::from_chars(decimal.data(), decimal.data() + decimal.size(), fraction);
  return *whole + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(fraction));
}

}  // namespace quv
