/*
 * Sends edited files to their language servers on one background thread and gathers the
 * diagnostics that come back. `afterEdit` queues a snapshot of the file, the worker takes the
 * edits in order, and `handle` finds or starts the client, sends the text and waits for the
 * answer. Summary lines collect until `drain` takes them. `lock` guards the shared state and is
 * released before a server is awaited or a callback runs. A language that fails stays off, and
 * closing is final.
 */
#include "engine/lsp/lsp_service.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/base/files.h"
#include "engine/base/text.h"
#include "engine/foundation/path_resolution.h"
#include "engine/lsp/lsp_messages.h"

namespace quv {

namespace {

bool isExecutableFile(const std::string& path) {
  // `stat` follows symbolic links, so a link to a program counts. The regular-file test is needed
  // because a searchable directory passes X_OK as well.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Characters a URI path may hold as they are: unreserved, sub-delimiters, ":", "@" and "/".
bool allowedInPath(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // '%', '?' and '#' are absent and so get escaped; left bare, they would change how the URI is
  // read.
  return std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

// Has three outcomes: a problem with the setting, a null pointer when no server is configured, or
// a service. Callers must test for null even on success.
std::expected<std::shared_ptr<LSPService>, lsp_config::Problem> LSPService::make(std::string cwd,
                                                                                 const JSONValue* setting,
                                                                                 Launch launch, Locate locate) {
  auto servers = lsp_config::parse(setting);
  if (!servers) return std::unexpected(servers.error());
  if (servers->empty()) return nullptr;
  return std::make_shared<LSPService>(std::move(cwd), std::move(*servers), std::move(launch), std::move(locate));
}

LSPService::LSPService(std::string cwd, lsp_config::Servers servers, Launch launch, Locate locate)
    : cwd_(std::move(cwd)), servers_(std::move(servers)), launch_(std::move(launch)), locate_(std::move(locate)) {
  // Ascending language ids, so the one that sorts last keeps an extension that two servers claim.
  for (const auto& [language, server] : servers_) {
    for (const std::string& extension : server.extensions) byExtension_[extension] = language;
  }
}

LSPService::~LSPService() {
  // Closing first empties the queue, so the join waits for no more than the edit in hand.
  close();
  // worker_ (a jthread) is stopped and joined here.
}

std::optional<std::string> LSPService::language(std::string_view path) const {
  const std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  // Only the last extension counts: "x.tar.gz" is looked up as ".gz" and "Main.GO" as ".go". Names
  // such as ".bashrc" and "notes." have none.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  auto it = byExtension_.find("." + text::lowercased(name.substr(dot + 1)));
  if (it == byExtension_.end()) return std::nullopt;
  return it->second;
}

// Reads the file on the caller's thread, so the queued text is what the file held at this moment,
// whatever later edits do. A file with no configured language, or one that cannot be read, is
// passed over silently.
void LSPService::afterEdit(std::string_view path) {
  std::string absolute(path);
  if (!path.starts_with('/')) absolute = cwd_.ends_with('/') ? cwd_ + absolute : cwd_ + "/" + absolute;
  auto language = this->language(absolute);
  if (!language) return;
  // A FIFO or a device is refused without blocking the agent's thread.
  auto content = files::readRegularFile(absolute);
  if (!content) return;
  std::string text = text::isValidUTF8(*content) ? std::move(*content) : text::repairUTF8(*content);

  std::lock_guard g(lock);
  if (closed_) return;
  // One signal covers a whole busy stretch, from the first edit in flight until the count is back
  // at 0.
  if (inflight_ == 0) idle_ = std::make_shared<LSPSignal>();
  ++inflight_;
  queue_.push_back(Edit{std::move(absolute), std::move(*language), std::move(text)});
  // The thread starts with the first edit. Doing this under the lock keeps two callers from both
  // starting one, and the `closed_` test above rules out a start after closing.
  if (!worker_.joinable()) worker_ = std::jthread([this](std::stop_token stop) { work(stop); });
  queued_.notify_one();
}

void LSPService::work(std::stop_token stop) {
  while (true) {
    Edit edit;
    {
      std::unique_lock g(lock);
      queued_.wait(g, stop, [&] { return !queue_.empty() || closed_; });
      // An empty queue after the wait means the service was closed or a stop was requested.
      if (queue_.empty()) return;
      edit = std::move(queue_.front());
      queue_.pop_front();
    }
    handle(edit, stop);
    std::shared_ptr<LSPSignal> idle;
    {
      std::lock_guard g(lock);
      // The count drops only after `handle` has stored its line, so a `drain` woken by the signal
      // finds it. With two edits in flight the count goes 2, 1, 0 and the signal fires once.
      if (--inflight_ == 0) idle = std::move(idle_);
    }
    if (idle) idle->fire();
  }
}

void LSPService::handle(const Edit& edit, std::stop_token stop) {
  {
    std::lock_guard g(lock);
    if (closed_) return;
  }
  std::shared_ptr<LSPClient> client = this->client(edit.language, stop);
  if (!client) return;
  const std::string uri = fileURI(edit.path);
  std::int64_t version = 0;
  bool wasOpen = false;
  {
    std::lock_guard g(lock);
    // Versions rise per document: the opening takes 1 and the first change is sent as 2. Neither
    // this count nor `opened_` is ever reset, which holds because a failed language is not started
    // again.
    version = ++versions_[uri];
    wasOpen = opened_.contains(uri);
  }
  // Asked for before the text is written, so an answer that comes back at once is not missed.
  auto publish = client->nextPublish(uri);
  auto written = wasOpen ? client->didChange(uri, edit.text, version) : client->didOpen(uri, edit.language, edit.text);
  if (!written) {
    fail({LSPWarning::Kind::streamFailed, edit.language, {}, written.error().message,
          lsp_messages::streamFailed(edit.language, written.error().message)});
    return;
  }
  // Recorded only after the write has succeeded. The lock may be dropped in between because
  // `handle` runs on the worker alone.
  if (!wasOpen) {
    std::lock_guard g(lock);
    opened_.insert(uri);
  }
  LSPFileDiagnostics file{edit.path, client->waitFor(uri, publish, durationFromSeconds(diagWait), stop)};
  if (file.diagnostics.empty()) return;
  {
    std::lock_guard g(lock);
    pending_.push_back(file.summaryLine());
  }
  // Runs on the worker with the lock released. The edit still counts as in flight, so a slow
  // callback holds up a waiting `drain`.
  if (onUpdate) onUpdate(file);
}

std::shared_ptr<LSPClient> LSPService::client(const std::string& language, std::stop_token stop) {
  LSPServer server;
  std::shared_ptr<LSPClient> existing;
  {
    std::lock_guard g(lock);
    auto it = servers_.find(language);
    if (it == servers_.end() || failed_.contains(language)) return nullptr;
    // Copied, because starting a server can take seconds and must not hold the lock.
    server = it->second;
    if (auto c = clients_.find(language); c != clients_.end()) existing = c->second;
  }
  // A server that has exited is reported and its language given up; there is no restart.
  if (existing) {
    if (existing->isRunning()) return existing;
    fail({LSPWarning::Kind::exited, language, server.command, {}, lsp_messages::exited(language)});
    return nullptr;
  }
  if (!locate_(server.command)) {
    fail({LSPWarning::Kind::notFound, language, server.command, {}, lsp_messages::notFound(server.command, language)});
    return nullptr;
  }
  auto started =
      LSPClient::start(server, launch_(server), fileURI(cwd_), std::filesystem::path(cwd_), clientOptions, stop);
  if (!started) {
    fail({LSPWarning::Kind::failedToStart, language, server.command, started.error().message,
          lsp_messages::failedToStart(language, started.error().message)});
    return nullptr;
  }
  // `close` may have run while the server was starting. It has then already taken the client map,
  // so a client stored now would never be closed; it is closed here instead.
  bool closed = false;
  {
    std::lock_guard g(lock);
    closed = closed_;
    if (!closed) clients_[language] = *started;
  }
  if (closed) {
    (*started)->close();
    return nullptr;
  }
  return *started;
}

void LSPService::fail(LSPWarning warning) {
  bool first = false;
  {
    std::lock_guard g(lock);
    // Once closed, a failure is the close itself and not worth a warning.
    if (closed_) return;
    // `second` is true only for the first insertion, so each language is warned about once.
    first = failed_.insert(warning.language).second;
  }
  if (first && onWarning) onWarning(warning);
}

std::optional<std::string> LSPService::drain(std::stop_token stop) {
  std::shared_ptr<LSPSignal> idle;
  {
    std::lock_guard g(lock);
    // The copy keeps the signal alive after the worker moves `idle_` out. It is null when nothing
    // is in flight.
    idle = idle_;
  }
  // The wait is bounded. Lines from edits that finish later stay for the next `drain`, and a limit
  // of 0 or less takes what is there at once.
  if (idle && drainWait > 0) idle->wait(durationFromSeconds(drainWait), waitClock(), std::move(stop));
  std::lock_guard g(lock);
  if (pending_.empty()) return std::nullopt;
  std::string text;
  for (const std::string& line : pending_) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  pending_.clear();
  return text;
}

void LSPService::close() {
  std::shared_ptr<LSPSignal> idle;
  std::map<std::string, std::shared_ptr<LSPClient>> clients;
  {
    std::lock_guard g(lock);
    if (closed_) return;
    closed_ = true;
    // Queued edits are dropped, so they leave the count here: with 3 in flight and 2 queued, 1
    // remains, and the worker takes that one off itself.
    inflight_ -= static_cast<std::int64_t>(queue_.size());
    queue_.clear();
    if (inflight_ == 0) idle = std::move(idle_);
    clients.swap(clients_);
    // The edit being handled gives up its waits; it ends on its own and fires `idle` then.
    worker_.request_stop();
  }
  queued_.notify_all();
  if (idle) idle->fire();
  // The clients were swapped out above, so they are closed without the lock and a second `close`
  // finds nothing to do.
  for (auto& [language, client] : clients) client->close();
}

std::vector<std::string> LSPService::running() const {
  std::lock_guard g(lock);
  std::vector<std::string> out;
  for (const auto& [language, client] : clients_) {
    if (client->isRunning()) out.push_back(language);
  }
  return out;
}

std::vector<std::string> LSPService::failedLanguages() const {
  std::lock_guard g(lock);
  return std::vector<std::string>(failed_.begin(), failed_.end());
}

LSPLaunch LSPService::plainLaunch(const LSPServer& server) {
  // `env` looks the command up on the search path, so it goes first among the arguments: "gopls"
  // with "serve" runs as /usr/bin/env gopls serve.
  LSPLaunch launch{"/usr/bin/env", {server.command}, environmentWithoutKeys(server.env)};
  launch.arguments.insert(launch.arguments.end(), server.args.begin(), server.args.end());
  return launch;
}

bool LSPService::onPath(const std::string& command) {
  // A command with a slash is not searched for; a relative one is taken from the process's current
  // directory.
  if (command.find('/') != std::string::npos) return isExecutableFile(command);
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest(path);
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // Empty entries are skipped, so "/bin::/usr/bin" searches just the two named folders.
    if (!folder.empty() && isExecutableFile(std::string(folder) + "/" + command)) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

std::string LSPService::fileURI(std::string_view path) {
  if (path.empty()) return "file://";
  std::error_code error;
  const std::string here = std::filesystem::current_path(error).string();
  const std::string standard =
      path_resolution::clean(path_resolution::absolute(path, error ? "/" : here, path_resolution::currentHome()));
  std::string uri = "file://";
  static constexpr char hex[] = "0123456789ABCDEF";
  // Works on bytes, not characters: a space becomes "%20" and "é" becomes "%C3%A9". The bytes must
  // be unsigned, or the shift below could give a negative index.
  for (const unsigned char c : standard) {
    if (allowedInPath(c)) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

}  // namespace quv
