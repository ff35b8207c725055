// MCPStdioTransport: an MCP server run as a child process, one JSON text per line on its standard input and
// output. The child starts with the first message, in a process group of its own registered process-wide,
// with exactly the given environment. One thread per transport moves the bytes: it writes queued lines
// whole, reads answers and the server's own requests (a "ping" is answered, every other method refused),
// keeps the tail of standard error and watches the child's exit. close() ends the input, then sends
// SIGTERM after 2 seconds and SIGKILL 1 second later. The transport is single-use: once the child has
// ended, every call fails with the reason recorded first.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <deque>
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
#include "engine/mcp/mcp_transport.h"
#include "engine/mcp/stdio_lines.h"
#include "engine/proc/child_group.h"
#include "engine/proc/process_spawn.h"

namespace quv {

struct MCPStdioOptions {
  Clock* clock = nullptr;           // the waits of close(); nothing: the system clock
  ChildGroups* registry = nullptr;  // nothing: ChildGroups::shared()
};

class MCPStdioTransport final : public MCPTransport {
 public:
  // The longest line the server may send; a longer one ends the connection.
  static constexpr std::size_t maxLineBytes = 32 * 1024 * 1024;
  static constexpr std::size_t stderrTailBytes = 2048;
  // close(): how long the child has to leave after its input ends, and after SIGTERM.
  static constexpr std::chrono::seconds endOfInputGrace{2};
  static constexpr std::chrono::seconds termGrace{1};

  using Options = MCPStdioOptions;

  // `executable` is a path used as given (never looked up); `environment` is the child's whole environment;
  // without `directory` the child starts in this process's folder. Nothing starts yet.
  MCPStdioTransport(std::string executable, std::vector<std::string> arguments, Environment environment,
                    std::optional<std::filesystem::path> directory, Options options = {});
  ~MCPStdioTransport() override;
  MCPStdioTransport(const MCPStdioTransport&) = delete;
  MCPStdioTransport& operator=(const MCPStdioTransport&) = delete;

  std::expected<JSONValue, MCPFailure> request(const JSONValue& message, std::stop_token stop = {},
                                               const std::optional<std::string>& callingSession = {}) override;
  std::expected<void, MCPFailure> notify(const JSONValue& message, std::stop_token stop = {}) override;
  void setProtocolVersion(std::string) override {}
  void close() override;

  // The key a request waits under: a string id is itself, a whole number its integer digits ("3" for 3 and
  // 3.0), another number its shortest form ("1.5"); anything else, and no id, the empty text.
  static std::string key(const JSONValue* id);
  // The child's pid once launched, else 0.
  pid_t pid() const;
  // Requests waiting for their answer.
  std::size_t waiting() const;

 private:
  template <class T>
  class OneShot;
  using Answer = OneShot<std::expected<JSONValue, MCPFailure>>;
  using Delivery = OneShot<std::expected<void, MCPFailure>>;
  struct OutLine {
    std::shared_ptr<const std::string> bytes;
    std::size_t written = 0;
    bool started = false;                // the I/O thread has begun writing it: it goes out whole
    std::shared_ptr<Answer> answer;      // a request's waiter, failed when its line cannot be written
    std::shared_ptr<Delivery> delivery;  // a notification's sender, told when its line is out
  };

  std::expected<void, MCPFailure> startLocked();
  std::expected<void, MCPFailure> enqueue(std::string line, std::shared_ptr<Answer> answer,
                                          std::shared_ptr<Delivery> delivery);
  bool dropQueued(const void* owner);
  bool takeWaiter(const std::string& key, const Answer* answer);
  void wake();
  void run();
  bool writeQueued(int fd);
  void failQueued(const MCPFailure& failure);
  // Takes `count` bytes just read into the line buffer's space.
  void received(std::size_t count);
  void handle(JSONValue message);
  void keepStderr(std::string_view bytes);
  void end(const std::string& reason);
  std::string endedText(const std::string& fallback) const;
  bool waitForExit(Duration limit);
  void signalChild(int signo, const ChildGroup& group);

  const std::string executable_;
  const std::vector<std::string> arguments_;
  const Environment environment_;
  const std::optional<std::filesystem::path> directory_;
  Clock& clock_;
  ChildGroups& registry_;

  mutable std::mutex lock;
  bool launched_ = false;
  bool closeCalled_ = false;
  pid_t pid_ = 0;
  std::shared_ptr<ChildGroup> group_;
  bool inputOpen_ = false;                   // messages can still be queued for the child's input
  std::optional<std::string> inputFailure_;  // why writing to the child failed, when it did
  bool closeInput_ = false;                  // the I/O thread is to end the child's input
  bool stopReading_ = false;                 // the I/O thread is to stop reading and only wait for the exit
  std::deque<OutLine> queue_;                // lines waiting to be written, the first perhaps in part
  std::string stderrTail_;
  std::multimap<std::string, std::shared_ptr<Answer>> pending_;
  std::optional<std::string> ended_;

  // Owned by the I/O thread once it runs (created before it starts).
  files::UniqueFd input_, output_, errors_, exitFd_, wake_;
  StdioLines lines_{maxLineBytes};
  bool overflowed_ = false;

  std::stop_source exited_;  // requested once the child has been reaped
  std::thread io_;
};

}  // namespace quv
