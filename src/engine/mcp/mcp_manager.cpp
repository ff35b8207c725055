/*
 * Runs the connect, reconnect and close cycles over a table of server entries and answers lookups
 * from it. connect() replaces the table and moves the generation on. connectIndices() then copies
 * its work out under the lock, runs connectOne() on one thread per server, and installs the
 * results only if the generation has not moved. dropDuplicateTools() next settles which
 * definitions stay, and tools() and the connection lookups read what is left. Connections are
 * moved out of the table under the lock and closed after it is released.
 */
#include "engine/mcp/mcp_manager.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <map>
#include <thread>
#include <utility>

#include "engine/base/async.h"
#include "engine/mcp/mcp_config.h"
#include "engine/mcp/orch_channel.h"

namespace quv {

namespace {

// The dispatch-down note's parts.
constexpr std::string_view downOpening = "dispatch 서버가 설정돼 있지만 연결되지 않았다(";
// Begins with the full stop that ends the hint before it, as the hints carry none themselves.
constexpr std::string_view downClosing =
    ". 그동안 dispatch 도구는 없다. 파일·세션 기록으로 dispatch 상태를 짜 맞추지 말고 사용자에게 알린다.";
constexpr std::string_view downConnecting = "연결 중";
constexpr std::string_view downNotSignedIn = "로그인 안 됨";
constexpr std::string_view downFailed = "연결 실패: ";
constexpr std::string_view hintRetries = "quv가 run마다 다시 연결한다";
constexpr std::string_view hintSignIn = "quv에 로그인해야 연결된다";

// The tools a bug board lists, by their own names.
constexpr std::array<std::string_view, 2> bugTools = {"bug_report", "bug_mine"};

// Whether the definitions hold a tool of each of these names.
template <class Names>
bool listsAll(const std::vector<MCPToolDefinition>& definitions, const Names& names) {
  return std::ranges::all_of(names, [&](std::string_view name) {
    return std::ranges::any_of(definitions, [&](const MCPToolDefinition& d) { return d.name == name; });
  });
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string ownerText(std::string_view tool, std::string_view server) {
  return "tool " + quoted(tool) + " of server " + quoted(server);
}

// Closes connections in parallel, each on a thread that owns what it touches, so a close that outlives
// the wait runs on by itself. Waits for every unbounded close, and for the bounded ones at most `within`.
void closeInParallel(const std::vector<std::pair<std::shared_ptr<MCPConnection>, bool>>& connections,
                     std::optional<double> within, Clock& clock) {
  // Shared by the caller, the closing threads and the timer. It sits behind a shared_ptr because a
  // detached thread may still count down after closeInParallel has returned.
  struct Pending {
    std::mutex lock;
    std::condition_variable cv;
    std::size_t bounded = 0;
    std::size_t unbounded = 0;
    bool timeUp = false;
  };
  auto pending = std::make_shared<Pending>();
  // Every close is counted before the first thread starts: the threads count down under the lock.
  for (const auto& [connection, remote] : connections) {
    (remote && within.has_value() ? pending->bounded : pending->unbounded) += 1;
  }
  for (const auto& [connection, remote] : connections) {
    // The same test as in the counting loop above, so each thread lowers the counter it was
    // counted in.
    const bool bounded = remote && within.has_value();
    std::thread([connection, pending, bounded] {
      connection->close();
      // Taken only after close() has returned, so a slow close does not keep the other threads
      // from counting down.
      std::lock_guard g(pending->lock);
      (bounded ? pending->bounded : pending->unbounded) -= 1;
      pending->cv.notify_all();
    }).detach();
  }
  // Declared before the unique_lock below, so on return the lock is released first. The jthread
  // destructor then requests stop and joins, and a timer thread waiting for the lock can still get
  // it and finish.
  std::optional<std::jthread> timer;
  const bool anyBounded = std::ranges::any_of(connections, [&](const auto& entry) {
    return entry.second && within.has_value();
  });
  // anyBounded implies that `within` has a value, so it may be dereferenced here. Without a timer
  // timeUp stays false, which does no harm because the bounded count is then zero from the start.
  if (anyBounded) {
    timer.emplace([pending, &clock, limit = durationFromSeconds(*within)](std::stop_token stop) {
      if (!clock.sleepFor(limit, stop)) return;
      std::lock_guard g(pending->lock);
      pending->timeUp = true;
      pending->cv.notify_all();
    });
  }
  std::unique_lock g(pending->lock);
  // With two remote closes, one local close and a limit of 2 seconds, the counts start at bounded
  // 2 and unbounded 1. If one remote close hangs, the wait ends at 2 seconds, provided the local
  // close is done; a local close that takes 5 seconds holds it for 5. An empty list returns at
  // once.
  pending->cv.wait(g, [&] { return pending->unbounded == 0 && (pending->bounded == 0 || pending->timeUp); });
}

}  // namespace

// The constructor is private, which rules out make_shared. Handing out a shared_ptr is what lets
// tools() get a working weak_from_this().
std::shared_ptr<MCPManager> MCPManager::create(Options options) {
  return std::shared_ptr<MCPManager>(new MCPManager(std::move(options)));
}

MCPManager::MCPManager(Options options) : options_(std::move(options)) {}

std::vector<std::string> MCPManager::warnings() const {
  std::lock_guard g(lock);
  return warnings_;
}

std::vector<MCPServerStatus> MCPManager::statuses() const {
  std::lock_guard g(lock);
  std::vector<MCPServerStatus> out;
  for (const Entry& entry : entries_) {
    // The local entry gets no row, so positions here need not match those in servers();
    // dispatchDownNote pairs the two lists by name.
    if (!entry.config.local) out.push_back(entry.status);
  }
  return out;
}

std::vector<MCPServerConfig> MCPManager::servers() const {
  std::lock_guard g(lock);
  std::vector<MCPServerConfig> out;
  for (const Entry& entry : entries_) out.push_back(entry.config);
  return out;
}

// The local setting is tested first and so wins if both are set. A server that is neither gets a
// null filter.
std::shared_ptr<MCPCallFilter> MCPManager::filterFor(const MCPServerConfig& config) const {
  if (config.local) return options_.localFilter;
  if (config.dispatch) return options_.dispatchFilter;
  return nullptr;
}

std::uint64_t MCPManager::connectTicket() {
  std::lock_guard g(lock);
  return ++tickets_;
}

void MCPManager::connect(const std::vector<MCPServerConfig>& configs, const Open& open,
                         std::optional<std::uint64_t> ticket) {
  std::uint64_t generation = 0;
  std::vector<std::size_t> positions;
  std::vector<std::pair<std::shared_ptr<MCPConnection>, bool>> old;
  {
    // The ticket is checked under the lock that moves the generation on, so that of two connects the
    // newer ticket's always holds the newer generation.
    std::lock_guard g(lock);
    // If tickets 1 and 2 were handed out and the connect holding 1 runs last, it finds tickets_ at
    // 2 and leaves before touching the entries. A connect without a ticket always goes on.
    if (ticket && *ticket != tickets_) return;
    // From here on a connectIndices() still running for an older generation discards its results.
    generation = ++generation_;
    for (Entry& entry : entries_) {
      if (entry.connection) old.emplace_back(std::move(entry.connection), entry.config.command.empty());
    }
    entries_.clear();
    for (const MCPServerConfig& config : configs) {
      positions.push_back(entries_.size());
      entries_.push_back(Entry{
          .config = config,
          .status =
              MCPServerStatus{
                  .name = config.name, .transport = config.transport(), .state = MCPServerStatus::State::connecting()},
      });
    }
  }
  // No limit is given, so the remote flags have no effect and each old connection is fully closed
  // before the new connects start. The lock is free meanwhile, and readers already see the new
  // rows as connecting.
  closeInParallel(old, std::nullopt, *options_.clock);
  connectIndices(positions, open, generation);
}

void MCPManager::connectIndices(const std::vector<std::size_t>& positions, const Open& open, std::uint64_t generation) {
  struct Job {
    std::size_t position;
    MCPServerConfig config;
    std::shared_ptr<MCPCallFilter> filter;
    std::optional<std::expected<Connected, MCPFailure>> result;
  };
  std::vector<Job> jobs;
  {
    std::lock_guard g(lock);
    // A newer connect or a closeAll may have run while the caller was closing old connections; the
    // positions may then belong to another table.
    if (generation_ != generation) return;
    for (std::size_t position : positions) {
      if (position >= entries_.size()) continue;
      const MCPServerConfig& config = entries_[position].config;
      // The setting is copied, so the connecting threads never read entries_ and the lock can stay
      // free during the handshakes.
      jobs.push_back(Job{position, config, filterFor(config), std::nullopt});
    }
  }
  {
    // The inner scope is the join point: the jthreads are joined at its end, so each job.result is
    // set before it is read below. The threads hold references into jobs, which must not grow
    // while they run.
    std::vector<std::jthread> threads;
    threads.reserve(jobs.size());
    for (Job& job : jobs) {
      threads.emplace_back([&job, &open, this] {
        job.result = connectOne(job.config, open, job.config.timeout.value_or(options_.timeout), options_.clientName,
                                options_.clientVersion, job.filter, *options_.clock);
      });
    }
  }
  std::vector<std::shared_ptr<MCPConnection>> toClose;
  {
    std::lock_guard g(lock);
    const bool current = generation_ == generation;
    for (Job& job : jobs) {
      auto& result = *job.result;
      if (!current) {
        // Nothing else would close a connection that succeeded too late. Failed ones were already
        // closed in connectOne().
        if (result) toClose.push_back(std::move(result->connection));
        continue;
      }
      // The position is still valid, because entries_ is only refilled in connect(), which moves
      // the generation on under the same lock.
      Entry& entry = entries_[job.position];
      // The reconnect methods do not move the generation, so two overlapping runs can both deliver
      // a result for one entry. The later one replaces the earlier connection, which is then
      // closed.
      if (entry.connection) toClose.push_back(std::move(entry.connection));
      entry.connection.reset();
      entry.definitions.clear();
      if (result) {
        entry.connection = std::move(result->connection);
        entry.definitions = std::move(result->definitions);
        entry.status.state = MCPServerStatus::State::connected();
      } else if (const MCPError* error = result.error().mcp();
                 error && std::holds_alternative<MCPError::NotSignedIn>(error->value)) {
        // Kept apart from failed so that reconnectFailed() passes over this server;
        // reconnectSignedIn() picks it up if it uses the sign-in.
        entry.status.state = MCPServerStatus::State::notSignedIn();
      } else {
        // This text is read again: bugsUnreachable() tests how it begins, and dispatchDownNote()
        // puts it into the note.
        entry.status.state = MCPServerStatus::State::failed(result.error().describe());
      }
    }
    // Runs over the whole table, not just the entries connected here, since a new server's names
    // can collide with those of a server that was already connected.
    if (current) dropDuplicateTools();
  }
  for (const auto& connection : toClose) connection->close();
}

std::expected<MCPManager::Connected, MCPFailure> MCPManager::connectOne(const MCPServerConfig& config, const Open& open,
                                                                        double timeout, std::string_view clientName,
                                                                        std::string_view clientVersion,
                                                                        std::shared_ptr<MCPCallFilter> filter,
                                                                        Clock& clock) {
  auto transport = open(config);
  // No connection exists yet at this point, so there is nothing to close.
  if (!transport) return std::unexpected(std::move(transport.error()));
  auto connection = std::make_shared<MCPConnection>(config.name, std::move(*transport), std::move(filter));
  auto raced = raceDeadline([&](std::stop_token stop) { return connection->connect(clientName, clientVersion, stop); },
                            durationFromSeconds(timeout), {}, clock);
  // The timeout error is the starting value and stands when the race gives no result. Otherwise it
  // is replaced by the connection with its tool list, or by the handshake's own error.
  std::expected<Connected, MCPFailure> out = std::unexpected(MCPFailure(MCPError::timedOut(timeout)));
  if (raced && *raced) {
    out = Connected{connection, std::move(**raced)};
  } else if (raced) {
    out = std::unexpected(std::move(raced->error()));
  }
  // Covers both the timeout and a failed handshake.
  if (!out) connection->close();
  return out;
}

void MCPManager::reconnectSignedIn(const Open& open) {
  std::uint64_t generation = 0;
  std::vector<std::size_t> positions;
  std::vector<std::shared_ptr<MCPConnection>> old;
  {
    std::lock_guard g(lock);
    // The generation is read, not moved on, so a connect still in progress for the other servers
    // can apply its results.
    generation = generation_;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      Entry& entry = entries_[i];
      // The entry's state does not matter here: a connected server that uses the sign-in is also
      // taken down and connected again.
      if (!entry.config.usesSignIn()) continue;
      positions.push_back(i);
      if (entry.connection) old.push_back(std::move(entry.connection));
      entry.connection.reset();
      entry.definitions.clear();
      entry.status.state = MCPServerStatus::State::connecting();
      entry.status.tools.clear();
    }
  }
  if (positions.empty()) return;
  for (const auto& connection : old) connection->close();
  connectIndices(positions, open, generation);
}

bool MCPManager::reconnectFailed(const Open& open) {
  std::uint64_t generation = 0;
  std::vector<std::size_t> positions;
  {
    std::lock_guard g(lock);
    // Set by a call that is still connecting; the flag is needed because the lock is released
    // during connectIndices().
    if (reconnecting_) return false;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      Entry& entry = entries_[i];
      // An empty command marks a server that is not started as a local process. Servers in the
      // notSignedIn state are not picked, as trying again would not sign them in.
      if (entry.status.state.kind == MCPServerStatus::Kind::failed && entry.config.command.empty()) {
        positions.push_back(i);
      }
    }
    if (positions.empty()) return false;
    reconnecting_ = true;
    // Done under the same lock as the selection, so isConnecting() reports true from the moment
    // the retry is decided.
    for (std::size_t i : positions) entries_[i].status.state = MCPServerStatus::State::connecting();
    generation = generation_;
  }
  connectIndices(positions, open, generation);
  std::lock_guard g(lock);
  // Lowered before the generation check, so a retry overtaken by a new connect does not block
  // later ones.
  reconnecting_ = false;
  // After a move the positions may point at other servers, whose state says nothing about this
  // retry.
  if (generation_ != generation) return false;
  return std::ranges::any_of(positions, [&](std::size_t i) {
    return i < entries_.size() && entries_[i].status.state.kind == MCPServerStatus::Kind::connected;
  });
}

