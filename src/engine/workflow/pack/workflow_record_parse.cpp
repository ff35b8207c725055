// The strict reader of the project record: the first fault ends the reading with one sentence that begins
// with the file's path.
#include <array>
#include <string>
#include <string_view>

#include "engine/base/go_quote.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jsonv_repr.h"
#include "engine/workflow/pack/workflow_record.h"

namespace quv::workflow {

namespace {

using text::goQuote;

// The reader's own sentences, each after the prefix; the English ones are the member test's.
namespace Say {
// Fragments that open with "]" close a bracket the caller has already written, as in files[key];
// the others follow a quoted value or stand alone.
constexpr std::string_view notObject = "JSON 객체가 아니다";
constexpr std::string_view unknownField = "json: unknown field ";
constexpr std::string_view formatMust = "여야 한다";
constexpr std::string_view noPackName = "pack.name·pack.version이 없다";
constexpr std::string_view packDigest = "pack digest ";
constexpr std::string_view badForm = "의 형식이 틀렸다";
constexpr std::string_view notProjectPath = "gitlab.project가 GitLab 프로젝트 경로(그룹/이름)가 아니다";
constexpr std::string_view entryNotObject = "]가 객체가 아니다";
constexpr std::string_view filePath = "files의 경로 ";
constexpr std::string_view notRelative = "가 저장소 안 상대 경로가 아니다";
constexpr std::string_view badFileDigest = "].digest의 형식이 틀렸다";
constexpr std::string_view agentID = "agents의 ID ";
constexpr std::string_view notAgentID = "가 대문자·숫자 네 글자가 아니다";
constexpr std::string_view notUser = "].gitlab_user가 GitLab 사용자 이름이 아니다";
constexpr std::string_view noAdded = "].added가 없다";
constexpr std::string_view badRebootstrap = "]에 at·reason·project_id·lock_digest가 없거나 형식이 틀렸다";
}  // namespace Say

// These lists must hold each key the writer emits. A member added to marshal but not here would
// make the parser refuse the records the program itself writes.
constexpr std::array<std::string_view, 7> documentKeys = {"format", "pack",         "gitlab",        "files",
                                                          "agents", "rebootstraps", "initialization"};
constexpr std::array<std::string_view, 6> packKeys = {"name",          "version", "pack_digest", "corrections_digest",
                                                      "distribution_digest", "source_revision"};
constexpr std::array<std::string_view, 1> gitlabKeys = {"project"};
constexpr std::array<std::string_view, 3> fileKeys = {"digest", "region", "skipped"};
constexpr std::array<std::string_view, 2> agentKeys = {"gitlab_user", "added"};
constexpr std::array<std::string_view, 5> rebootstrapKeys = {"at", "reason", "project_id", "lock_digest_before",
                                                             "lock_digest"};

// The parts are only views, but temporaries such as a goQuote result live until the end of the
// calling expression, so they are still valid while being copied here.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const std::string_view part : parts) out += part;
  return out;
}

// Puts the record's path and ": " before the message, so the helpers below hand back their
// sentences without a prefix.
std::unexpected<WorkflowError> fault(std::string_view message) {
  return std::unexpected(WorkflowError::message(cat({WorkflowRecord::path, ": ", message})));
}

// The first key outside `allowed`, in document order, as the member test words it.
template <std::size_t N>
std::optional<std::string> unknownMember(const JObject& object, const std::array<std::string_view, N>& allowed,
                                         std::string_view context) {
  for (const std::string& key : object.keys()) {
    bool known = false;
    for (const std::string_view name : allowed) known = known || key == name;
    if (known) continue;
    std::string message = cat({Say::unknownField, goQuote(key)});
    // The top level passes an empty context and gets no bracketed suffix; a nested object is
    // named, as in " (pack)".
    if (!context.empty()) message += cat({" (", context, ")"});
    return message;
  }
  return std::nullopt;
}

// A member's string, or the empty text when it is missing or of another type.
std::string textOf(const JObject& object, std::string_view key) {
  // A value of the wrong type ends up like a missing one, so callers detect both with a single
  // test on the empty text.
  const JV* value = object[key];
  const std::string* text = value ? value->string() : nullptr;
  return text ? *text : std::string();
}

// True only for a JSON true; a missing member or another type counts as false, which matches the
// writer leaving false flags out.
bool flagOf(const JObject& object, std::string_view key) {
  const JV* value = object[key];
  const bool* flag = value ? value->boolean() : nullptr;
  return flag && *flag;
}

bool isRelativeInside(std::string_view filePath) {
  if (filePath.empty() || filePath.front() == '/' || filePath.find('\\') != std::string_view::npos) return false;
  // The added slashes let one search find ".." as a whole segment at either end or in the middle:
  // "../a" becomes "/../a/" and "a/.." becomes "/a/../", while "a..b" gives "/a..b/" and passes.
  return cat({"/", filePath, "/"}).find("/../") == std::string::npos;
}

// Exactly four bytes, so "AB12" passes while "ab12" and "AB123" do not.
bool isAgentID(std::string_view id) {
  if (id.size() != 4) return false;
  for (const char c : id)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// On false, error holds the sentence and pack may be partly filled; parse then drops the whole
// record. A missing or non-object "pack" gives the same sentence as a missing name or version.
bool readPack(const JObject& document, WorkflowRecord::Pack& pack, std::string& error) {
  const JV* value = document["pack"];
  const JObject* object = value ? value->object() : nullptr;
  if (!object) {
    error = Say::noPackName;
    return false;
  }
  if (auto unknown = unknownMember(*object, packKeys, "pack")) {
    error = std::move(*unknown);
    return false;
  }
  pack.name = textOf(*object, "name");
  pack.version = textOf(*object, "version");
  pack.packDigest = textOf(*object, "pack_digest");
  pack.correctionsDigest = textOf(*object, "corrections_digest");
  pack.distributionDigest = textOf(*object, "distribution_digest");
  // No check follows for this field, so an absent revision is read as the empty text.
  pack.sourceRevision = textOf(*object, "source_revision");
  if (pack.name.empty() || pack.version.empty()) {
    error = Say::noPackName;
    return false;
  }
  // The digests are tested in this fixed order and the first bad one is quoted. A missing digest
  // is also a fault here, since the empty text fails isDigest.
  for (const std::string* digest : {&pack.packDigest, &pack.correctionsDigest, &pack.distributionDigest}) {
    if (WorkflowRecord::isDigest(*digest)) continue;
    error = cat({Say::packDigest, goQuote(*digest), Say::badForm});
    return false;
  }
  return true;
}

// The object of a member of "files" or "agents" that holds only the allowed keys, else nullptr and the fault.
template <std::size_t N>
const JObject* entryOf(const JMember& member, const std::array<std::string_view, N>& allowed, std::string_view map,
                       std::string& error) {
  // The pointer returned borrows from the member and is valid only as long as the decoded document
  // is.
  const JObject* entry = member.value.object();
  if (!entry) {
    error = cat({map, "[", goQuote(member.key), Say::entryNotObject});
    return nullptr;
  }
  // The map's name serves as the context too, so the sentence says "files" or "agents" but not
  // which entry held the unknown key.
  if (auto unknown = unknownMember(*entry, allowed, map)) {
    error = std::move(*unknown);
    return nullptr;
  }
  return entry;
}

// Per entry the order is object form, unknown members, path, then digest. An entry "/x" whose
// value is a number is therefore reported as a non-object, not as a bad path.
bool readFiles(const JObject& files, std::map<std::string, WorkflowRecord::File>& out, std::string& error) {
  for (const JMember& member : files.members()) {
    const std::string& filePath = member.key;
    const JObject* entry = entryOf(member, fileKeys, "files", error);
    if (!entry) return false;
    if (!isRelativeInside(filePath)) {
      error = cat({Say::filePath, goQuote(filePath), Say::notRelative});
      return false;
    }
    WorkflowRecord::File file{.digest = textOf(*entry, "digest"),
                              .region = flagOf(*entry, "region"),
                              .skipped = flagOf(*entry, "skipped")};
    if (!WorkflowRecord::isDigest(file.digest)) {
      error = cat({"files[", goQuote(filePath), Say::badFileDigest});
      return false;
    }
    // Storing in the map gives up document order; a later marshal writes the paths in byte order.
    // Were a path to come twice, the later entry would win.
    out.insert_or_assign(filePath, std::move(file));
  }
  return true;
}

// Same scheme as readFiles: entry form, ID, user name, then the registration time, stopping at the
// first fault.
bool readAgents(const JObject& agents, std::map<std::string, WorkflowRecord::Agent>& out, std::string& error) {
  for (const JMember& member : agents.members()) {
    const std::string& id = member.key;
    const JObject* entry = entryOf(member, agentKeys, "agents", error);
    if (!entry) return false;
    if (!isAgentID(id)) {
      error = cat({Say::agentID, goQuote(id), Say::notAgentID});
      return false;
    }
    WorkflowRecord::Agent agent{.gitlabUser = textOf(*entry, "gitlab_user"), .added = textOf(*entry, "added")};
    if (!WorkflowRecord::isUser(agent.gitlabUser)) {
      error = cat({"agents[", goQuote(id), Say::notUser});
      return false;
    }
    // The time is only required to be non-empty; its format is not examined.
    if (agent.added.empty()) {
      error = cat({"agents[", goQuote(id), Say::noAdded});
      return false;
    }
    out.insert_or_assign(id, std::move(agent));
  }
  return true;
}

bool readRebootstraps(const JArray& entries, std::vector<WorkflowRecord::Rebootstrap>& out, std::string& error) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Built before any test because two of the exits below share it. The index counts from zero,
    // so a fault in the second entry names rebootstraps[1].
    const std::string bad = cat({"rebootstraps[", std::to_string(i), Say::badRebootstrap});
    const JObject* entry = entries[i].object();
    if (!entry) {
      error = bad;
      return false;
    }
    if (auto unknown = unknownMember(*entry, rebootstrapKeys, "rebootstraps")) {
      error = std::move(*unknown);
      return false;
    }
    WorkflowRecord::Rebootstrap item{.at = textOf(*entry, "at"),
                                     .reason = textOf(*entry, "reason"),
                                     .projectID = textOf(*entry, "project_id"),
                                     .lockBefore = textOf(*entry, "lock_digest_before"),
                                     .lockAfter = textOf(*entry, "lock_digest")};
    // The reason is stripped only for this test, so one made of blanks counts as missing while a
    // valid one is stored with its spaces. lockBefore may be empty, but if given it must be a full
    // digest, as lockAfter must always be.
    if (item.at.empty() || JSONV::strip(item.reason).empty() || item.projectID.empty() ||
        !WorkflowRecord::isDigest(item.lockAfter) ||
        !(item.lockBefore.empty() || WorkflowRecord::isDigest(item.lockBefore))) {
      error = bad;
      return false;
    }
    // Appending keeps the order of the JSON array, which the record relies on for oldest first.
    out.push_back(std::move(item));
  }
  return true;
}

}  // namespace

