// RemoteLink: the app's client of the local remote host. It finds the host through its private host file,
// dials it on the loopback address, proves that it knows the host's token and checks the host's proof
// before sending anything, then mirrors the registered sessions (their history, new records, streamed text
// and tool output) and hands the host's commands for live sessions to `onCommand`. While switched on it
// keeps redialling with a short backoff. All state lives on the serial queue "quv.remote.link": every
// call is queued and returns at once, except close(), which waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/remote/remote_link_state.h"
#include "core/remote/remote_session_info.h"
#include "engine/base/clock.h"
#include "engine/base/serial_queue.h"
#include "engine/json/json_value.h"
#include "engine/session/session_event.h"

namespace quv {

class Timing;

// The reconnect backoff: the next wait doubles from `min` up to `max`; `next` 0 starts again from `min`.
struct RemoteLinkWait {
  double min = 0.1;
  double max = 2.0;
  double next = 0;
};

class RemoteLink {
 public:
  using State = RemoteLinkState;
  using History = std::function<std::vector<std::string>()>;
  using StateHandler = std::function<void(const State&)>;
  using CommandHandler = std::function<void(const std::string& type, const std::string& sid, const JSONValue& body)>;

  static constexpr double retry = 2.0;
  static constexpr double retryMin = 0.1;
  // Frames handed to the socket and not yet written out: past either bound further frames are dropped
  // and their sessions registered again once the backlog has drained.
  static constexpr std::size_t maxPending = 4'096;
  static constexpr std::size_t maxPendingBytes = 64ull << 20;
  // The longest wait for the host's pong after its upgrade answer, and for the upgrade itself.
  static constexpr double pongWait = 3.0;
  static constexpr double dialWait = 3.0;
  static constexpr std::size_t maxMessageBytes = 16'777'216;
  static constexpr std::string_view path = "/provider";

  struct Options {
    SerialQueue::Scheduler scheduler;  // delayed work (retries, the pong deadline); default the timer service
    std::shared_ptr<Clock> clock;      // for how long a connection stayed up and frame stamps; default system
    Timing* timing = nullptr;          // default Timing::shared()
  };

  explicit RemoteLink(std::string dir);
  RemoteLink(std::string dir, Options options);
  // Closes the link (as close()) and waits until no callback can run any more.
  ~RemoteLink();
  RemoteLink(const RemoteLink&) = delete;
  RemoteLink& operator=(const RemoteLink&) = delete;

  // Set both before switching the link on; they run on the link's queue.
  void setOnState(StateHandler handler);
  void setOnCommand(CommandHandler handler);

  void setEnabled(bool on);
  // Unregisters the live sessions, closes with 1001 and switches off; returns once the host has the
  // frames or about a second has passed.
  void close();

  void registerSession(RemoteSessionInfo info, History history);
  void update(RemoteSessionInfo info);
  void unregister(std::string sid);
  void event(std::string sid, SessionEvent record);
  void delta(std::string sid, std::string kind, std::string text);
  // Cleans the output on the caller's thread; output that cleans to nothing is not sent.
  void toolOutput(std::string sid, std::string toolUseID, std::string_view text);
  void send(std::string sid, std::string type, JSONValue body);
  // Builds the line's body and stamp on the caller's thread.
  void screenLine(std::string sid, std::string kind, std::string_view text);

 private:
  struct Connection;
  struct Registered {
    RemoteSessionInfo info;
    History history;
  };

  void dial();
  void retryLater();
  void drop(bool sendUnregister);
  void report();
  void retire(std::unique_ptr<Connection> connection);
  bool current(std::uint64_t generation, std::uint64_t serial) const;
  void opened(std::uint64_t generation, std::uint64_t serial, std::optional<std::string> hostProof);
  void ponged(std::uint64_t generation, std::uint64_t serial);
  void received(std::uint64_t generation, std::uint64_t serial, const std::string& text);
  void sent(std::uint64_t generation, std::uint64_t serial, std::uint64_t id, bool ok);
  void ended(std::uint64_t generation, std::uint64_t serial);
  bool connected() const;
  bool full() const;
  // Hands one counted frame to the socket; false when flow control dropped it.
  bool sendCounted(std::string frame);
  void write(std::string_view type, const std::string& sid, std::string_view body);
  void sendRegister(const std::string& sid);
  void drained();

  const std::string dir_;
  const std::shared_ptr<Clock> clock_;
  Timing& timing_;

  RemoteLinkWait waiter_{retryMin, retry, 0};
  std::optional<MonoTime> connectedAt_;
  bool enabled_ = false;
  bool quitting_ = false;  // the link is being destroyed: it dials no more
  std::unordered_map<std::string, Registered> sessions_;
  std::vector<std::string> order_;
  std::set<std::string> live_;
  std::set<std::string> needsRegister_;
  std::set<std::string> needsUnregister_;  // unregister frames lost to flow control, sent once it drains
  std::unique_ptr<Connection> task_;
  std::vector<std::unique_ptr<Connection>> retiring_;  // closed, waiting for their end
  std::unordered_map<std::uint64_t, std::size_t> inFlight_;  // counted frames by send id: their bytes
  std::size_t pendingBytes_ = 0;
  bool dialing_ = false;
  std::uint64_t generation_ = 0;
  std::uint64_t serials_ = 0;
  StateHandler onState_;
  CommandHandler onCommand_;

  SerialQueue q_;  // last: destroyed first, running what is queued while the state above still exists
};

}  // namespace quv