// Goes through the entries in configured order, so of two tools with the same model-facing name
// the one from the earlier server stays. It also rebuilds each status row's tool list and replaces
// the earlier warnings.
void MCPManager::dropDuplicateTools() {
  warnings_.clear();
  std::map<std::string, std::string, std::less<>> owners;
  for (Entry& entry : entries_) {
    entry.status.tools.clear();
    // A server that is not connected reserves no names, so a later server may use them.
    if (entry.status.state.kind != MCPServerStatus::Kind::connected) continue;
    std::vector<MCPToolDefinition> kept;
    for (MCPToolDefinition& definition : entry.definitions) {
      std::string name = mcp_config::toolName(entry.config.name, definition.name);
      // try_emplace leaves an existing value alone, so after a collision owner->second still
      // describes the first holder, which the warning names.
      auto [owner, added] = owners.try_emplace(name, ownerText(definition.name, entry.config.name));
      if (!added) {
        // A local tool is dropped without a warning.
        if (!entry.config.local) {
          warnings_.push_back("mcp: " + ownerText(definition.name, entry.config.name) + " left out: its name " + name +
                              " is already used by " + owner->second);
        }
        continue;
      }
      entry.status.tools.push_back(std::move(name));
      kept.push_back(std::move(definition));
    }
    // Only the kept definitions are stored, so a dropped tool comes back only when its server is
    // connected again.
    entry.definitions = std::move(kept);
  }
}

