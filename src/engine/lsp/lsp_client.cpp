/*
 * Runs a language server as a child process and exchanges JSON-RPC frames with it over pipes.
 * start() spawns it, sends initialize and waits for the pump thread to report a response or the
 * end; after that the pump turns output into stored diagnostics and fired signals while callers
 * write from their own threads. writeLock_ covers the input pipe for a whole frame and lock covers
 * the shared fields; where both are held, writeLock_ is taken first. Signals that others wait on
 * are fired after lock is released. Closing has to wake a blocked writer before it can take
 * writeLock_, and joins the pump last.
 */
#include "engine/lsp/lsp_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "engine/base/text.h"
#include "engine/lsp/lsp_messages.h"
#include "engine/proc/process_fd.h"

namespace quv {

namespace {

using Problem = lsp_config::Problem;

Problem systemProblem(int code) { return Problem{std::system_category().message(code)}; }

// Null params leave the member out altogether, as for "exit"; an empty object is kept, as for
// "initialized".
JSONValue notification(std::string method, JSONValue params) {
  JSONObject message{{"jsonrpc", "2.0"}, {"method", std::move(method)}};
  if (!params.isNull()) message["params"] = std::move(params);
  return message;
}

void setEvent(const files::UniqueFd& fd) {
  // An eventfd takes an 8-byte integer. Nothing reads the counter back, so once set the descriptor
  // stays readable and later polls on it return at once.
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(fd.get(), &one, sizeof one);
}

}  // namespace

LSPClient::LSPClient(std::string command, LSPClientOptions options)
    : command_(std::move(command)),
      clock_(options.clock ? *options.clock : Clock::system()),
      registry_(options.registry ? *options.registry : ChildGroups::shared()),
      abort_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LSPClient::~LSPClient() {
  // pump_ is joinable once spawn() has succeeded and until stopPump() has joined it. Destroying a
  // std::thread that is still joinable ends the program, so the join below cannot be left out.
  if (pump_.joinable()) {
    // Not closed by its owner: end the group at once.
    std::shared_ptr<ChildGroup> group = this->group();
    if (group) {
      group->signal(SIGKILL);
      group->killGroup();
      registry_.remove(group.get());
    }
    stopPump();
  }
}

std::expected<void, Problem> LSPClient::spawn(const LSPLaunch& launch,
                                              const std::optional<std::filesystem::path>& directory) {
  // A server that has gone must show as a write error, not end this process.
  ::signal(SIGPIPE, SIG_IGN);
  // Each pair goes into UniqueFd before the next pipe2(), so an early return closes whatever was
  // opened. O_CLOEXEC keeps the descriptors from staying open in other programs this process
  // starts.
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return std::unexpected(systemProblem(errno));
  files::UniqueFd inRead(in[0]), inWrite(in[1]);
  if (::pipe2(out, O_CLOEXEC) != 0) return std::unexpected(systemProblem(errno));
  files::UniqueFd outRead(out[0]), outWrite(out[1]);
  if (::pipe2(err, O_CLOEXEC) != 0) return std::unexpected(systemProblem(errno));
  files::UniqueFd errRead(err[0]), errWrite(err[1]);

  ProcessSpec spec;
  spec.argv.push_back(launch.executable);
  spec.argv.insert(spec.argv.end(), launch.arguments.begin(), launch.arguments.end());
  if (directory) spec.cwd = *directory;
  spec.env = launch.environment;
  spec.stdinFd = inRead.get();
  spec.stdoutFd = outWrite.get();
  spec.stderrFd = errWrite.get();
  auto pid = spawnProcess(spec);
  if (!pid) return std::unexpected(Problem{pid.error().describe()});
  // The parent must drop the child's ends. While it held a write end of stdout or stderr, the pump
  // would not see end of file there, and while it held the read end of stdin, writing to a dead
  // server would not fail.
  inRead.reset();
  outWrite.reset();
  errWrite.reset();
  // Writes wait in poll(), where close() can end them.
  ::fcntl(inWrite.get(), F_SETFL, ::fcntl(inWrite.get(), F_GETFL) | O_NONBLOCK);

  auto group = std::make_shared<ChildGroup>(*pid);
  registry_.add(group);
  {
    std::lock_guard g(lock);
    pid_ = *pid;
    group_ = group;
    stdin_ = std::move(inWrite);
  }
  // These three are set without the lock because the pump does not exist yet. It reads them
  // unlocked, so the thread has to be started after them.
  stdout_ = std::move(outRead);
  stderr_ = std::move(errRead);
  pidfd_ = files::UniqueFd(process_fd::open(*pid));
  pump_ = std::thread([this] { pump(); });
  return {};
}

void LSPClient::pump() {
  // If no pidfd could be opened, running starts false: the loop then ends with the two outputs,
  // and the child is reaped in stopPump().
  bool outOpen = true, errOpen = true, running = pidfd_.get() >= 0;
  std::string chunk(64 * 1024, '\0');
  while (outOpen || errOpen || running) {
    // poll() skips negative descriptors. A pipe at end of file stays ready for good, so a finished
    // source is replaced by -1; otherwise the loop would spin until the others ended too.
    pollfd fds[4] = {{outOpen ? stdout_.get() : -1, POLLIN, 0},
                     {errOpen ? stderr_.get() : -1, POLLIN, 0},
                     {running ? pidfd_.get() : -1, POLLIN, 0},
                     {wake_.get(), POLLIN, 0}};
    if (::poll(fds, 4, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Checked before the outputs: once asked to stop, the pump leaves without reading what is
    // still in the pipes.
    if (fds[3].revents != 0) break;
    // Any event counts, not just POLLIN, because a closed pipe may report only POLLHUP; the read
    // then returns 0 and marks the end.
    if (fds[0].revents != 0) {
      const ssize_t n = ::read(stdout_.get(), chunk.data(), chunk.size());
      if (n > 0) {
        received(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        outOpen = false;
        ended();
      }
    }
    if (fds[1].revents != 0) {
      const ssize_t n = ::read(stderr_.get(), chunk.data(), chunk.size());
      if (n > 0) {
        std::lock_guard g(lock);
        stderrTail_.append(chunk.data(), static_cast<std::size_t>(n));
        // Drops the oldest bytes. With 8000 held and 1000 arriving, the size is 9000 and the first
        // 808 go, which leaves 8192.
        if (stderrTail_.size() > stderrTailBytes) stderrTail_.erase(0, stderrTail_.size() - stderrTailBytes);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        errOpen = false;
        errDone_.fire();
      }
    }
    if (fds[2].revents != 0) {
      // The pidfd becomes readable when the process terminates, so this waitpid() does not hold up
      // the loop. reaped_ keeps stopPump() from waiting for the same pid again, when the number
      // may already belong to another child.
      int status = 0;
      pid_t pid = this->pid();
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      {
        std::lock_guard g(lock);
        reaped_ = true;
      }
      running = false;
      exited_.fire();
      ended();
    }
  }
}

void LSPClient::received(std::string_view data) {
  // Frames are views into the buffer, so they are parsed under the lock; they are handled after it.
  std::vector<JSONValue> messages;
  bool broke = false;
  {
    std::lock_guard g(lock);
    // After a malformed frame the frame boundaries are lost, so all later output is ignored.
    if (broken_) return;
    buffer_.append(data);
    while (true) {
      auto body = lsp_frame::next(buffer_);
      if (!body) {
        broken_ = broke = true;
        break;
      }
      // No complete frame yet: the rest stays in buffer_ until more output arrives.
      if (!*body) break;
      const std::string_view bytes = **body;
      // Invalid UTF-8 is repaired before parsing instead of costing the whole message. A body that
      // still does not parse is skipped, and the stream goes on.
      auto message = text::isValidUTF8(bytes) ? JSONValue::parse(bytes) : JSONValue::parse(text::repairUTF8(bytes));
      if (message) messages.push_back(std::move(*message));
    }
  }
  // handle() takes lock itself and std::mutex is not recursive, so it must run outside the block
  // above. Messages that came before a malformed frame are still handled before ended() reports
  // the break.
  for (const JSONValue& message : messages) handle(message);
  if (broke) ended();
}

void LSPClient::handle(const JSONValue& message) {
  const JSONValue* id = message.find("id");
  const JSONValue* methodValue = message.find("method");
  const std::string method = methodValue && methodValue->isString() ? *methodValue->asString() : std::string();
  if (id && !id->isNull()) {
    if (!method.empty()) {
      // A request of the server: this client offers nothing, so every answer is empty.
      answer(JSONObject{{"id", *id}, {"jsonrpc", "2.0"}, {"result", nullptr}});
      return;
    }
    // An id without a method marks a response. Its id is not compared with the one sent, so the
    // first response of any sort completes the handshake. The error has to be stored before
    // initialized_ fires, because start() reads initError_ as soon as it wakes.
    if (const JSONValue* error = message.find("error"); error && error->isObject()) {
      const JSONValue* text = error->find("message");
      std::lock_guard g(lock);
      if (!initError_) initError_ = text && text->isString() ? *text->asString() : std::string("error");
    }
    initialized_.fire();
    return;
  }
  if (method != "textDocument/publishDiagnostics") return;
  const JSONValue* params = message.find("params");
  const JSONValue* uri = params ? params->find("uri") : nullptr;
  if (!params || !params->isObject() || !uri || !uri->isString()) return;
  std::vector<LSPDiagnostic> list = LSPDiagnostic::listFrom(params->find("diagnostics"));
  std::vector<std::shared_ptr<LSPSignal>> wake;
  {
    std::lock_guard g(lock);
    // The new list replaces the old one whole. It is stored under the same lock that takes the
    // waiters out, so whoever is woken finds it in latest_. Each registration serves one publish:
    // the next one needs a new signal.
    latest_[*uri->asString()] = std::move(list);
    if (auto it = waiters_.find(*uri->asString()); it != waiters_.end()) {
      wake = std::move(it->second);
      waiters_.erase(it);
    }
  }
  for (const auto& signal : wake) signal->fire();
}

void LSPClient::ended() {
  // Fired before lock is taken. nextPublish() tests done_ under lock, so a new signal is either in
  // waiters_ before the loop below runs or is fired there at once; in the other order one could be
  // left waiting. This method can run more than once, for instance at the end of stdout and again
  // at process exit; a later run finds no waiters.
  done_.fire();
  std::vector<std::shared_ptr<LSPSignal>> wake;
  {
    std::lock_guard g(lock);
    for (auto& [uri, signals] : waiters_) {
      for (auto& signal : signals) wake.push_back(std::move(signal));
    }
    waiters_.clear();
  }
  for (const auto& signal : wake) signal->fire();
}

// Loops because a non-blocking pipe may take only part of a frame. For example, 100000 bytes into
// an empty pipe of 65536 can go out as 65536 first, with the other 34464 waiting in poll() for
// room. The caller must hold writeLock_ throughout, or another frame could land in the middle.
std::expected<void, Problem> LSPClient::writeFrame(int fd, std::string_view frame, bool mayWait) {
  while (!frame.empty()) {
    const ssize_t n = ::write(fd, frame.data(), frame.size());
    if (n > 0) {
      frame.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return std::unexpected(systemProblem(errno));
    if (!mayWait) return std::unexpected(systemProblem(EAGAIN));
    pollfd fds[2] = {{fd, POLLOUT, 0}, {abort_.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return std::unexpected(systemProblem(errno));
    // Tested even when the pipe has room as well, so closing wins over finishing the frame.
    if (fds[1].revents != 0) return std::unexpected(Problem{std::string(lsp_messages::clientClosed)});
  }
  return {};
}

std::expected<void, Problem> LSPClient::send(const JSONValue& message) {
  const std::string frame = lsp_frame::encode(message);
  std::expected<void, Problem> written;
  {
    std::lock_guard w(writeLock_);
    int fd = -1;
    {
      // lock is held only to fetch the descriptor, not during the write. The pump needs it to
      // store output, and a server that cannot get rid of its output may stop reading its input,
      // which would leave both sides stuck.
      std::lock_guard g(lock);
      if (!stdin_) return std::unexpected(Problem{std::string(lsp_messages::clientClosed)});
      fd = stdin_.get();
    }
    // close() takes writeLock_ before it closes the descriptor, so it stays ours for the whole frame.
    written = writeFrame(fd, frame, true);
    if (written) writeAnswersLocked(fd);
  }
  // An answer queued while this frame was written, after the flush above, is written now.
  flushAnswers();
  return written;
}

void LSPClient::answer(const JSONValue& message) {
  {
    std::lock_guard g(lock);
    answers_.push_back(lsp_frame::encode(message));
  }
  flushAnswers();
}

void LSPClient::flushAnswers() {
  while (true) {
    {
      std::unique_lock w(writeLock_, std::try_to_lock);
      // The holder writes the queue after its frame and then looks again.
      if (!w.owns_lock()) return;
      int fd = -1;
      {
        std::lock_guard g(lock);
        if (!stdin_) {
          answers_.clear();
          return;
        }
        fd = stdin_.get();
      }
      writeAnswersLocked(fd);
    }
    // writeLock_ is free again here. A thread that queued an answer while it was held failed its
    // try_lock and left, so the queue is looked at once more; looking only before the release
    // would leave a gap in which an answer stays behind.
    std::lock_guard g(lock);
    if (answers_.empty() || !stdin_) return;
  }
}

void LSPClient::writeAnswersLocked(int fd) {
  // The queue is swapped out under lock and written without it, in the order it was filled. The
  // first failed write also drops the rest of the batch.
  std::vector<std::string> frames;
  {
    std::lock_guard g(lock);
    frames.swap(answers_);
  }
  // A failed answer is dropped: the server's end shows elsewhere.
  for (const std::string& frame : frames) {
    if (!writeFrame(fd, frame, true)) return;
  }
}

std::expected<std::shared_ptr<LSPClient>, Problem> LSPClient::start(
    const LSPServer& server, const LSPLaunch& launch, const std::string& rootURI,
    const std::optional<std::filesystem::path>& directory, LSPClientOptions options, std::stop_token stop) {
  // The constructor is private, so std::make_shared cannot reach it. If spawn() fails the pump was
  // not started, and the destructor has nothing to end.
  std::shared_ptr<LSPClient> client(new LSPClient(server.command, options));
  if (auto spawned = client->spawn(launch, directory); !spawned) return std::unexpected(spawned.error());
  Clock& clock = client->clock_;
  const std::string& command = server.command;
  auto exitedEarly = [&] {
    // The exit can be noticed while error output is still in the pipe, so the end of that output
    // gets up to a second to arrive before its text goes into the message.
    client->errDone_.wait(std::chrono::seconds(1), clock);
    std::string text = client->stderrText();
    client->close();
    return std::unexpected(Problem{lsp_messages::exitedBeforeInitialize(command, text)});
  };

  JSONObject capabilities{{"textDocument", JSONObject{{"publishDiagnostics", JSONObject{}}}}};
  JSONObject params{{"processId", static_cast<long long>(::getpid())},
                    {"rootUri", rootURI},
                    {"capabilities", std::move(capabilities)}};
  JSONValue initialize =
      JSONObject{{"id", 1}, {"jsonrpc", "2.0"}, {"method", "initialize"}, {"params", std::move(params)}};
  if (auto written = client->send(initialize); !written) {
    // A failed write often means the server has just died, before the pump has noticed. Half a
    // second lets done_ fire, so that the caller gets the server's own error output instead of a
    // bare pipe error.
    client->done_.wait(std::chrono::milliseconds(500), clock);
    if (client->done_.fired()) return exitedEarly();
    client->close();
    return std::unexpected(Problem{lsp_messages::startWriteFailed(command, written.error().message)});
  }

  const double limit = server.startupTimeout > 0 ? server.startupTimeout : lsp_config::startupTimeoutDefault;
  LSPSignal::waitAny({&client->initialized_, &client->done_}, durationFromSeconds(limit), clock, stop);
  // Tested before done_ and stop: a response that arrived counts even if the server ended or a
  // stop was requested in the same moment. The client returned may then already report that it is
  // not running.
  if (client->initialized_.fired()) {
    std::optional<std::string> error;
    {
      std::lock_guard g(client->lock);
      error = client->initError_;
    }
    if (error) {
      client->close();
      return std::unexpected(Problem{lsp_messages::failedToInitialize(command, *error)});
    }
    (void)client->send(notification("initialized", JSONObject{}));
    return client;
  }
  if (client->done_.fired()) return exitedEarly();
  client->close();
  if (stop.stop_requested()) return std::unexpected(Problem{lsp_messages::handshakeCancelled(command)});
  return std::unexpected(Problem{lsp_messages::handshakeTimedOut(command, limit)});
}

std::expected<void, Problem> LSPClient::didOpen(const std::string& uri, const std::string& languageID,
                                                const std::string& text) {
  // The document opens at version 1. didChange() sends the version it is given, so counting up
  // from there is left to the caller.
  JSONObject document{{"uri", uri}, {"languageId", languageID}, {"version", 1}, {"text", text}};
  return send(notification("textDocument/didOpen", JSONObject{{"textDocument", std::move(document)}}));
}

std::expected<void, Problem> LSPClient::didChange(const std::string& uri, const std::string& text,
                                                  std::int64_t version) {
  // A change without a range replaces the whole text, so no earlier text has to be kept to compute
  // a difference.
  JSONObject params{{"textDocument", JSONObject{{"uri", uri}, {"version", static_cast<long long>(version)}}},
                    {"contentChanges", JSONArray{JSONObject{{"text", text}}}}};
  return send(notification("textDocument/didChange", std::move(params)));
}

std::vector<LSPDiagnostic> LSPClient::waitDiagnostics(const std::string& uri, Duration timeout, std::stop_token stop) {
  return waitFor(uri, nextPublish(uri), timeout, std::move(stop));
}

std::shared_ptr<LSPSignal> LSPClient::nextPublish(const std::string& uri) {
  auto signal = std::make_shared<LSPSignal>();
  std::lock_guard g(lock);
  if (done_.fired()) {
    signal->fire();
  } else {
    waiters_[uri].push_back(signal);
  }
  return signal;
}

std::vector<LSPDiagnostic> LSPClient::waitFor(const std::string& uri, const std::shared_ptr<LSPSignal>& publish,
                                              Duration timeout, std::stop_token stop) {
  // A publish, a timeout and a requested stop all continue the same way: the result is whatever
  // latest_ holds now.
  publish->wait(timeout, clock_, std::move(stop));
  std::lock_guard g(lock);
  // A wait that ran out leaves no signal behind.
  if (auto it = waiters_.find(uri); it != waiters_.end()) {
    // Only this caller's signal is removed; others waiting for the same document stay registered.
    std::erase(it->second, publish);
    if (it->second.empty()) waiters_.erase(it);
  }
  auto it = latest_.find(uri);
  // A document with nothing published gives an empty list, the same as one published without
  // diagnostics.
  return it == latest_.end() ? std::vector<LSPDiagnostic>{} : it->second;
}

std::string LSPClient::stderrText() const {
  std::string tail;
  {
    std::lock_guard g(lock);
    // The cut is made in bytes and may split a character, so the UTF-8 repair has to come after
    // it. With 8192 bytes held, the text starts at byte 7792.
    tail =
        stderrTail_.size() > stderrShownBytes ? stderrTail_.substr(stderrTail_.size() - stderrShownBytes) : stderrTail_;
  }
  const std::string text(text::trim(text::repairUTF8(tail), text::TrimSet::whitespacesAndNewlines));
  return text.empty() ? "(no stderr)" : text;
}

pid_t LSPClient::pid() const {
  std::lock_guard g(lock);
  return pid_;
}

std::shared_ptr<ChildGroup> LSPClient::group() const {
  std::lock_guard g(lock);
  return group_;
}

void LSPClient::close() {
  {
    std::lock_guard g(lock);
    // A second caller returns at once, possibly while the first is still waiting for the server to
    // exit.
    if (closed_) return;
    closed_ = true;
  }
  // Shutdown and exit go out only when no other frame is under way, and never wait for room in the pipe:
  // a server that does not read is ended below anyway.
  {
    std::unique_lock w(writeLock_, std::try_to_lock);
    int fd = -1;
    {
      std::lock_guard g(lock);
      fd = stdin_ ? stdin_.get() : -1;
    }
    if (w.owns_lock() && fd >= 0) {
      JSONValue shutdown = JSONObject{{"id", shutdownID}, {"jsonrpc", "2.0"}, {"method", "shutdown"}};
      // exit is sent only if shutdown went out whole; after a partial frame the server would read
      // it as the rest of that frame.
      if (writeFrame(fd, lsp_frame::encode(shutdown), false)) {
        (void)writeFrame(fd, lsp_frame::encode(notification("exit", nullptr)), false);
      }
    }
  }
  // Must come before writeLock_ is taken below: a writer waiting on a full pipe holds that lock
  // and lets go only when abort_ is set.
  setEvent(abort_);
  files::UniqueFd input;
  pid_t pid = 0;
  std::shared_ptr<ChildGroup> group;
  {
    std::lock_guard w(writeLock_);
    std::lock_guard g(lock);
    // With writeLock_ held no frame is under way, so nobody still uses the descriptor number.
    // Later sends find stdin_ empty and fail, and closing the pipe gives the server end of file on
    // its input.
    input = std::move(stdin_);
    pid = pid_;
    group = group_;
  }
  input.reset();
  if (pid <= 0) return;

  exited_.wait(std::chrono::seconds(2), clock_);
  if (!exited_.fired() && group) {
    group->signal(SIGTERM);
    exited_.wait(std::chrono::seconds(1), clock_);
  }
  if (!group) return;
  if (!exited_.fired()) group->signal(SIGKILL);
  // Whatever the server started in its group goes with it.
  group->killGroup();
  registry_.remove(group.get());
  stopPump();
}

void LSPClient::stopPump() {
  if (!pump_.joinable()) return;
  // After SIGKILL the exit comes at once; the pump reaps it unless it is told to stop first.
  exited_.wait(std::chrono::seconds(5));
  // The pump may still be polling an output pipe that a surviving descendant of the server keeps
  // open, so without this the join could hang.
  setEvent(wake_);
  pump_.join();
  bool reaped = false;
  pid_t pid = 0;
  {
    std::lock_guard g(lock);
    reaped = reaped_;
    pid = pid_;
  }
  // Reached when the pump stopped before it saw the exit or had no pidfd. Reaping here leaves no
  // zombie, and firing the signals releases whoever still waits on them.
  if (!reaped && pid > 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    exited_.fire();
    ended();
  }
}

}  // namespace quv
