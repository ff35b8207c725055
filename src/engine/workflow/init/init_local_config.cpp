/*
 * Plans two changes without writing anything: the agent ID in the personal settings file, and the
 * ignore line that keeps that file out of git. planLocalConfig asks git first, then reads the file
 * and edits a copy of its JSON, while planGitignore reads ".gitignore" only if git does not ignore
 * the settings file yet. Both record the content they found in the item, and each refusal comes
 * back as a PlanError.
 */
#include "engine/workflow/init/init_local_config.h"

#include <algorithm>

#include "engine/workflow/init/init_files.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow::WorkflowInit {
namespace {

// Rebuilds the value recursively: object members are reordered by key, while array elements keep
// their places because their order carries meaning. Sorting pointers avoids copying members just
// to order them.
JV sorted(const JV& value) {
  if (const JArray* elements = value.array()) {
    JArray out;
    out.reserve(elements->size());
    for (const JV& element : *elements) out.push_back(sorted(element));
    return out;
  }
  const JObject* object = value.object();
  if (object == nullptr) return value;
  std::vector<const JMember*> members;
  for (const JMember& member : object->members()) members.push_back(&member);
  std::ranges::sort(members, [](const JMember* a, const JMember* b) { return a->key < b->key; });
  JObject out;
  out.reserve(members.size());
  for (const JMember* member : members) out.set(member->key, sorted(member->value));
  return out;
}

}  // namespace

std::string marshalObject(const JObject& object) { return JSONIndent::pretty(sorted(object), 0) + "\n"; }

std::expected<Item, PlanError> planLocalConfig(const Input& input) {
  // Tracking is checked before the file is read, because an ID written into a tracked file would
  // go out with the next commit of it.
  const auto tracked = input.git->tracked(input.dir, std::string(localConfigPath), input.stop);
  if (!tracked) return std::unexpected(PlanError{"git_failed", "git으로 추적 여부를 확인하지 못했다"});
  if (*tracked) {
    return std::unexpected(PlanError{"local_config_tracked",
                                     "개인 설정 파일이 git에 커밋되어 있다(에이전트 ID를 쓰면 커밋된다). git rm --cached로 "
                                     "추적을 끊은 뒤 다시 실행한다"});
  }
  auto read = readFile(input.dir, localConfigPath);
  if (!read) return std::unexpected(read.error());
  Item item;
  item.path = std::string(localConfigPath);
  item.mode = read->mode;
  item.whole = read->bytes;
  if (!read->bytes) {
    item.action = Action::create;
    // Personal settings are created readable and writable by their owner only; an existing file
    // keeps the mode it was read with.
    item.mode = 0600;
    item.note = "에이전트 ID(개인 설정, 커밋 안 함)";
    JObject workflow;
    workflow.set("agent_id", input.agentID);
    JObject top;
    top.set("workflow", std::move(workflow));
    item.after = marshalObject(top);
    return item;
  }
  auto decoded = JSONV::decode(*read->bytes);
  // Valid JSON is not enough: a file holding [1] is refused too, since there is no object to add a
  // member to.
  if (!decoded || decoded->object() == nullptr) {
    return std::unexpected(PlanError{"local_config_not_object", "JSON 객체가 아니다 — 손대지 않는다"});
  }
  JObject top = *decoded->object();
  JObject workflow;
  if (const JV* member = top["workflow"]) {
    if (member->object() == nullptr) {
      return std::unexpected(PlanError{"local_config_not_object", "workflow가 JSON 객체가 아니다 — 손대지 않는다"});
    }
    workflow = *member->object();
  }
  if (const JV* id = workflow["agent_id"]) {
    // An equal ID returns the item with its default action, same, so the file is not reformatted.
    // Anything else under agent_id, even a number or null, counts as another ID and is never
    // overwritten.
    if (id->string() != nullptr && *id->string() == input.agentID) {
      item.note = "에이전트 ID가 같다";
      return item;
    }
    return std::unexpected(PlanError{"local_agent_id_differs",
                                     "이미 다른 에이전트 ID가 적혀 있다. 그 ID로 다시 실행하거나 파일에서 지운 뒤 실행한다"});
  }
  workflow.set("agent_id", input.agentID);
  // Puts the edited copy back under its key; the other members of both objects are carried over,
  // though marshalObject sorts them and lays them out anew.
  top.set("workflow", std::move(workflow));
  item.action = Action::update;
  item.before = read->bytes;
  item.after = marshalObject(top);
  item.note = "workflow.agent_id를 더한다(다른 키는 그대로, JSON을 다시 쓴다)";
  return item;
}

std::expected<std::optional<Item>, PlanError> planGitignore(const Input& input) {
  const auto ignored = input.git->ignored(input.dir, std::string(localConfigPath), input.stop);
  if (!ignored) return std::unexpected(PlanError{"git_failed", "git으로 무시 여부를 확인하지 못했다"});
  if (*ignored) return std::optional<Item>();
  auto read = readFile(input.dir, gitignorePath);
  if (!read) return std::unexpected(read.error());
  Item item;
  item.path = std::string(gitignorePath);
  item.note = "개인 설정이 커밋되지 않게 한 줄(" + std::string(gitignoreLine) + ")을 더한다";
  const std::string line = std::string(gitignoreLine) + "\n";
  if (!read->bytes) {
    item.action = Action::create;
    item.after = line;
    item.mode = 0644;
    return std::optional<Item>(std::move(item));
  }
  std::string after = *read->bytes;
  // Without this line feed a last line "build" would merge with the new one into
  // "build/.quv/config.local.json", which changes the old pattern and loses the new one. An empty
  // file needs none and ends up with just the added line.
  if (!after.empty() && after.back() != '\n') after += '\n';
  item.action = Action::append;
  item.after = after + line;
  item.before = read->bytes;
  item.whole = read->bytes;
  item.mode = read->mode;
  return std::optional<Item>(std::move(item));
}

}  // namespace quv::workflow::WorkflowInit