std::vector<std::shared_ptr<Tool>> MCPManager::tools() const {
  // A copy of what one server's tools need, taken so that the workgroups callback and the tool
  // construction run without the lock. The definitions are later moved out of this copy, not out
  // of the table.
  struct Source {
    MCPServerConfig config;
    std::vector<MCPToolDefinition> definitions;
    std::shared_ptr<MCPConnection> connection;
  };
  std::vector<Source> sources;
  {
    std::lock_guard g(lock);
    for (const Entry& entry : entries_) {
      // closeAll() takes the connection away but leaves the state at connected, so both are
      // tested.
      if (entry.status.state.kind != MCPServerStatus::Kind::connected || !entry.connection) continue;
      sources.push_back(Source{entry.config, entry.definitions, entry.connection});
    }
  }
  MCPTool::Workgroups workgroups;
  // The callback gets a weak pointer, so what it returns need not keep the manager alive. Without
  // a callback no gate is made below.
  if (options_.workgroups) workgroups = options_.workgroups(weak_from_this());
  std::vector<std::shared_ptr<Tool>> out;
  for (Source& source : sources) {
    std::optional<BugReportDefaults> bugReport =
        source.config.isBugSpace() ? options_.bugReport : std::optional<BugReportDefaults>();
    MCPTool::DevGate gate =
        source.config.isDevSpace() && workgroups ? MCPTool::devSpaceGate(workgroups) : MCPTool::DevGate();
    for (MCPToolDefinition& definition : source.definitions) {
      out.push_back(std::make_shared<MCPTool>(source.config.name, std::move(definition), source.connection, bugReport,
                                              source.config.dispatch || source.config.local, gate));
    }
  }
  return out;
}

