/*
 * Works out, without writing anything, what init would do to the repository. packFiles selects the
 * files the pack brings, planFile compares one of them with the disk, and prepare joins those
 * items with the settings, ignore and record items into a plan. Problems are gathered as findings,
 * and a single finding withholds the plan. The order of the items matters, because the writer
 * takes them in turn and stops at the first failure.
 */
#include "engine/workflow/init/init_file_plan.h"

#include <algorithm>

#include "engine/base/isotime.h"
#include "engine/base/sha256.h"
#include "engine/base/text.h"
#include "engine/workflow/contract/workflow_ids.h"
#include "engine/workflow/init/init_files.h"
#include "engine/workflow/init/init_local_config.h"
#include "engine/workflow/init/init_region.h"
#include "engine/workflow/json/jschema.h"

namespace quv::workflow::WorkflowInit {
namespace {

using Status = WorkflowCheckResult::Status;

constexpr std::string_view kPlaceholder = "  \"project_id\": \"<project-id>\",\n";

WorkflowCheckFinding findingOf(const PlanError& error, std::string_view path) {
  return {error.code, std::string(path), error.message};
}

}  // namespace

std::expected<std::vector<File>, WorkflowError> packFiles(const WorkflowPackContent& content) {
  std::vector<File> files;
  for (const WorkflowEntry& entry : content.entries()) {
    if (entry.kind != "seed" && entry.kind != "label-policy") continue;
    const auto found = content.applied().find(entry.path);
    // An entry listed without applied content fails the whole selection, so a partial file list is
    // not returned.
    if (found == content.applied().end()) return std::unexpected(WorkflowError::message("팩에 " + entry.path + "가 없다"));
    File file;
    file.path = entry.path == labelPolicyPack ? std::string(labelPolicyProject) : entry.path;
    file.content = found->second;
    file.region = entry.path == agentsPath;
    files.push_back(std::move(file));
  }
  if (files.empty()) return std::unexpected(WorkflowError::message("팩에 프로젝트 파일이 없다"));
  std::ranges::stable_sort(files, [](const File& a, const File& b) { return comparePaths(a.path, b.path) < 0; });
  return files;
}

std::expected<std::string, WorkflowError> fillLabelPolicy(std::string_view bytes, std::string_view id) {
  std::string text = text::repairUTF8(bytes);
  std::size_t count = 0;
  std::size_t at = std::string::npos;
  for (std::size_t from = text.find(kPlaceholder); from != std::string::npos; from = text.find(kPlaceholder, from + 1)) {
    if (count++ == 0) at = from;
  }
  // With no match there is nothing to fill, and with two or more it is unclear which one is meant.
  if (count != 1) {
    return std::unexpected(WorkflowError::message("label policy: project_id placeholder occurs " + std::to_string(count) + " times"));
  }
  // The ID goes into the JSON text unescaped, so a quote, backslash or newline, which would end or
  // alter the string, is refused.
  if (id.empty() || id.find_first_of("\"\\\n") != std::string_view::npos) {
    return std::unexpected(WorkflowError::message("label policy: project_id " + JSchema::goQuote(id)));
  }
  text.replace(at, kPlaceholder.size(), "  \"project_id\": \"" + std::string(id) + "\",\n");
  return text;
}

// Comparing by piece keeps a folder's content together: "a/b" comes before "a-b" because the piece
// "a" sorts before "a-b", while a plain byte comparison would put '-' (0x2D) before '/' (0x2F).
// When the shared pieces are equal the shorter path comes first: "a" against "a/b" gives 1 - 2 =
// -1.
int comparePaths(std::string_view a, std::string_view b) {
  const std::vector<std::string_view> left = pathPieces(a);
  const std::vector<std::string_view> right = pathPieces(b);
  for (std::size_t i = 0; i < std::min(left.size(), right.size()); ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return static_cast<int>(left.size()) - static_cast<int>(right.size());
}

std::string digest(std::string_view bytes) { return SHA256::digestText(bytes); }

// item.whole keeps the file's full bytes as read, and write later replaces the file only if it
// still holds them. Where no branch sets an action, the content already matches and the item keeps
// its default action.
std::expected<Item, PlanError> planFile(const Input& input, const File& file) {
  auto read = readFile(input.dir, file.path);
  if (!read) return std::unexpected(read.error());
  Item item;
  item.path = file.path;
  item.region = file.region;
  item.mode = read->mode;
  item.whole = read->bytes;
  if (!file.region) {
    if (!read->bytes) {
      item.action = Action::create;
      item.after = file.content;
      item.mode = 0644;
    } else if (*read->bytes != file.content) {
      item.action = Action::skip;
      item.before = read->bytes;
      item.want = file.content;
      item.note = "내용이 달라 덮어쓰지 않는다";
    }
    return item;
  }
  const std::string block = regionBlock(input.pack.name, file.content);
  if (!read->bytes) {
    item.action = Action::create;
    item.after = block;
    item.mode = 0644;
    item.note = "구역만 든 새 파일";
    return item;
  }
  auto region = findRegion(input.pack.name, *read->bytes);
  if (!region) return std::unexpected(region.error());
  // Only the text inside the region is compared, so what the project wrote around it does not
  // count as a difference.
  if (region->found && region->inner == file.content) {
    item.note = "구역이 같다";
  } else if (region->found) {
    item.action = Action::skip;
    item.before = region->inner;
    item.want = file.content;
    item.note = "구역 내용이 달라 덮어쓰지 않는다";
  } else {
    // The block is set off by a blank line: "x" and "x\n" both become "x\n\n" plus the block. An
    // empty file gets the block alone.
    std::string after = *read->bytes;
    if (!after.empty()) {
      if (after.back() != '\n') after += '\n';
      after += '\n';
    }
    item.action = Action::append;
    item.after = after + block;
    item.note = "기존 내용 뒤에 구역을 더한다(기존 바이트는 그대로)";
  }
  return item;
}

Prepared prepare(const Input& input) {
  if (!WorkflowIDs::isUpperAlnum4(input.agentID)) {
    return {std::nullopt,
            {std::string(planCheck), Status::blocked,
             {{"agent_id_invalid", std::nullopt, "에이전트 ID는 대문자·숫자 네 글자다(agent::XXXX의 XXXX)"}}}};
  }
  std::vector<WorkflowCheckFinding> findings;
  const std::string recordPath(WorkflowRecord::path);

  std::optional<std::string> recordBytes;
  std::optional<WorkflowRecord> existing;
  if (auto read = readFile(input.dir, recordPath); !read) {
    PlanError error = read.error();
    // Renamed so that the finding points at the record and not at a pack file; other codes, such
    // as symlink_in_path, pass unchanged.
    if (error.code == "unreadable") error.code = "workflow_record_unreadable";
    findings.push_back(findingOf(error, recordPath));
  } else if (read->bytes) {
    recordBytes = read->bytes;
    if (auto parsed = WorkflowRecord::parse(*read->bytes)) {
      existing = std::move(*parsed);
    } else {
      findings.push_back({"workflow_record_unreadable", recordPath, parsed.error().description()});
    }
  }
  if (existing) {
    if (existing->pack.name != input.pack.name || existing->pack.version != input.pack.version) {
      findings.push_back({"pack_differs", recordPath,
                          "이 저장소는 " + existing->pack.name + " " + existing->pack.version + "로 init됐다(지금 quv는 " +
                              input.pack.name + " " + input.pack.version + "). 판을 올리려면 quv workflow upgrade"});
    }
    if (existing->gitlabProject != input.conn.project) {
      findings.push_back({"gitlab_project_differs", recordPath, "기록된 GitLab 프로젝트가 지금 원격의 프로젝트와 다르다"});
    }
    // The same user may run init again with the same ID; only a different GitLab user is refused.
    if (const auto agent = existing->agents.find(input.agentID);
        agent != existing->agents.end() && agent->second.gitlabUser != input.conn.user) {
      findings.push_back({"agent_id_taken", recordPath,
                          "에이전트 ID " + input.agentID + "는 다른 GitLab 사용자가 이미 등록했다. 다른 ID를 고른다"});
    }
  }

  // The record is built anew: pack and project come from this run, the agents, rebootstraps and
  // initialization are carried over, and the file list is filled again below, so a file no longer
  // in input.files drops out.
  WorkflowRecord record;
  record.pack = input.pack;
  record.gitlabProject = input.conn.project;
  if (existing) {
    record.agents = existing->agents;
    record.rebootstraps = existing->rebootstraps;
    record.initialization = existing->initialization;
  }
  if (input.initialization) record.initialization = input.initialization;

  Plan plan;
  plan.dir = input.dir;
  plan.agentID = input.agentID;
  for (const File& file : input.files) {
    auto planned = planFile(input, file);
    if (!planned) {
      findings.push_back(findingOf(planned.error(), file.path));
      continue;
    }
    Item item = std::move(*planned);
    // Only items that would write become skips. For a region file the whole block is wanted, since
    // an item that would write has no region in the file yet.
    if (input.noCopy && writes(item.action)) {
      item.action = Action::skip;
      item.before = item.whole;
      item.after.reset();
      item.want = file.region ? regionBlock(input.pack.name, file.content) : file.content;
      item.note = "template-derived-project — 템플릿 내용을 다시 쓰지 않는다";
    }
    // The digest is of the pack's content and not of the bytes on disk, even when the file is
    // skipped; the last field records that skip.
    record.files[file.path] = {digest(file.content), file.region, item.action == Action::skip};
    plan.items.push_back(std::move(item));
  }

  if (auto config = planLocalConfig(input)) {
    plan.items.push_back(std::move(*config));
  } else {
    findings.push_back(findingOf(config.error(), localConfigPath));
  }
  if (auto ignore = planGitignore(input)) {
    if (*ignore) plan.items.push_back(std::move(**ignore));
  } else {
    findings.push_back(findingOf(ignore.error(), gitignorePath));
  }

  // An agent already registered keeps its entry and time stamp, so the current time alone does not
  // change the record when init is run again.
  if (!record.agents.contains(input.agentID)) {
    record.agents[input.agentID] = {input.conn.user, isotime::formatSeconds(input.now)};
    plan.agentAdded = true;
  }

  if (auto checked = checkPath(input.dir, recordPath); !checked) {
    findings.push_back(findingOf(checked.error(), recordPath));
  } else {
    Item item;
    item.path = recordPath;
    item.after = record.marshal();
    item.before = recordBytes;
    item.whole = recordBytes;
    item.mode = 0644;
    // A record that could not be read also leaves recordBytes empty, but its finding already keeps
    // the plan from being returned.
    if (!recordBytes) {
      item.action = Action::create;
      item.note = "설치 기록(커밋 대상)";
    } else if (*recordBytes == *item.after) {
      item.action = Action::same;
      item.note = "설치 기록이 같다";
    } else {
      item.action = Action::update;
      item.note = "설치 기록을 고친다(에이전트 ID 목록·파일 기준 digest)";
    }
    // The record goes last, so write reaches it only when the items before it have succeeded.
    plan.items.push_back(std::move(item));
  }

  if (!findings.empty()) return {std::nullopt, {std::string(planCheck), Status::blocked, std::move(findings)}};
  plan.record = std::move(record);
  return {std::move(plan), {std::string(planCheck), Status::passed, {}}};
}

}  // namespace quv::workflow::WorkflowInit
