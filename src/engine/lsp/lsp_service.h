// LSPService: language-server diagnostics for the agent of one working folder. Each edited file goes, by its
// extension, to its language's server (started on the first edit of that language); one worker thread
// handles the edits strictly in order, waits briefly for each file's diagnostics and keeps a summary line
// for every file with problems until the agent drains them before its next model call. A language whose
// server is missing, fails or ends is switched off for the service's life with one warning.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/agent/agent_seams.h"
#include "engine/base/clock.h"
#include "engine/lsp/lsp_client.h"
#include "engine/lsp/lsp_config.h"
#include "engine/lsp/lsp_diagnostic.h"
#include "engine/lsp/lsp_signal.h"
#include "engine/lsp/lsp_warning.h"

namespace quv {

class LSPService final : public DiagnosticsService {
 public:
  using Launch = std::function<LSPLaunch(const LSPServer&)>;
  using Locate = std::function<bool(const std::string& command)>;

  static constexpr double diagWaitDefault = 1.5;
  static constexpr double drainWaitDefault = 2.0;

  // Parses the "lsp" value (nullptr when the settings name none); nullptr when no server is configured.
  static std::expected<std::shared_ptr<LSPService>, lsp_config::Problem> make(std::string cwd, const JSONValue* setting,
                                                                              Launch launch = plainLaunch,
                                                                              Locate locate = onPath);
  // When two servers claim one extension, the language id that sorts last wins.
  LSPService(std::string cwd, lsp_config::Servers servers, Launch launch = plainLaunch, Locate locate = onPath);
  ~LSPService() override;
  LSPService(const LSPService&) = delete;
  LSPService& operator=(const LSPService&) = delete;

  // Set by the owner right after construction, before the first edit.
  double diagWait = diagWaitDefault;
  double drainWait = drainWaitDefault;
  std::function<void(const LSPFileDiagnostics&)> onUpdate;  // on the worker thread
  std::function<void(const LSPWarning&)> onWarning;        // on the worker thread, once per language
  Clock* clock = nullptr;                                   // the waits; nothing: the system clock
  LSPClientOptions clientOptions;

  // Reads the file (a regular file only, so a FIFO never blocks) and queues it; never waits for a server.
  void afterEdit(std::string_view path) override;
  // The summary lines gathered since the last drain, joined by line breaks; waits up to drainWait while
  // edits are in flight.
  std::optional<std::string> drain(std::stop_token stop) override;
  // Stops the service: queued edits are dropped, a waiting drain returns, every client is shut down.
  void close();

  const std::string& cwd() const { return cwd_; }
  // The languages whose servers run, and those switched off, each sorted.
  std::vector<std::string> running() const;
  std::vector<std::string> failedLanguages() const;
  // The language of a path by its extension (lower-cased, with "."), or nothing.
  std::optional<std::string> language(std::string_view path) const;

  // "/usr/bin/env" with the command and its arguments, in this process's environment without the
  // variables of the system's own keys, with the server's env over it.
  static LSPLaunch plainLaunch(const LSPServer& server);
  // A command with "/" is available when it is an executable file; a bare name when a folder of PATH
  // holds an executable file of that name.
  static bool onPath(const std::string& command);
  // "file://" and the standardised path ("~" expanded, ".", ".." and doubled slashes resolved),
  // percent-encoded where a URI path does not allow the character.
  static std::string fileURI(std::string_view path);

 private:
  struct Edit {
    std::string path;
    std::string language;
    std::string text;
  };
  void work(std::stop_token stop);
  void handle(const Edit& edit, std::stop_token stop);
  std::shared_ptr<LSPClient> client(const std::string& language, std::stop_token stop);
  void fail(LSPWarning warning);
  Clock& waitClock() const { return clock ? *clock : Clock::system(); }

  const std::string cwd_;
  const lsp_config::Servers servers_;
  std::map<std::string, std::string> byExtension_;
  const Launch launch_;
  const Locate locate_;

  mutable std::mutex lock;
  std::condition_variable_any queued_;
  std::map<std::string, std::shared_ptr<LSPClient>> clients_;
  std::set<std::string> failed_;
  std::set<std::string> opened_;
  std::map<std::string, std::int64_t> versions_;
  std::vector<std::string> pending_;
  std::deque<Edit> queue_;
  bool working_ = false;
  std::int64_t inflight_ = 0;
  std::shared_ptr<LSPSignal> idle_;
  bool closed_ = false;
  std::jthread worker_;  // started with the first edit
};

}  // namespace quv
