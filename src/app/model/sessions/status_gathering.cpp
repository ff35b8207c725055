// What the status sheet shows: the selected session's status rows over its transcript (read on a worker),
// the diagnosis checks with the data folder's write test, and the instruction and memory rows. Every value
// is gathered from the model's state and handed to the status report.
#include <fcntl.h>
#include <unistd.h>

#include <QtCore/QTimeZone>

#include "app/model/app_model.h"
#include "app/model/runtime/on_worker.h"
#include "core/settings/setting_item.h"
#include "core/status/git_tool.h"
#include "engine/account/quv_account.h"
#include "engine/agentcli/ollama_wrapper.h"
#include "engine/base/files.h"
#include "engine/policy/prompts/persona.h"

namespace quv::app {
namespace {

// Where a catalogue entry's model is served from, as the status row names it.
std::string modelSource(const QuvModel& model) {
  // The CLI path is tested first, so a model that has one is named by its wrapper even when it
  // also has a `row`.
  if (model.cliPath) {
    if (model.side && model.endpoint.protocolName) {
      // Only a model with both a side endpoint and a protocol name can match a wrapper here;
      // without a match the loop falls through to the plain CLI text below.
      for (const OllamaWrapper& wrapper : OllamaWrapper::all()) {
        if (wrapper.protocolName != *model.endpoint.protocolName) continue;
        return wrapper.title + " CLI 래퍼, " + *model.cliPath + ", Ollama " + model.side->address();
      }
    }
    return "claude CLI 래퍼, " + *model.cliPath;
  }
  // Without a row the text comes from the endpoint, and the protocol is added only when it is
  // known.
  if (!model.row) {
    std::string text = "로그인 서버, " + model.endpoint.provider;
    if (model.endpoint.protocolName) text += ", " + *model.endpoint.protocolName;
    return text;
  }
  std::string text = model.row->provider;
  if (model.row->protocolName) text += ", " + *model.row->protocolName;
  return text;
}

// The dispatch row: the agent and the workspace the session is published under.
std::string dispatchText(const DispatchSession& session) {
  std::string text;
  if (!session.agent.empty()) text = "agent " + session.agent;
  // The separator depends on whether the agent part was written: agent "a" with workspace "w"
  // gives "agent a · workspace w", while the workspace alone gives "workspace w".
  if (!session.workspace.empty()) text += (text.empty() ? "" : " · ") + ("workspace " + session.workspace);
  return text.empty() ? std::string("연결됨") : text;
}

}  // namespace

// Tests by doing: creates the folder when missing, then writes and removes a probe file. A
// permission check alone would not show that a write really succeeds.
bool AppModel::writable(const std::filesystem::path& folder) {
  std::error_code error;
  // An existing folder is no error here, so the error code is tested and not the returned bool.
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  const std::filesystem::path probe = folder / doctorProbe;
  // Whatever is there goes first (a link itself, never its target); a folder in its place fails the test.
  if (!files::removeFile(probe)) return false;
  // O_EXCL makes the open fail if something took the probe's name after the removal above, so the
  // test writes only to a file it created itself.
  auto file = files::openNoFollow(probe, O_WRONLY | O_CREAT | O_EXCL);
  if (!file) return false;
  constexpr std::string_view ok = "ok";
  // A short write counts as failure: both bytes must arrive.
  const bool written = ::write(file->get(), ok.data(), ok.size()) == static_cast<ssize_t>(ok.size());
  file->reset();
  // Runs after a failed write too, so that the probe is not left behind; the result needs the
  // write and this removal to succeed.
  const auto removed = files::removeFile(probe);
  return written && removed && *removed;
}

// Reads the selected session's events off the main thread. No selection, a failed read and a
// worker that returns nothing all give an empty list, which the caller cannot tell apart.
QCoro::Task<std::vector<SessionEvent>> AppModel::statusEvents() {
  QUV_REQUIRE_MAIN_THREAD();
  const auto meta = selectedMeta();
  if (!meta) co_return std::vector<SessionEvent>{};
  // The store, the gate and the id are captured by value on the main thread, so the worker never
  // reaches into `s_`.
  auto read = [store = s_.workspace->store(), gate = s_.readGate, id = meta->id](std::stop_token) {
    if (gate) gate(id);
    auto events = store.read(id);
    return events ? std::move(*events) : std::vector<SessionEvent>{};
  };
  std::optional<std::vector<SessionEvent>> events = co_await onWorker(*env_.workers, this, std::move(read));
  co_return events.value_or(std::vector<SessionEvent>{});
}

// `events` must belong to the session selected now: the other values are looked up afresh from the
// current selection, and only the permission counts and the persona fallback come from the events.
std::vector<StatusReport::Row> AppModel::statusRows(const std::vector<SessionEvent>& events) {
  const auto meta = selectedMeta();
  if (!meta) return {};
  AccountTopic& account = *topics_.account;
  StatusReport::StatusInput input;
  input.sessionID = meta->id;
  if (const auto signedIn = account.signedInAccount()) {
    const auto session = account.accountSession();
    input.account = StatusReport::login(signedIn->server.name, session ? &*session : nullptr);
  }
  if (!meta->model.empty()) input.model = meta->model;
  std::optional<QuvModel> model = account.selectedModel();
  // A session that names a model missing from the catalogue gets no fallback: its id is still
  // shown, but source and vision stay unset rather than describe the default model.
  if (!model && meta->model.empty()) {
    // A session without a model of its own runs on the default model.
    for (const QuvModel& entry : account.models()) {
      if (entry.id == account.defaultModel()) model = entry;
    }
  }
  if (model) {
    input.modelSource = modelSource(*model);
    input.vision = model->vision;
  }
  // A stored mode that cannot be parsed counts as the default mode, and the sandbox text below is
  // built from this parsed value, so the two rows agree.
  input.mode = permission_mode::fromRaw(meta->permissionMode).value_or(PermissionMode::defaultMode);
  input.startModeLayer = settings(meta->cwd)->layer(SettingItem::startMode().key);
  input.sandbox = sandbox::statusText(permission_mode::rawValue(input.mode), sandbox());
  input.contextTokens = s_.usage->contextTokens;
  if (const auto window = contextWindow()) input.window = *window;
  // Every server counts toward the total, whatever its state: two connected and one failed give 2
  // of 3.
  for (const MCPServerStatus& server : topics_.mcp->serverStatuses()) {
    ++input.mcp.total;
    if (server.state.kind == MCPServerStatus::Kind::connected) ++input.mcp.connected;
  }
  if (const auto dispatch = topics_.dispatch->shownDispatchSession()) input.dispatch = dispatchText(*dispatch);
  input.agents = static_cast<std::int64_t>(s_.workspace->agents(meta->cwd, trustCheck()).definitions.size());
  input.version = StatusReport::bundleVersion(env_.info);
  input.path = meta->cwd;
  input.permissions = PermissionStats(events);
  input.lsp = topics_.mcp->lspStatus(meta->cwd);
  const auto persona = s_.personas->find(meta->id);
  // An entry in `personas` wins over the one recorded in the transcript, even when its text is
  // empty.
  input.persona = persona != s_.personas->end() ? persona->second : persona::recorded(events);
  return StatusReport::status(input);
}

// Works without a selected session or an account, leaving out the checks that need them. It does
// more than read: the data folder test creates and removes a file on the calling thread.
std::vector<StatusReport::Check> AppModel::doctorChecks() {
  const auto meta = selectedMeta();
  AccountTopic& account = *topics_.account;
  const auto signedIn = account.signedInAccount();
  const std::optional<std::string> folder = meta ? std::optional(meta->cwd) : std::nullopt;
  StatusReport::DoctorInput input;
  if (signedIn) {
    input.signedIn = signedIn->server.name + " 계정";
    std::optional<std::string> id = account.defaultModel();
    // The session's own model comes before the default. With neither, the id becomes "" and the
    // block below is skipped, leaving model and problem unset.
    if (meta) id = !meta->model.empty() ? meta->model : account.defaultModel().value_or("");
    if (id && !id->empty()) {
      input.model = *id;
      const auto& models = account.models();
      const auto entry = std::ranges::find(models, *id, &QuvModel::id);
      if (entry == models.end()) {
        // Two different failures are told apart: an id that is not in the list, and a listed model
        // whose provider cannot be made. The provider is requested only for its error and then
        // dropped.
        input.modelProblem = "모델 목록에 없습니다";
      } else if (auto provider = account.provider(*entry, std::nullopt); !provider) {
        input.modelProblem = provider.error();
      }
    }
  }
  input.dataFolder = env_.paths.dataRoot.string();
  input.dataFolderWritable = writable(env_.paths.dataRoot);
  input.git = git_tool::path(env_.clock->monotonic());
  input.sandbox = sandbox();
  for (const MCPServerStatus& server : topics_.mcp->serverStatuses()) {
    if (server.state.kind == MCPServerStatus::Kind::failed) input.mcpFailures.push_back(server.name + ": " + server.state.text);
  }
  // This assignment replaces the whole list, so the organization key problems have to be appended
  // after it.
  input.settingsProblems = settings(folder)->problems;
  for (std::string& problem : orgKeyProblems()) input.settingsProblems.push_back(std::move(problem));
  if (meta) {
    // Only a failure to load the hooks matters here; the loaded hooks are discarded.
    if (auto hooks = sessionHooks(*meta); !hooks) input.hooksProblem = hooks.error().message;
    input.lspProblem = topics_.mcp->lspProblem(meta->cwd);
  }
  input.agentsProblem = s_.workspace->agents(folder.value_or(""), trustCheck()).problem;
  input.system = osLine();
  // A copy, so filling in the route and its problem does not change the published counters or
  // signal a change.
  TelemetryStats telemetry = *s_.telemetryStats;
  const TelemetryRoute route = signedIn ? telemetryRoute(folder) : TelemetryRoute{};
  telemetry.route = std::string(route.label());
  const auto* off = std::get_if<TelemetryRoute::Off>(&route.value);
  // Only the Off route can carry a problem; any other route clears the field.
  telemetry.problem = off != nullptr ? off->problem : std::nullopt;
  input.telemetry = std::move(telemetry);
  return StatusReport::doctor(input, QTimeZone::systemTimeZoneId().toStdString());
}

// Without memory info the memory part stays unset, but the instructions in force for the session's
// folder are still passed on.
std::vector<StatusReport::Row> AppModel::memoryRows() {
  const auto meta = selectedMeta();
  if (!meta) return {};
  std::optional<StatusReport::AutoMemory> memory;
  if (const auto info = memoryInfo()) memory = StatusReport::AutoMemory{info->on, info->digests, info->dir.string()};
  return StatusReport::memory(instructionsInForce(meta->cwd), memory);
}

}  // namespace quv::app