// Gives a pointer into entries_, valid only while the caller holds the lock. The lookups below
// copy the shared_ptr out before their guard is released.
template <class Match>
const MCPManager::Entry* MCPManager::first(Match match) const {
  for (const Entry& entry : entries_) {
    if (match(entry)) return &entry;
  }
  return nullptr;
}

bool MCPManager::isConnecting(bool dispatchOnly) const {
  std::lock_guard g(lock);
  return first([&](const Entry& e) {
           return e.status.state.kind == MCPServerStatus::Kind::connecting && (!dispatchOnly || e.config.dispatch);
         }) != nullptr;
}

std::shared_ptr<MCPConnection> MCPManager::dispatchConnection() const {
  std::lock_guard g(lock);
  const Entry* entry = first(
      [](const Entry& e) { return e.config.dispatch && e.status.state.kind == MCPServerStatus::Kind::connected; });
  // Can be null even for a matching entry, because closeAll() empties the connection without
  // changing the state.
  return entry ? entry->connection : nullptr;
}

std::shared_ptr<MCPConnection> MCPManager::orchConnection() const {
  std::lock_guard g(lock);
  const Entry* entry = first([](const Entry& e) {
    return orch_channel::isChannel(e.config) && e.status.state.kind == MCPServerStatus::Kind::connected;
  });
  return entry ? entry->connection : nullptr;
}