// Checks run in a fixed order: JSON, top-level members, format, pack, gitlab, files, agents,
// rebootstraps. The first fault returns at once, so a half-filled record never reaches the caller.
std::expected<WorkflowRecord, WorkflowError> WorkflowRecord::parse(std::string_view bytes) {
  auto decoded = JSONV::decode(bytes);
  if (!decoded) return fault(decoded.error().description);
  // Points into decoded, as do the member pointers taken below, so decoded has to stay alive until
  // the record is complete.
  const JObject* document = decoded->object();
  if (!document) return fault(Say::notObject);
  // Comes before the format test: a document with both an unknown member and another format is
  // refused for the member.
  if (auto unknown = unknownMember(*document, documentKeys, "")) return fault(*unknown);

  const JV* formatValue = (*document)["format"];
  const std::string* formatText = formatValue ? formatValue->string() : nullptr;
  if (!formatText || *formatText != format) {
    // A format that is not a string is shown by its repr, and a missing one by the repr of a
    // default JV, so the sentence can quote what was found in each case.
    const std::string found = formatText ? *formatText : JSONV::repr(formatValue ? *formatValue : JV());
    return fault(cat({"format ", goQuote(found), ", ", goQuote(format), Say::formatMust}));
  }

  WorkflowRecord record;
  std::string error;
  if (!readPack(*document, record.pack, error)) return fault(error);

  const JV* gitlab = (*document)["gitlab"];
  if (const JObject* gitlabObject = gitlab ? gitlab->object() : nullptr) {
    if (auto unknown = unknownMember(*gitlabObject, gitlabKeys, "gitlab")) return fault(*unknown);
    record.gitlabProject = textOf(*gitlabObject, "project");
  }
  // Also covers a missing "gitlab" object or project: the text is then empty, its single segment
  // fails isUser, and the path is refused.
  if (!isProjectPath(record.gitlabProject)) return fault(Say::notProjectPath);

  const JV* files = (*document)["files"];
  // The maps and the list are filled only when the member has the expected container type;
  // otherwise they stay empty and reading goes on. The pack and the GitLab project, by contrast,
  // are required.
  if (const JObject* object = files ? files->object() : nullptr)
    if (!readFiles(*object, record.files, error)) return fault(error);
  const JV* agents = (*document)["agents"];
  if (const JObject* object = agents ? agents->object() : nullptr)
    if (!readAgents(*object, record.agents, error)) return fault(error);
  const JV* rebootstraps = (*document)["rebootstraps"];
  if (const JArray* array = rebootstraps ? rebootstraps->array() : nullptr)
    if (!readRebootstraps(*array, record.rebootstraps, error)) return fault(error);
  const JV* initialization = (*document)["initialization"];
  // Copied whole, since decoded ends with this function. Its own members are not checked here, and
  // marshal writes the object back under the same key.
  if (const JObject* object = initialization ? initialization->object() : nullptr) record.initialization = *object;
  return record;
}

}  // namespace quv::workflow
