/*
 * Builds the JSON text of a project record, loads a record from a repository folder, and checks
 * names, digests and agent ownership. Loading runs from the path tests through a Reader to parse,
 * which alone judges the content. marshal writes the fields as they stand, so what it produces is
 * readable again only if the fields meet parse's rules. The static text checks here are the same
 * ones parse applies to the members it reads.
 */
#include "engine/workflow/pack/workflow_record.h"

#include <system_error>

#include "engine/workflow/json/json_indent.h"

namespace quv::workflow {

namespace {

// Spelled out as ASCII ranges so that the locale plays no part; a byte of a multi-byte UTF-8
// character matches none of them.
bool isNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-';
}

// A flag left out here comes back as false through the parser's flagOf, so the round trip loses
// nothing.
JV fileJSON(const WorkflowRecord::File& file) {
  JObject o;
  o.set("digest", file.digest);
  if (file.region) o.set("region", true);
  if (file.skipped) o.set("skipped", true);
  return o;
}

JV agentJSON(const WorkflowRecord::Agent& agent) {
  JObject o;
  o.set("gitlab_user", agent.gitlabUser);
  o.set("added", agent.added);
  return o;
}

// An empty lockBefore is left out; the parser turns the missing member back into the empty text
// and accepts it.
JV rebootstrapJSON(const WorkflowRecord::Rebootstrap& entry) {
  JObject o;
  o.set("at", entry.at);
  o.set("reason", entry.reason);
  o.set("project_id", entry.projectID);
  if (!entry.lockBefore.empty()) o.set("lock_digest_before", entry.lockBefore);
  o.set("lock_digest", entry.lockAfter);
  return o;
}

}  // namespace

// The order of the set calls is the member order of the file, so moving one changes the bytes of
// every record written. "files" and "agents" are written even when empty, unlike "rebootstraps".
std::string WorkflowRecord::marshal() const {
  JObject top;
  top.set("format", format);
  JObject packObject;
  packObject.set("name", pack.name);
  packObject.set("version", pack.version);
  packObject.set("pack_digest", pack.packDigest);
  packObject.set("corrections_digest", pack.correctionsDigest);
  packObject.set("distribution_digest", pack.distributionDigest);
  packObject.set("source_revision", pack.sourceRevision);
  top.set("pack", std::move(packObject));
  JObject gitlab;
  gitlab.set("project", gitlabProject);
  top.set("gitlab", std::move(gitlab));
  JObject fileObjects;
  // The map yields its keys in byte order however they were inserted: "a.md" comes before "a/b"
  // because '.' is 0x2E and '/' is 0x2F.
  for (const auto& [filePath, file] : files) fileObjects.set(filePath, fileJSON(file));
  top.set("files", std::move(fileObjects));
  JObject agentObjects;
  for (const auto& [id, agent] : agents) agentObjects.set(id, agentJSON(agent));
  top.set("agents", std::move(agentObjects));
  if (!rebootstraps.empty()) {
    JArray entries;
    entries.reserve(rebootstraps.size());
    for (const Rebootstrap& entry : rebootstraps) entries.push_back(rebootstrapJSON(entry));
    top.set("rebootstraps", std::move(entries));
  }
  if (initialization) top.set("initialization", *initialization);
  std::string out = JSONIndent::pretty(top);
  out += '\n';
  return out;
}

std::expected<std::optional<WorkflowRecord>, WorkflowError> WorkflowRecord::read(const std::filesystem::path& dir) {
  return read(dir, [](const std::filesystem::path& file, std::size_t limit) {
    return files::readRegularFile(file, limit);
  });
}

std::expected<std::optional<WorkflowRecord>, WorkflowError> WorkflowRecord::read(const std::filesystem::path& dir,
                                                                                 const Reader& reader) {
  const std::filesystem::path file = dir / path;
  std::error_code error;
  if (!std::filesystem::exists(file, error)) {
    // exists also returns false when the lookup itself failed, and then sets error. Only a clean
    // "not found", which includes a link to nothing, means there is no record.
    if (!error) return std::nullopt;
  }
  const auto unreadable = [] {
    return std::unexpected(WorkflowError::message(std::string(path) + "를 읽지 못했다"));
  };
  if (error) return unreadable();
  // Resolved first, so that the reader, which follows no link, reads what the link names; a FIFO or a
  // device behind a link is refused by the reader without blocking.
  const std::filesystem::path resolved = std::filesystem::canonical(file, error);
  // canonical can still fail after exists succeeded, for instance when the file is removed in
  // between.
  if (error) return unreadable();
  const auto bytes = reader(resolved, maxBytes);
  // The reader's own error is dropped: callers get the same sentence whichever step failed.
  if (!bytes) return unreadable();
  auto record = parse(*bytes);
  if (!record) return std::unexpected(std::move(record.error()));
  return std::optional<WorkflowRecord>(std::move(*record));
}

bool WorkflowRecord::isProjectPath(std::string_view text) {
  // Refuses two dots anywhere, even inside a name such as "a..b/c".
  if (text.find("..") != std::string_view::npos) return false;
  std::size_t segments = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    // Without a further slash the count is npos, which takes the rest of the text. For "group/"
    // the second round starts at 6, the text's size, and gives an empty segment, which isUser
    // refuses.
    const std::string_view segment = text.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (!isUser(segment)) return false;
    ++segments;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments >= 2;
}

bool WorkflowRecord::isUser(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!isNameByte(c)) return false;
  return true;
}

bool WorkflowRecord::isDigest(std::string_view text) {
  constexpr std::string_view scheme = "sha256:";
  // The length is exactly 7 + 64 = 71 bytes, so the loop below needs no count of its own.
  if (text.size() != scheme.size() + 64 || !text.starts_with(scheme)) return false;
  for (const char c : text.substr(scheme.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::vector<std::string> WorkflowRecord::agentIDs() const {
  std::vector<std::string> ids;
  ids.reserve(agents.size());
  for (const auto& entry : agents) ids.push_back(entry.first);
  return ids;
}

std::optional<WorkflowRecord::OwnerError> WorkflowRecord::checkOwner(std::string_view agentID,
                                                                     std::string_view user) const {
  // The map's default comparator takes only std::string keys, hence the copy of the view.
  const auto found = agents.find(std::string(agentID));
  if (found == agents.end()) return OwnerError::notRegistered;
  if (found->second.gitlabUser == user) return std::nullopt;
  return OwnerError::otherUser;
}

}  // namespace quv::workflow
