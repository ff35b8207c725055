// LSPClient: one running language server. The child starts in a process group of its own, registered
// process-wide, with exactly the given environment; one thread reads its output, keeps the tail of its error
// output and watches its exit. The client performs the initialize handshake, sends whole documents as they
// are opened and changed, answers every request of the server with a null result, keeps the diagnostics
// last published for each document and lets a caller wait a bounded time for the next ones. close() asks
// the server to shut down, then ends its group: SIGTERM after 2 seconds, SIGKILL 1 second later.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/base/clock.h"
#include "engine/base/files.h"
#include "engine/json/json_value.h"
#include "engine/lsp/lsp_config.h"
#include "engine/lsp/lsp_diagnostic.h"
#include "engine/lsp/lsp_frame.h"
#include "engine/lsp/lsp_signal.h"
#include "engine/proc/child_group.h"
#include "engine/proc/process_spawn.h"

namespace quv {

// How to start a server: the executable's path (used as given), its arguments and its whole environment.
struct LSPLaunch {
  std::string executable;
  std::vector<std::string> arguments;
  Environment environment;
  bool operator==(const LSPLaunch&) const = default;
};

struct LSPClientOptions {
  Clock* clock = nullptr;           // the waits of start() and close(); nothing: the system clock
  ChildGroups* registry = nullptr;  // nothing: ChildGroups::shared()
};

class LSPClient {
 public:
  static constexpr std::size_t stderrTailBytes = 8192;
  static constexpr std::size_t stderrShownBytes = 400;
  static constexpr std::int64_t shutdownID = 9000;

  // Starts the server and completes the handshake within the server's start-up limit (10 s when it is not
  // above 0). A launch failure gives the system's text; every other failure closes the client first and
  // gives the "lsp: <command> …" text. A requested `stop` ends the handshake wait early.
  static std::expected<std::shared_ptr<LSPClient>, lsp_config::Problem> start(
      const LSPServer& server, const LSPLaunch& launch, const std::string& rootURI,
      const std::optional<std::filesystem::path>& directory, LSPClientOptions options = {}, std::stop_token stop = {});

  ~LSPClient();
  LSPClient(const LSPClient&) = delete;
  LSPClient& operator=(const LSPClient&) = delete;

  // The open and change notifications, whole frames written one at a time from any thread. They fail with
  // "client closed" after close(), or with the pipe's error (a server that has gone gives "Broken pipe").
  std::expected<void, lsp_config::Problem> didOpen(const std::string& uri, const std::string& languageID,
                                                   const std::string& text);
  std::expected<void, lsp_config::Problem> didChange(const std::string& uri, const std::string& text,
                                                     std::int64_t version);
  // The diagnostics of the document after waiting at most `timeout` for the server to publish for it; what
  // was published before when the time runs out; at once what is stored when the server has ended.
  std::vector<LSPDiagnostic> waitDiagnostics(const std::string& uri, Duration timeout, std::stop_token stop = {});
  // The same in two steps, so that a publish that comes right after a write is not missed: register for the
  // document's next diagnostics before writing (a fired signal when the server has ended), then wait.
  std::shared_ptr<LSPSignal> nextPublish(const std::string& uri);
  std::vector<LSPDiagnostic> waitFor(const std::string& uri, const std::shared_ptr<LSPSignal>& publish,
                                     Duration timeout, std::stop_token stop = {});

  // True until the server's output ends, the process terminates or a malformed frame arrives.
  bool isRunning() const { return !done_.fired(); }
  // The last 400 bytes of the server's error output, trimmed; "(no stderr)" when that is empty.
  std::string stderrText() const;
  // Shuts the server down and ends its process group; later calls do nothing.
  void close();

  pid_t pid() const;
  std::shared_ptr<ChildGroup> group() const;

 private:
  LSPClient(std::string command, LSPClientOptions options);
  std::expected<void, lsp_config::Problem> spawn(const LSPLaunch& launch,
                                                 const std::optional<std::filesystem::path>& directory);
  void pump();
  void received(std::string_view data);
  void handle(const JSONValue& message);
  void ended();
  std::expected<void, lsp_config::Problem> send(const JSONValue& message);
  // Answers from the pump thread never wait for another frame to finish: they queue, and whoever holds
  // the write lock writes them after its own frame.
  void answer(const JSONValue& message);
  void flushAnswers();
  void writeAnswersLocked(int fd);
  // Writes the frame while holding writeLock_; `mayWait` false gives up when the pipe is full.
  std::expected<void, lsp_config::Problem> writeFrame(int fd, std::string_view frame, bool mayWait);
  void stopPump();

  const std::string command_;
  Clock& clock_;
  ChildGroups& registry_;

  mutable std::mutex lock;
  pid_t pid_ = 0;
  std::shared_ptr<ChildGroup> group_;
  files::UniqueFd stdin_;
  LSPReceiveBuffer buffer_;
  bool broken_ = false;
  std::string stderrTail_;
  std::map<std::string, std::vector<LSPDiagnostic>, std::less<>> latest_;
  std::map<std::string, std::vector<std::shared_ptr<LSPSignal>>, std::less<>> waiters_;
  std::optional<std::string> initError_;
  std::vector<std::string> answers_;  // frames waiting for the write lock
  bool closed_ = false;
  bool reaped_ = false;

  LSPSignal initialized_;  // the first response of any kind
  LSPSignal done_;         // output ended, process terminated or stream broken
  LSPSignal errDone_;      // error output ended
  LSPSignal exited_;       // the process terminated (and was reaped)

  std::mutex writeLock_;   // held for one whole frame
  files::UniqueFd abort_;  // an eventfd: set by close() so that a write waiting on a full pipe gives up
  files::UniqueFd wake_;   // an eventfd: set to stop the pump thread
  files::UniqueFd stdout_;
  files::UniqueFd stderr_;
  files::UniqueFd pidfd_;
  std::thread pump_;
};

}  // namespace quv
