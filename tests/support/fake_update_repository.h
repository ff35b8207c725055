// FakeUpdateRepository: an update repository on loopback, laid out as the updater reads it: a temporary folder
// served over HTTP (or TLS through its own TestCA) at "<server>/repository/quv-bin/quv-mac" for the release
// line and "<server>/repository/quv-bin-dev/quv-mac" for the development line, each with
// "<line>/latest/VERSION" and the version folders. Knobs: a status for every request or for one path, a
// redirect of one path, an answer held back, and a refused port (the server goes away and later comes back on
// the same port).
// Every request is counted, also across a refusal. Releases are published signed (support/signed_release.h).
//
//   FakeUpdateRepository repo;
//   repo.setLatest(false, "1.5.0");
//   ... point the build at repo.serverURL() ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/http_server.h"
#include "support/scoped_env.h"
#include "support/signed_release.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace quv::test {

class FakeUpdateRepository {
 public:
  static constexpr std::string_view releasePath = "/repository/quv-bin/quv-mac";
  static constexpr std::string_view devPath = "/repository/quv-bin-dev/quv-mac";

  struct Options {
    // Over TLS with a CA of its own, which the engine's HTTP session trusts through SSL_CERT_FILE while the
    // repository lives.
    bool tls = false;
  };

  FakeUpdateRepository() : FakeUpdateRepository(Options{}) {}
  explicit FakeUpdateRepository(Options options);
  ~FakeUpdateRepository();
  FakeUpdateRepository(const FakeUpdateRepository&) = delete;
  FakeUpdateRepository& operator=(const FakeUpdateRepository&) = delete;

  // "http://127.0.0.1:PORT" (https with TLS): what update.nexusURL names.
  std::string serverURL() const;
  // The release line's repository, the base of a release source.
  std::string releaseBase() const { return serverURL() + std::string(releasePath); }
  const std::filesystem::path& folder() const { return folder_.path(); }

  // Writes "<line>/latest/VERSION" of the line with `text` followed by a line break.
  void setLatest(bool dev, std::string_view text);
  // Writes a file at `path` below the server root (a path of the addresses, "/repository/...").
  void put(std::string_view path, std::string_view content);
  // The path of a version's folder on a line: "<line repository>/<line>/<v>".
  static std::string versionPath(bool dev, std::string_view version);
  // Publishes a signed release of `version`: the archive as `name`, "sha256sums.txt" listing it and
  // "sha256sums.txt.sig".
  void publish(bool dev, std::string_view version, const std::string& name, std::string_view archive,
               const ReleaseSigner& signer);

  // Every request answers `status` with an empty body; 0: served from the folder again.
  void setStatus(int status);
  // Requests for exactly `path` answer `status`; 0: no longer.
  void setStatus(std::string_view path, int status);
  // Requests for exactly `path` are sent to `location` with a 302.
  void redirect(std::string_view path, std::string location);
  // Requests for exactly `path` are answered only after `release` (or once the repository goes).
  void hold(std::string_view path);
  void release();

  // The port refuses connections until `accept`; requests are not counted meanwhile (none arrive).
  void refuse();
  void accept();
  bool refusing() const { return !server_; }

  std::size_t requestCount() const;
  // The request targets in arrival order.
  std::vector<std::string> targets() const;
  // Blocks until at least `count` requests arrived, in real time at most `timeout`.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  struct Shared;
  void start();
  Response answer(const RecordedRequest& request);

  Options options_;
  TempDir folder_;
  std::unique_ptr<TestCA> ca_;
  std::unique_ptr<ScopedEnv> trust_;
  std::uint16_t port_ = 0;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<HTTPServer> server_;
};

}  // namespace quv::test