bool MCPManager::orchConnecting() const {
  std::lock_guard g(lock);
  return first([](const Entry& e) {
           return orch_channel::isChannel(e.config) && e.status.state.kind == MCPServerStatus::Kind::connecting;
         }) != nullptr;
}

// An empty list is met by any server, so it gives the first connected one.
std::shared_ptr<MCPConnection> MCPManager::connection(const std::vector<std::string>& having) const {
  std::lock_guard g(lock);
  const Entry* entry = first([&](const Entry& e) {
    return e.status.state.kind == MCPServerStatus::Kind::connected && listsAll(e.definitions, having);
  });
  return entry ? entry->connection : nullptr;
}

std::shared_ptr<MCPConnection> MCPManager::bugsConnection() const {
  std::lock_guard g(lock);
  const Entry* entry = first([](const Entry& e) {
    // Listing the two bug tools is not enough: a server that does not use the sign-in is passed
    // over even if it has both names.
    return e.status.state.kind == MCPServerStatus::Kind::connected && e.config.usesSignIn() &&
           listsAll(e.definitions, bugTools);
  });
  return entry ? entry->connection : nullptr;
}

bool MCPManager::bugsUnreachable() const {
  std::lock_guard g(lock);
  return first([](const Entry& e) {
           // A failure text beginning "HTTP 503" gives true, one beginning "HTTP 401" gives false.
           // A board in the notSignedIn state does not count either, as its kind is not failed.
           return e.config.isBugSpace() && e.status.state.kind == MCPServerStatus::Kind::failed &&
                  !e.status.state.text.starts_with("HTTP 401");
         }) != nullptr;
}

