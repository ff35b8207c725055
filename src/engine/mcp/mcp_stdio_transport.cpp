/*
 * Runs a server as a child process and matches its answers to the requests waiting for them.
 * Callers put lines in queue_ and wake one I/O thread, which writes them, reads the replies and
 * resumes the waiter filed in pending_ under the message's id. The mutex guards the queue, the
 * waiters and the recorded end, and is released before a waiter is resumed. Whoever removes a
 * waiter from pending_ settles it, which keeps an answer from being delivered twice. The first
 * request or notification launches the child, and the destructor calls close() before it joins the
 * thread.
 */
#include "engine/mcp/mcp_stdio_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "engine/base/text.h"
#include "engine/proc/process_fd.h"

namespace quv {

// A value handed from one thread to another exactly once.
template <class T>
class MCPStdioTransport::OneShot {
 public:
  void resume(T value) {
    {
      std::lock_guard g(lock);
      value_ = std::move(value);
    }
    changed_.notify_all();
  }
  // The value; nothing when `stop` was requested before it came.
  std::optional<T> wait(std::stop_token stop) {
    std::unique_lock g(lock);
    // The predicate is tested before sleeping and again on a stop, so a value that came early is
    // not missed and one that is already there wins over the stop.
    changed_.wait(g, stop, [&] { return value_.has_value(); });
    if (!value_) return std::nullopt;
    return std::move(value_);
  }

 private:
  std::mutex lock;
  std::condition_variable_any changed_;
  std::optional<T> value_;
};

namespace {

constexpr std::string_view overLongLine = "the server sent a line over 32 MiB";
constexpr std::size_t readSize = 64 * 1024;

MCPFailure closed(std::string text) { return MCPError::closed(std::move(text)); }
MCPFailure cancelled() { return ModelError(Cancellation{}); }

void ignoreBrokenPipes() {
  static std::once_flag once;
  // Writing to a pipe whose reader is gone raises SIGPIPE, which by default ends the whole
  // process. Once it is ignored, write() fails instead and the I/O thread can report it.
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

bool makePipe(files::UniqueFd& readEnd, files::UniqueFd& writeEnd) {
  int fds[2];
  // Close-on-exec is set as the pipe is made, so a child started by another thread at that moment
  // cannot inherit an end and keep the stream from ending.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  readEnd.reset(fds[0]);
  writeEnd.reset(fds[1]);
  return true;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The last three non-empty lines of the text, joined with " / ".
std::string lastLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  // A CR LF pair yields an empty piece between its two characters, which is skipped.
  // "a\r\nb\nc\nd" gives four lines, and the loop below starts at index 1 to return "b / c / d".
  while (at <= text.size()) {
    std::size_t next = text.find_first_of("\r\n", at);
    std::string_view line = text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
    if (!line.empty()) lines.push_back(line);
    if (next == std::string_view::npos) break;
    at = next + 1;
  }
  std::string joined;
  for (std::size_t i = lines.size() > 3 ? lines.size() - 3 : 0; i < lines.size(); ++i) {
    if (!joined.empty()) joined += " / ";
    joined += lines[i];
  }
  return joined;
}

}  // namespace

MCPStdioTransport::MCPStdioTransport(std::string executable, std::vector<std::string> arguments,
                                     Environment environment, std::optional<std::filesystem::path> directory,
                                     Options options)
    : executable_(std::move(executable)),
      arguments_(std::move(arguments)),
      environment_(std::move(environment)),
      directory_(std::move(directory)),
      clock_(options.clock ? *options.clock : Clock::system()),
      registry_(options.registry ? *options.registry : ChildGroups::shared()) {}

MCPStdioTransport::~MCPStdioTransport() {
  close();
  // Destroying a joinable std::thread terminates the program. If nothing was launched there is no
  // thread to join.
  if (io_.joinable()) io_.join();
}

std::string MCPStdioTransport::key(const JSONValue* id) {
  if (!id) return {};
  if (const std::string* text = id->asString()) return *text;
  const double* number = id->asNumber();
  if (!number) return {};
  const double rounded = std::round(*number);
  // 1.5 rounds to 2, differs and takes the general form below, as does a whole number that
  // checkedInt does not accept.
  if (rounded == *number) {
    if (auto whole = json::checkedInt(rounded)) return std::to_string(*whole);
  }
  std::string out;
  appendJSONNumber(out, *number);
  return out;
}

pid_t MCPStdioTransport::pid() const {
  std::lock_guard g(lock);
  return pid_;
}

std::size_t MCPStdioTransport::waiting() const {
  std::lock_guard g(lock);
  return pending_.size();
}

std::expected<void, MCPFailure> MCPStdioTransport::startLocked() {
  // The caller holds the lock. This test comes first, so the call succeeds even after a launched
  // child has ended, and callers must look at ended_ as well. The next test catches a close() made
  // before any launch.
  if (launched_) return {};
  if (ended_) return std::unexpected(closed(*ended_));
  ignoreBrokenPipes();

  files::UniqueFd childInput, input, output, childOutput, errors, childErrors;
  // A failed launch sets neither launched_ nor ended_, so the next message tries again.
  auto cannotStart = [&](int code) {
    return std::unexpected(closed("cannot start " + executable_ + ": " + LaunchError{code}.describe()));
  };
  if (!makePipe(childInput, input) || !makePipe(output, childOutput) || !makePipe(errors, childErrors)) {
    return cannotStart(errno);
  }
  files::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake) return cannotStart(errno);

