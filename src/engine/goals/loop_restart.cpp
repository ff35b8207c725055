/*
 * Turns running loop jobs into a JSON file per session and back into values that can be scheduled
 * again. Writing and taking both get their path from `file`, so a refused session id stops either
 * before the disk is touched. `entry` and `saved` are the two halves of one format and must agree
 * on keys and units. `sessions` undoes the naming done by `file`, which lets a caller find the ids
 * to pass to `take`. No state is held between calls; everything lives in the folder.
 */
#include "engine/goals/loop_restart.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "engine/base/files.h"
#include "engine/base/isotime.h"
#include "engine/json/json_value.h"
#include "engine/session/session_id.h"

namespace quv::loop_restart {

namespace {

namespace fs = std::filesystem;

// Shared by `file` and `sessions`: a name built by the one has to be recognised by the other.
constexpr std::string_view kPrefix = "restart-";
constexpr std::string_view kSuffix = ".json";

fs::path folder(const fs::path& home) { return home / ".quv" / "loop"; }

Error fileError(const files::FileError& e) { return Error{Error::Kind::file, e.describe()}; }

// Seconds to whole nanoseconds, halves away from zero, held at the 64-bit limits.
std::int64_t wholeNanoseconds(double seconds) { return json::saturatingInt(std::round(seconds * 1e9)); }

// The id and the waiting state are left out, so they do not survive the restart. The interval is
// stored as whole nanoseconds: 300 seconds become 300000000000. The dates are written to the
// millisecond, so anything finer is lost.
JSONValue entry(const LoopJobs::Job& job) {
  return JSONObject{
      {"every", JSONValue(wholeNanoseconds(job.every))},
      {"next", isotime::formatMillis(job.next)},
      {"prompt", job.prompt},
      {"runs", JSONValue(job.runs)},
      {"until", isotime::formatMillis(job.until)},
  };
}

// A missing member, a member that is not a string and an unreadable date all give the same empty
// result, which makes `saved` drop the entry.
std::optional<WallTime> dateMember(const JSONValue& object, std::string_view key) {
  const JSONValue* value = object.find(key);
  if (!value || !value->asString()) return std::nullopt;
  return isotime::parse(*value->asString());
}

// All members but `runs` are required; without a usable `runs` the count starts again at 0.
std::optional<Saved> saved(const JSONValue& object) {
  const JSONValue* every = object.find("every");
  const JSONValue* prompt = object.find("prompt");
  if (!every || !every->asNumber() || !prompt || !prompt->asString()) return std::nullopt;
  auto until = dateMember(object, "until");
  auto next = dateMember(object, "next");
  if (!until || !next) return std::nullopt;
  const JSONValue* runs = object.find("runs");
  // Undoes the nanoseconds of `entry`: 300000000000 / 1e9 gives 300 seconds.
  return Saved{.every = double(json::saturatingInt(*every->asNumber())) / 1e9,
               .prompt = *prompt->asString(),
               .until = *until,
               .runs = runs && runs->asNumber() ? json::saturatingInt(*runs->asNumber()) : 0,
               .next = *next};
}

}  // namespace

std::expected<fs::path, Error> file(const fs::path& home, std::string_view session) {
  if (!sessionid::usable(session)) {
    // The refused id is put into the message as a JSON string, not raw.
    std::string quoted;
    appendJSONString(quoted, session);
    return std::unexpected(Error{Error::Kind::file, "loop restart: session id refused: " + quoted});
  }
  return folder(home) / (std::string(kPrefix) + std::string(session) + std::string(kSuffix));
}

std::expected<void, Error> write(const std::vector<LoopJobs::Job>& jobs, const fs::path& home,
                                 std::string_view session) {
  // The id is checked before the empty list, so a bad id is an error even when there is nothing to
  // save.
  auto path = file(home, session);
  if (!path) return std::unexpected(path.error());
  if (jobs.empty()) return {};
  JSONArray entries;
  entries.reserve(jobs.size());
  for (const LoopJobs::Job& job : jobs) entries.push_back(entry(job));
  const std::string text = JSONValue(std::move(entries)).jsonString();
  if (auto made = files::ensureFolder(folder(home), 0700); !made) return std::unexpected(fileError(made.error()));
  if (auto written = files::writeAtomically(*path, text, 0600); !written) {
    return std::unexpected(fileError(written.error()));
  }
  return {};
}

std::expected<std::optional<std::vector<Saved>>, Error> take(const fs::path& home, std::string_view session) {
  auto path = file(home, session);
  if (!path) return std::unexpected(path.error());
  auto content = files::readRegularFile(*path);
  // A failed read counts as "nothing saved", not as an error, and returns before the deletion, so
  // the file stays where it is.
  if (!content) return std::nullopt;
  ::unlink(path->c_str());  // at once: a file that cannot be parsed is not read again

  auto parsed = JSONValue::parse(*content);
  if (!parsed) return std::unexpected(Error{Error::Kind::json, parsed.error().describe()});
  const JSONArray* list = parsed->asArray();
  // One element that is not an object refuses the whole list, while an object with missing or
  // wrong members is only skipped in the loop below.
  if (!list || std::any_of(list->begin(), list->end(), [](const JSONValue& v) { return !v.isObject(); })) {
    return std::unexpected(Error{Error::Kind::notList, "not a JSON array of objects (" + path->string() + ")"});
  }
  std::vector<Saved> entries;
  for (const JSONValue& object : *list) {
    if (auto one = saved(object)) entries.push_back(std::move(*one));
  }
  return entries;
}

std::vector<std::string> sessions(const fs::path& home) {
  std::vector<std::string> ids;
  std::error_code ec;
  // With the error code overloads a missing folder ends the loop at once and gives an empty list;
  // an error midway keeps the ids found so far.
  for (fs::directory_iterator it(folder(home), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The length test guards the subtraction below. For "restart-abc.json" that is 16 - 8 - 5 = 3
    // characters, the id "abc".
    if (name.size() < kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix)) {
      continue;
    }
    std::string id = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (sessionid::usable(id)) ids.push_back(std::move(id));
  }
  // Directory iteration has no fixed order, so sorting makes the result repeatable.
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::optional<std::string> resumed(std::int64_t count) {
  if (count < 1) return std::nullopt;
  return "↻ " + std::to_string(count) + " loops go on after the restart (/loop list)";
}

// The text starts with a space because it is appended to a sentence.
std::string note(std::int64_t count) {
  if (count == 0) return "";
  return " with its " + std::to_string(count) + " loops";
}

}  // namespace quv::loop_restart