void MCPManager::closeAll(std::optional<double> remoteWithin) {
  std::vector<std::pair<std::shared_ptr<MCPConnection>, bool>> connections;
  {
    std::lock_guard g(lock);
    // A connect in progress then finds its generation outdated and closes its new connections
    // instead of installing them after the shutdown.
    ++generation_;
    for (Entry& entry : entries_) {
      if (!entry.connection) continue;
      connections.emplace_back(std::move(entry.connection), entry.config.command.empty());
      entry.connection.reset();
    }
  }
  closeInParallel(connections, remoteWithin, *options_.clock);
}

// The two lists are taken under separate locks. If a connect swaps the table in between, the name
// may have no row, and then there is no note.
std::optional<std::string> MCPManager::dispatchDownNote() const { return dispatchDownNote(servers(), statuses()); }

std::optional<std::string> MCPManager::dispatchDownNote(const std::vector<MCPServerConfig>& servers,
                                                        const std::vector<MCPServerStatus>& statuses) {
  auto server = std::ranges::find_if(servers, [](const MCPServerConfig& c) { return c.dispatch; });
  if (server == servers.end()) return std::nullopt;
  // A dispatch server that is also local has no status row and so never gets a note.
  auto status = std::ranges::find_if(statuses, [&](const MCPServerStatus& s) { return s.name == server->name; });
  if (status == statuses.end()) return std::nullopt;
  std::string state;
  // Stands for the connecting and failed states; only a missing sign-in replaces it.
  std::string_view hint = hintRetries;
  switch (status->state.kind) {
    case MCPServerStatus::Kind::connected:
      return std::nullopt;
    case MCPServerStatus::Kind::connecting:
      state = downConnecting;
      break;
    case MCPServerStatus::Kind::notSignedIn:
      state = downNotSignedIn;
      hint = hintSignIn;
      break;
    case MCPServerStatus::Kind::failed:
      state = std::string(downFailed) + status->state.text;
      break;
  }
  // downOpening leaves a parenthesis open that is closed here after the state. While connecting,
  // the note reads "dispatch 서버가 설정돼 있지만 연결되지 않았다(연결 중). quv가 run마다 다시 연결한다" and goes on with
  // downClosing.
  return std::string(downOpening) + state + "). " + std::string(hint) + std::string(downClosing);
}

}  // namespace quv
