// The language servers of each working folder: one service per folder text, built from the folder's merged
// "lsp" value and kept while that value stays equal, so its servers run from one run to the next. The
// service reports on its own worker thread; its reports hop to the main thread and reach the transcript
// only while the shown session runs in that folder. Nothing starts once a paired device has driven the app.
// First: the service's headers use a name Qt's headers define as a macro.
#include "engine/lsp/lsp_service.h"

#include <QtCore/QPointer>

#include <thread>

#include "app/model/app_model.h"
#include "app/model/mcp/mcp_model.h"
#include "app/model/runtime/main_thread.h"
#include "core/settings/mcp_launch.h"
#include "core/status/lsp_launch.h"
#include "core/status/lsp_text.h"
#include "engine/policy/permissions/remote_guard_flag.h"

namespace quv::app {
namespace {

std::optional<JSONValue> lspSetting(AppModel& model, const std::string& folder) {
  const auto loaded = model.settings(folder);
  return loaded ? loaded->lsp() : std::nullopt;
}

}  // namespace

std::expected<std::shared_ptr<DiagnosticsService>, std::string> MCPModels::lspService(const std::string& folder) {
  if (RemoteGuardFlag::process().isOn()) return nullptr;
  const std::optional<JSONValue> setting = lspSetting(model_, folder);
  const auto cached = lspServices_.find(folder);
  if (cached != lspServices_.end() && cached->second.setting == setting) return cached->second.service;

  const Environment& environment = model_.env().environment;
  const std::optional<std::string> shell = options_.accountShell ? options_.accountShell() : mcp_launch::accountShell();
  auto made = LSPService::make(folder, setting ? &*setting : nullptr, lsp_launch::launch(environment, shell),
                               lsp_launch::locate(environment, shell));
  if (!made) return std::unexpected(lsp_text::problem(made.error().describe()));
  std::shared_ptr<LSPService> service = *made;

  if (cached != lspServices_.end() && cached->second.service) {
    // Closing joins the service's worker and shuts its servers down: not on the main thread.
    (void)model_.env().workers->submit([old = cached->second.service](std::stop_token) { old->close(); });
  }
  if (service) {
    QPointer self(this);
    service->onUpdate = [self, folder](const LSPFileDiagnostics& file) {
      postToMain(self.data(), [self, folder, file] {
        if (!self || self->model_.runningCwd() != folder) return;
        self->model_.state().transcript.modify([&](ChatTranscript& transcript) { transcript.addDiagnostics(file); });
      });
    };
    service->onWarning = [self, folder](const LSPWarning& warning) {
      postToMain(self.data(), [self, folder, text = lsp_text::reason(warning)] {
        if (self) self->model_.lspWarning(folder, text);
      });
    };
  }
  lspServices_[folder] = LSPEntry{setting, service};
  return std::shared_ptr<DiagnosticsService>(service);
}

std::string MCPModels::lspStatus(const std::string& folder) {
  std::vector<std::string> running;
  std::vector<std::string> failed;
  if (const auto cached = lspServices_.find(folder); cached != lspServices_.end() && cached->second.service) {
    running = cached->second.service->running();
    failed = cached->second.service->failedLanguages();
  }
  const std::optional<JSONValue> setting = lspSetting(model_, folder);
  return lsp_text::status(setting ? &*setting : nullptr, running, failed);
}

std::optional<std::string> MCPModels::lspProblem(const std::string& folder) {
  const std::optional<JSONValue> setting = lspSetting(model_, folder);
  auto parsed = lsp_config::parse(setting ? &*setting : nullptr);
  if (parsed) return std::nullopt;
  return lsp_text::problem(parsed.error().describe());
}

std::function<void()> MCPModels::closeLSP() {
  std::vector<std::shared_ptr<LSPService>> services;
  for (auto& [folder, entry] : lspServices_) {
    if (entry.service) services.push_back(std::move(entry.service));
  }
  lspServices_.clear();
  if (services.empty()) return {};
  return [services = std::move(services)] {
    std::vector<std::jthread> closing;
    for (const auto& service : services) closing.emplace_back([service] { service->close(); });
  };
}

}  // namespace quv::app