  ProcessSpec spec;
  spec.argv.push_back(executable_);
  spec.argv.insert(spec.argv.end(), arguments_.begin(), arguments_.end());
  spec.env = environment_;
  if (directory_) spec.cwd = *directory_;
  // This process's copies of the child's three ends belong to locals that go away on return. If
  // they were kept, the output pipes would not report their end after the child exits.
  spec.stdinFd = childInput.get();
  spec.stdoutFd = childOutput.get();
  spec.stderrFd = childErrors.get();
  auto pid = spawnProcess(spec);
  if (!pid) return cannotStart(pid.error().code);

  launched_ = true;
  pid_ = *pid;
  group_ = std::make_shared<ChildGroup>(*pid);
  registry_.add(group_);
  // One thread serves all the pipes, so none may block it: with a full input pipe it must still
  // read the output that the child may be stuck writing.
  for (int fd : {input.get(), output.get(), errors.get()}) setNonBlocking(fd);
  input_ = std::move(input);
  output_ = std::move(output);
  errors_ = std::move(errors);
  exitFd_.reset(process_fd::open(*pid));
  wake_ = std::move(wake);
  inputOpen_ = true;
  // Started after the descriptors are in place, because the thread uses them without taking the
  // lock.
  io_ = std::thread([this] { run(); });
  return {};
}

void MCPStdioTransport::wake() {
  std::uint64_t one = 1;
  // An eventfd adds up its writes, so several wakes before the next poll merge into one and none
  // is lost. A write refused because the counter is full does no harm, as the descriptor is then
  // readable anyway.
  if (wake_) (void)!::write(wake_.get(), &one, sizeof one);
}

std::expected<void, MCPFailure> MCPStdioTransport::enqueue(std::string line, std::shared_ptr<Answer> answer,
                                                           std::shared_ptr<Delivery> delivery) {
  {
    std::lock_guard g(lock);
    // Once the connection has ended nothing more goes out, even while the child may still read.
    if (ended_) return std::unexpected(closed(*ended_));
    // The input can be shut while ended_ is still unset, when a write failed but the child's end
    // has not been recorded. The caller then gets the reason of that write.
    if (!inputOpen_) return std::unexpected(closed(inputFailure_.value_or("the server is not running")));
    queue_.push_back(OutLine{std::make_shared<const std::string>(std::move(line)), 0, false, std::move(answer),
                             std::move(delivery)});
  }
  wake();
  return {};
}

bool MCPStdioTransport::dropQueued(const void* owner) {
  std::lock_guard g(lock);
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    // The owner is compared by address with both pointers, so this serves requests and
    // notifications alike. A started line stays, since removing it could leave half a JSON text in
    // the pipe.
    if (!it->started && (it->answer.get() == owner || it->delivery.get() == owner)) {
      queue_.erase(it);
      return true;
    }
  }
  return false;
}

