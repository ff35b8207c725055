// What the context sheet shows of the selected session: its automatic compaction plan, the instruction files
// a new run reads (with the read-deny test of the permission rules), its auto memory and the usage rows.
#include "app/model/app_model.h"
#include "core/settings/folder_trust.h"
#include "engine/policy/permissions/permission_gate.h"
#include "engine/session/auto_memory.h"

namespace quv::app {

// Collects what is known about a session into one report. contextReport joins the results of
// compactPlan, instructionsInForce and memoryInfo with the usage and the selected model's data;
// instructionDenied builds the path test that the file list is filtered with. Without a selected
// session, contextReport and memoryInfo return nothing. In the plan, a model that is not listed
// leaves the window and its token limit unset, and a session without a failure entry counts as 0
// failures.
CompactPlan AppModel::compactPlan(const SessionMeta& meta) {
  std::optional<std::int64_t> window;
  std::optional<std::int64_t> modelTokens;
  for (const QuvModel& model : topics_.account->models()) {
    if (model.id != meta.model) continue;
    window = model.contextWindow;
    modelTokens = model.autoCompactTokens;
    break;
  }
  const auto failures = s_.compactFailures->find(meta.id);
  return CompactPlan::from(*settings(meta.cwd), window, failures == s_.compactFailures->end() ? 0 : failures->second,
                           modelTokens);
}

std::optional<std::function<bool(const std::string& path)>> AppModel::instructionDenied(
    const std::string& folder, const std::optional<PermissionRules>& rules) {
  // Rules passed in replace the folder's own instead of adding to them, so a caller that wants
  // both has to join them first.
  auto gate = PermissionGate::make(PermissionMode::defaultMode, rules ? *rules : settings(folder)->permissionRules(),
                                   {}, folder, env_.home);
  if (!gate) return std::nullopt;
  // std::function needs a callable that can be copied; with the shared pointer all copies of the
  // test use one gate.
  return [gate = std::make_shared<PermissionGate>(std::move(*gate))](const std::string& path) {
    return gate->readDenied(path);
  };
}

std::vector<InstructionFile> AppModel::instructionsInForce(const std::string& folder) {
  const auto denied = instructionDenied(folder, std::nullopt);
  std::vector<InstructionFile> files;
  for (const auto& file : s_.workspace->instructionFiles(folder, FolderTrust(env_.paths.dataRoot, env_.home).check(),
                                                         denied ? *denied : project_context::SkipTest{})) {
    files.push_back(InstructionFile{file.path, static_cast<std::int64_t>(file.bytes)});
  }
  return files;
}

std::optional<AppModel::MemoryInfo> AppModel::memoryInfo() {
  const auto meta = selectedMeta();
  if (!meta) return std::nullopt;
  MemoryInfo info;
  info.dir = s_.workspace->memoryDir(meta->cwd);
  info.on = settings(meta->cwd)->autoMemory();
  // Counted whether or not auto memory is switched on, so existing digests still show when it is
  // off.
  info.digests = static_cast<std::int64_t>(automemory::digestCount(info.dir));
  return info;
}

std::optional<ContextReport> AppModel::contextReport() {
  const auto meta = selectedMeta();
  if (!meta) return std::nullopt;
  ContextReport::Input input;
  // An empty id is left unset, so the report can tell "no model" from a name.
  if (!meta->model.empty()) input.model = meta->model;
  if (const auto window = contextWindow()) input.window = *window;
  input.usage = *s_.usage;
  input.instructions = instructionsInForce(meta->cwd);
  input.plan = compactPlan(*meta);
  // Without a selected model these four fields keep the defaults of the input.
  if (const auto model = topics_.account->selectedModel()) {
    input.source = model->windowSource;
    input.pricing = model->pricing;
    input.ownModel = model->row.has_value();
    input.reportsCost = model->reportsCost();
  }
  if (const auto memory = memoryInfo()) input.memory = ContextReport::Memory{memory->on, memory->digests};
  return ContextReport(input);
}

}  // namespace quv::app
