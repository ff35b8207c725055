/*
 * Keeps the started members of an orchestrator session on disk as JSON lists, and judges from a
 * transcript whether its last run was cut off. Saving goes from Kept::toJSON through write();
 * loading goes from read() through decode() to Kept::fromJSON. Both records share this path and
 * differ in their file name and in when the file is removed. No state is held in memory, so saving
 * and loading must be given the same folder and orchestrator. With an empty orchestrator, the
 * save, load, take and remove functions succeed without touching a file.
 */
#include "engine/workgroups/workgroup_back_records.h"

#include <algorithm>

#include "engine/base/files.h"
#include "engine/json/json_members.h"
#include "engine/workgroups/back_texts.h"
#include "engine/workgroups/workgroup_json.h"

namespace quv::workgroup_back {

namespace {

// The last path component of the orchestrator text, which names its files.
std::string tag(std::string_view orchestrator) {
  while (orchestrator.size() > 1 && orchestrator.back() == '/') orchestrator.remove_suffix(1);
  // Trailing slashes are already gone here, so "/a/b/" has become "/a/b" and gives "b". A text
  // without a slash is returned whole.
  const std::size_t slash = orchestrator.rfind('/');
  if (slash == std::string_view::npos || orchestrator.size() == 1) return std::string(orchestrator);
  return std::string(orchestrator.substr(slash + 1));
}

std::filesystem::path membersFile(const std::filesystem::path& dir, std::string_view orchestrator) {
  return dir / ("members-" + tag(orchestrator) + ".json");
}
std::filesystem::path restartFile(const std::filesystem::path& dir, std::string_view orchestrator) {
  return dir / ("restart-" + tag(orchestrator) + ".json");
}

RecordError fileError(const files::FileError& error) { return {error.describe()}; }

// The folder must exist before the file can be written, so a failure to make it returns at once
// and leaves an existing record as it was. Entries are written in the order of `kept`.
std::expected<void, RecordError> write(const std::filesystem::path& file, const std::vector<Kept>& kept) {
  if (auto made = files::ensureFolder(file.parent_path(), 0700); !made) return std::unexpected(fileError(made.error()));
  JSONArray list;
  for (const Kept& entry : kept) list.push_back(entry.toJSON());
  if (auto written = files::writeAtomically(file, workgroup_json::encode(JSONValue(std::move(list))), 0600); !written) {
    return std::unexpected(fileError(written.error()));
  }
  return {};
}

std::expected<std::vector<Kept>, RecordError> decode(const std::filesystem::path& file, std::string_view text) {
  auto value = JSONValue::parse(text);
  if (!value) return std::unexpected(RecordError{"workgroup members: " + value.error().describe() + " (" + file.string() + ")"});
  const JSONArray* list = value->asArray();
  if (!list) return std::unexpected(RecordError{"workgroup members: not a list (" + file.string() + ")"});
  std::vector<Kept> out;
  // All or nothing: one unusable entry fails the whole list, and the entries decoded before it are
  // dropped. An empty list is valid and gives an empty vector.
  for (const JSONValue& element : *list) {
    auto entry = Kept::fromJSON(element);
    if (!entry) return std::unexpected(RecordError{"workgroup members: an entry lacks Role, Dir, Name or Resume (" + file.string() + ")"});
    out.push_back(std::move(*entry));
  }
  return out;
}

// Missing is no failure: nothing.
std::expected<std::optional<std::string>, RecordError> read(const std::filesystem::path& file) {
  auto text = files::readRegularFile(file);
  if (text) return std::optional<std::string>(std::move(*text));
  // ENOENT is split off so that callers can tell a session without a record from a record that
  // could not be read.
  if (text.error().code == ENOENT) return std::optional<std::string>();
  return std::unexpected(fileError(text.error()));
}

}  // namespace

JSONValue Kept::toJSON() const {
  return JSONObject{{"Role", member.role}, {"Dir", member.dir}, {"Name", member.name}, {"Model", member.model},
                    {"Resume", resume}};
}

std::optional<Kept> Kept::fromJSON(const JSONValue& value) {
  const std::string* role = json_members::string(value, "Role");
  const std::string* dir = json_members::string(value, "Dir");
  const std::string* name = json_members::string(value, "Name");
  const std::string* resume = json_members::string(value, "Resume");
  // These four have no default. A missing Model is accepted and becomes an empty text.
  if (!role || !dir || !name || !resume) return std::nullopt;
  const std::string* model = json_members::string(value, "Model");
  return Kept{{*role, *dir, *name, model ? *model : ""}, *resume};
}

std::filesystem::path restartDir(const std::filesystem::path& home) { return home / ".quv" / "workgroup"; }

std::expected<void, RecordError> saveMembers(const std::filesystem::path& dir, std::string_view orchestrator,
                                             const std::vector<Kept>& kept) {
  if (orchestrator.empty()) return {};
  if (kept.empty()) return removeMembers(dir, orchestrator);
  return write(membersFile(dir, orchestrator), kept);
}

std::expected<std::vector<Kept>, RecordError> loadMembers(const std::filesystem::path& dir,
                                                          std::string_view orchestrator) {
  if (orchestrator.empty()) return std::vector<Kept>{};
  const auto file = membersFile(dir, orchestrator);
  auto text = read(file);
  // Two layers are unpacked: the outer one carries a read error, the inner one is empty when there
  // is no file. The file stays in place, so loading can be repeated, unlike takeRestart.
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::vector<Kept>{};
  return decode(file, **text);
}

std::expected<void, RecordError> removeMembers(const std::filesystem::path& dir, std::string_view orchestrator) {
  if (orchestrator.empty()) return {};
  if (auto removed = files::removeFile(membersFile(dir, orchestrator)); !removed) {
    return std::unexpected(fileError(removed.error()));
  }
  return {};
}

std::expected<void, RecordError> saveRestart(const std::filesystem::path& dir, std::string_view orchestrator,
                                             const std::vector<Kept>& kept) {
  if (orchestrator.empty() || kept.empty()) return {};
  return write(restartFile(dir, orchestrator), kept);
}

std::expected<std::vector<Kept>, RecordError> takeRestart(const std::filesystem::path& dir,
                                                          std::string_view orchestrator) {
  if (orchestrator.empty()) return std::vector<Kept>{};
  const auto file = restartFile(dir, orchestrator);
  auto text = read(file);
  // A read error returns before the removal, so the record is still there for another attempt.
  // After a successful read the text is in memory, and the result of the removal is ignored: the
  // members are returned even if the file could not be removed.
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::vector<Kept>{};
  (void)files::removeFile(file);
  return decode(file, **text);
}

// Names are compared with `first` only, so entries of `second` that share a name with each other
// are both kept: names [a] and [a, b, b] give [a, b, b]. On a clash the entry of `first` wins,
// with its own folder, model and session id.
std::vector<Kept> merge(const std::vector<Kept>& first, const std::vector<Kept>& second) {
  std::vector<Kept> out = first;
  for (const Kept& entry : second) {
    const bool known = std::any_of(first.begin(), first.end(),
                                   [&](const Kept& other) { return other.member.name == entry.member.name; });
    if (!known) out.push_back(entry);
  }
  return out;
}

// Walks backwards and lets the newest telling event decide. User, then assistant with a tool call,
// gives true; with a result event after them it gives false, because the result is met first.
// Other kinds are stepped over, and a transcript without a telling event, such as an empty one,
// gives false.
bool endedMidRun(const std::vector<SessionEvent>& events) {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    switch (it->type) {
      case SessionEvent::Kind::user:
      case SessionEvent::Kind::compact:
        return true;
      case SessionEvent::Kind::result:
        return false;
      case SessionEvent::Kind::assistant:
        // Without blocks no tool call can be seen, so the run counts as finished.
        if (!it->blocks) return false;
        return std::any_of(it->blocks->begin(), it->blocks->end(),
                           [](const Block& block) { return std::holds_alternative<ToolUseBlock>(block); });
      default:
        continue;
    }
  }
  return false;
}

std::string resumedText(std::size_t count, const std::vector<std::string>& failed,
                        const std::vector<std::string>& goingOn) {
  std::string out = back_texts::resumed(count);
  if (!goingOn.empty()) out += std::string(back_texts::resumedGoingOn) + joined(goingOn, ", ");
  if (!failed.empty()) out += std::string(back_texts::resumedFailed) + joined(failed, "; ");
  return out;
}

}  // namespace quv::workgroup_back