bool MCPStdioTransport::takeWaiter(const std::string& key, const Answer* answer) {
  // The caller holds the lock. True means the caller now settles the request, false that another
  // thread took the waiter. Keys may repeat, so the address picks the entry.
  auto [from, to] = pending_.equal_range(key);
  for (auto it = from; it != to; ++it) {
    if (it->second.get() == answer) {
      pending_.erase(it);
      return true;
    }
  }
  return false;
}

std::string MCPStdioTransport::endedText(const std::string& fallback) const { return ended_.value_or(fallback); }

std::expected<JSONValue, MCPFailure> MCPStdioTransport::request(const JSONValue& message, std::stop_token stop,
                                                      const std::optional<std::string>&) {
  const std::string id = key(message.find("id"));
  auto answer = std::make_shared<Answer>();
  {
    std::lock_guard g(lock);
    if (auto started = startLocked(); !started) return std::unexpected(started.error());
    if (ended_) return std::unexpected(closed(*ended_));
    // Filed before the line is queued, since the answer may arrive before enqueue() returns.
    pending_.emplace(id, answer);
  }
  if (auto queued = enqueue(message.jsonString() + "\n", answer, nullptr); !queued) {
    std::lock_guard g(lock);
    // If end() emptied pending_ in the meantime, the waiter is no longer there and the wait below
    // picks up the failure it was given.
    if (takeWaiter(id, answer.get())) return std::unexpected(queued.error());
  }
  auto outcome = answer->wait(stop);
  if (!outcome) {
    // A line not yet begun is withdrawn, so the server does not see the request. One already begun
    // goes out, and handle() drops its late answer if no waiter has that key.
    dropQueued(answer.get());
    {
      std::lock_guard g(lock);
      if (takeWaiter(id, answer.get())) return std::unexpected(cancelled());
    }
    // Whoever took the waiter out is resuming it.
    outcome = answer->wait({});
  }
  return std::move(*outcome);
}

std::expected<void, MCPFailure> MCPStdioTransport::notify(const JSONValue& message, std::stop_token stop) {
  {
    std::lock_guard g(lock);
    if (auto started = startLocked(); !started) return started;
  }
  auto delivery = std::make_shared<Delivery>();
  if (auto queued = enqueue(message.jsonString() + "\n", nullptr, delivery); !queued) return queued;
  // Success means that the whole line went into the pipe, not that the server has read it.
  auto outcome = delivery->wait(stop);
  if (!outcome) {
    // A line already partly out is still finished whole.
    dropQueued(delivery.get());
    return std::unexpected(cancelled());
  }
  return std::move(*outcome);
}

// Fails only the requests whose line is still queued; those already sent keep waiting, as the
// child may still answer them. A request whose waiter has already left pending_ is passed over.
void MCPStdioTransport::failQueued(const MCPFailure& failure) {
  std::deque<OutLine> failed;
  std::vector<std::shared_ptr<Answer>> answers;
  {
    std::lock_guard g(lock);
    inputOpen_ = false;
    failed.swap(queue_);
    for (auto& line : failed) {
      if (line.answer) {
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
          if (it->second == line.answer) {
            answers.push_back(it->second);
            pending_.erase(it);
            break;
          }
        }
      }
    }
  }
  for (auto& answer : answers) answer->resume(std::unexpected(failure));
  for (auto& line : failed) {
    if (line.delivery) line.delivery->resume(std::unexpected(failure));
  }
}

// Writes what the child takes of the queued lines; false when writing failed (the input is then closed).
bool MCPStdioTransport::writeQueued(int fd) {
  for (;;) {
    std::shared_ptr<const std::string> bytes;
    std::size_t written;
    {
      std::lock_guard g(lock);
      if (queue_.empty()) return true;
      // Once started, a line stays first in the queue until this thread has written it or fails the queue.
      queue_.front().started = true;
      bytes = queue_.front().bytes;
      written = queue_.front().written;
    }
    ssize_t n = ::write(fd, bytes->data() + written, bytes->size() - written);
    if (n < 0 && errno == EINTR) continue;
    // The pipe is full, which is no failure: the line keeps its place and run() polls for room. If
    // 65536 bytes of a 100000-byte line went out, the next call goes on at offset 65536.
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) return false;
    std::shared_ptr<Delivery> delivered;
    {
      std::lock_guard g(lock);
      OutLine& front = queue_.front();
      front.written += static_cast<std::size_t>(n);
      if (front.written < front.bytes->size()) continue;
      delivered = std::move(front.delivery);
      queue_.pop_front();
    }
    if (delivered) delivered->resume({});
  }
}

// Each pass copies the shared flags under the lock, closes what they call for, polls the
// descriptors still in use and acts on those that are ready. Apart from a failed poll, the loop
// ends once the child is reaped and both of its output pipes are done.
void MCPStdioTransport::run() {
  bool outputOpen = true;
  bool errorsOpen = true;
  bool reaped = false;
  std::string buffer(readSize, '\0');  // standard error's bytes; standard output is read into the line buffer

  auto closeInput = [&](const std::string& fallback, bool writeFailed = false) {
    if (!input_) return;
    input_.reset();
    std::string reason;
    {
      std::lock_guard g(lock);
      // Set before failQueued() shuts the queue, so that enqueue() finds this reason when it
      // refuses a line.
      if (writeFailed) inputFailure_ = fallback;
      reason = endedText(fallback);
    }
    failQueued(closed(reason));
  };
  auto drainErrors = [&] {
    // At most 64 reads of 64 KiB, or 4 MiB, are made per call, so a child that never stops writing
    // cannot hold the thread here. Poll reports the rest on the next pass.
    for (int round = 0; errorsOpen && round < 64; ++round) {
      ssize_t n = ::read(errors_.get(), buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      if (n > 0) {
        keepStderr(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        continue;
      }
      errorsOpen = false;
      errors_.reset();
    }
  };
  auto drainOutput = [&] {
    for (int round = 0; outputOpen && !overflowed_ && round < 64; ++round) {
      std::span<char> space = lines_.space(readSize);
      ssize_t n = ::read(output_.get(), space.data(), space.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      if (n > 0) {
        received(static_cast<std::size_t>(n));
        continue;
      }
      outputOpen = false;
      output_.reset();
      if (n == 0) {
        drainErrors();  // the end's text quotes what the child wrote there
        end("the server exited");
      }
    }
  };
  // When the process descriptor is readable the child has already ended, so the blocking wait
  // returns at once. Without one, WNOHANG makes this a quick look that yields 0 while the child
  // runs. A waitpid that fails for good also counts as reaped, with status -1.
  auto reap = [&](bool block) {
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return;
    reaped = true;
    // Whatever the child wrote before it ended is read first: its answers, and the standard error that
    // the end's text quotes.
    drainErrors();
    drainOutput();
    drainErrors();
    // Lets close() stop waiting, and keeps signalChild() from signalling a lone child whose pid
    // may now belong to another process.
    exited_.request_stop();
    end("the server exited (status " + std::to_string(got == pid_ ? process_fd::terminationStatus(status) : -1) + ")");
  };

  for (;;) {
    bool wantWrite;
    bool stopReading;
    bool endInput;
    {
      std::lock_guard g(lock);
      wantWrite = !queue_.empty();
      stopReading = stopReading_;
      endInput = closeInput_ || overflowed_;
    }
    if (endInput) closeInput("the connection was closed");
    // A process started by the child may still hold the far ends of these pipes, so their end
    // might not come. Giving up on them lets the loop finish.
    if (stopReading || overflowed_) {
      outputOpen = false;
      output_.reset();
    }
    if (stopReading) {
      errorsOpen = false;
      errors_.reset();
    }
    if (reaped && !outputOpen && !errorsOpen) break;

    pollfd fds[5];
    nfds_t count = 0;
    auto watch = [&](int fd, short events) {
      fds[count] = {fd, events, 0};
      return static_cast<int>(count++);
    };
    int wakeAt = watch(wake_.get(), POLLIN);
    int outAt = outputOpen ? watch(output_.get(), POLLIN) : -1;
    int errAt = errorsOpen ? watch(errors_.get(), POLLIN) : -1;
    int exitAt = !reaped && exitFd_ ? watch(exitFd_.get(), POLLIN) : -1;
    // Watched only while a line is queued: a pipe with room is ready for writing all the time, and
    // poll would return over and over.
    int inAt = input_ && wantWrite ? watch(input_.get(), POLLOUT) : -1;
    // Without a process descriptor the exit is looked for every 50 ms.
    int ready = ::poll(fds, count, !reaped && !exitFd_ ? 50 : -1);
    // An interrupted poll leaves revents at the zero that watch() stored, so the steps below find
    // no descriptor ready.
    if (ready < 0 && errno != EINTR) break;

    if (fds[wakeAt].revents) {
      // Reading sets the counter back to zero; otherwise poll would keep returning at once.
      std::uint64_t drained;
      (void)!::read(wake_.get(), &drained, sizeof drained);
    }
    if (inAt >= 0 && fds[inAt].revents) {
      if (!writeQueued(input_.get())) closeInput("the server stopped reading", true);
    }
    if (outAt >= 0 && fds[outAt].revents) drainOutput();
    if (errAt >= 0 && fds[errAt].revents) drainErrors();
    if (!reaped && (exitAt < 0 || fds[exitAt].revents)) reap(exitAt >= 0);
  }
  // Nobody writes after this point, so lines still queued are failed rather than left waiting.
  closeInput("the server is not running");
}

void MCPStdioTransport::received(std::size_t count) {
  std::vector<JSONValue> messages;
  bool fits = lines_.commit(count, [&](std::string_view line) {
    // A line that is not JSON even after repair is dropped, so stray text printed among the
    // messages does not end the connection.
    auto value = text::isValidUTF8(line) ? JSONValue::parse(line) : JSONValue::parse(text::repairUTF8(line));
    if (value) messages.push_back(std::move(*value));
  });
  // Messages completed ahead of an over-long line are handled first, so their requests get their
  // answers and not the failure.
  for (auto& message : messages) handle(std::move(message));
  if (!fits) {
    end(std::string(overLongLine));
    std::lock_guard g(lock);
    overflowed_ = true;
  }
}

void MCPStdioTransport::handle(JSONValue message) {
  const JSONObject* object = message.asObject();
  if (!object) return;
  // A "method" marks a message sent by the server itself. With an id it is a request and gets a
  // reply; without one it is a notification and is ignored.
  if (auto method = object->find("method"); method != object->end()) {
    auto id = object->find("id");
    if (id == object->end() || !method->second.isString()) return;
    JSONObject reply{{"jsonrpc", "2.0"}, {"id", id->second}};
    if (*method->second.asString() == "ping") {
      reply.emplace("result", JSONObject{});
    } else {
      reply.emplace("error", JSONObject{{"code", -32601}, {"message", "method not supported by quv-mac"}});
    }
    (void)enqueue(JSONValue(std::move(reply)).jsonString() + "\n", nullptr, nullptr);
    return;
  }
  auto id = object->find("id");
  if (id == object->end() || (!object->contains("result") && !object->contains("error"))) return;
  std::shared_ptr<Answer> waiter;
  {
    std::lock_guard g(lock);
    // Among requests that share a key, the one that waited longest.
    auto it = pending_.lower_bound(key(&id->second));
    // For a missing key lower_bound stops at the next larger one, such as "4" when "3" was asked
    // for, so the key itself must be compared.
    if (it == pending_.end() || it->first != key(&id->second)) return;
    waiter = std::move(it->second);
    pending_.erase(it);
  }
  waiter->resume(std::move(message));
}

void MCPStdioTransport::keepStderr(std::string_view bytes) {
  std::lock_guard g(lock);
  if (bytes.size() >= stderrTailBytes) {
    stderrTail_.assign(bytes.substr(bytes.size() - stderrTailBytes));
    return;
  }
  stderrTail_ += bytes;
  // With 2000 bytes kept and 100 added, the first 52 go to leave 2048. The cut may split a UTF-8
  // character, which end() repairs when it quotes the tail.
  if (stderrTail_.size() > stderrTailBytes) stderrTail_.erase(0, stderrTail_.size() - stderrTailBytes);
}

void MCPStdioTransport::end(const std::string& reason) {
  std::vector<std::shared_ptr<Answer>> waiters;
  std::string recorded;
  {
    std::lock_guard g(lock);
    // The first reason stays. If the output's end has recorded "the server exited", the later text
    // with the exit status does not replace it, and the call only fails requests that are still
    // waiting.
    if (!ended_) {
      std::string tail = text::repairUTF8(stderrTail_);
      std::string_view trimmed = text::trim(tail, text::TrimSet::whitespacesAndNewlines);
      ended_ = trimmed.empty() ? reason : reason + ": " + lastLines(trimmed);
    }
    recorded = *ended_;
    for (auto& [id, waiter] : pending_) waiters.push_back(std::move(waiter));
    pending_.clear();
  }
  for (auto& waiter : waiters) waiter->resume(std::unexpected(closed(recorded)));
}

bool MCPStdioTransport::waitForExit(Duration limit) {
  if (exited_.stop_requested()) return true;
  clock_.sleepFor(limit, exited_.get_token());
  return exited_.stop_requested();
}

void MCPStdioTransport::signalChild(int signo, const ChildGroup& group) {
  if (group.pid() <= 0) return;
  if (group.ownsGroup()) {
    group.signal(signo);
    return;
  }
  // The child alone: through its process descriptor, which cannot reach a process that reused the pid.
  if (exited_.stop_requested()) return;
  if (!process_fd::sendSignal(exitFd_.get(), signo)) group.signal(signo);
}

void MCPStdioTransport::close() {
  std::shared_ptr<ChildGroup> group;
  {
    std::lock_guard g(lock);
    // A repeated call does nothing, such as the destructor's after an explicit close().
    if (closeCalled_) return;
    closeCalled_ = true;
    // Recorded before the waits, so new messages are refused while the child is being ended.
    // Requests already sent can still be answered until end() runs.
    if (!ended_) ended_ = "the connection was closed";
    inputOpen_ = false;
    closeInput_ = true;
    if (!launched_) return;
    group = group_;
  }
  wake();
  // A well-behaved server leaves once its input ends.
  if (!waitForExit(endOfInputGrace)) {
    signalChild(SIGTERM, *group);
    waitForExit(termGrace);
  }
  // Reached after at most 3 seconds of waiting on clock_: 2 for the end of input and 1 for
  // SIGTERM.
  if (!exited_.stop_requested()) signalChild(SIGKILL, *group);
  // Whatever the child started and left behind in its group goes too.
  group->killGroup();
  registry_.remove(group.get());
  end("the connection was closed");
  {
    std::lock_guard g(lock);
    // Set last, because until now the thread has to go on reading: a child that is finishing its
    // output would otherwise block on a full pipe, and its last answers would be lost.
    stopReading_ = true;
  }
  wake();
}

}  // namespace quv
