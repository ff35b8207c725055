/*
 * Serves a temporary folder over a loopback HTTP server and lets a test disturb the answers. Tests
 * write files with put(), setLatest() and publish(); each request runs through answer(), which
 * logs it, waits if its path is held, and then picks a redirect, a set status or the file. The
 * knobs and the log live in Shared under one lock, since requests and the test may touch them at
 * the same time. They outlast the server object, which refuse() destroys and accept() makes anew.
 */
#include "support/fake_update_repository.h"

#include <condition_variable>
#include <fstream>
#include <set>
#include <sstream>

namespace quv::test {

// `arrived` wakes tests waiting for requests; `released` wakes requests waiting on a held path.
struct FakeUpdateRepository::Shared {
  mutable std::mutex lock;
  mutable std::condition_variable arrived;
  std::condition_variable released;
  std::set<std::string> held;
  int status = 0;
  std::map<std::string, int> pathStatus;
  std::map<std::string, std::string> redirects;
  std::vector<std::string> targets;
};

FakeUpdateRepository::FakeUpdateRepository(Options options)
    : options_(options), shared_(std::make_shared<Shared>()) {
  // The CA has to exist before start(), which takes the server's identity from it.
  if (options_.tls) {
    ca_ = std::make_unique<TestCA>();
    trust_ = std::make_unique<ScopedEnv>("SSL_CERT_FILE", ca_->caCertificate().string());
  }
  start();
}

FakeUpdateRepository::~FakeUpdateRepository() {
  // A request still blocked on a held path must be let go before its server is torn down.
  release();
  server_.reset();
}

void FakeUpdateRepository::start() {
  ServerOptions serverOptions;
  // port_ is 0 on the first start and then keeps the port the server reports, so a restart asks
  // for the same one and earlier URLs stay valid.
  serverOptions.port = port_;
  if (ca_) serverOptions.tls = ca_->serverIdentity();
  server_ = std::make_unique<HTTPServer>(serverOptions);
  port_ = server_->port();
  server_->setHandler([this](const RecordedRequest& request) { return answer(request); });
}

std::string FakeUpdateRepository::serverURL() const {
  return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// setLatest(false, "1.5.0") writes "/repository/quv-bin/quv-mac/release/latest/VERSION".
void FakeUpdateRepository::setLatest(bool dev, std::string_view text) {
  const std::string line = dev ? std::string(devPath) + "/dev" : std::string(releasePath) + "/release";
  put(line + "/latest/VERSION", std::string(text) + "\n");
}

void FakeUpdateRepository::put(std::string_view path, std::string_view content) {
  folder_.write(std::filesystem::path(path).relative_path(), content);
}

// versionPath(true, "1.5.0") gives "/repository/quv-bin-dev/quv-mac/dev/1.5.0".
std::string FakeUpdateRepository::versionPath(bool dev, std::string_view version) {
  return (dev ? std::string(devPath) + "/dev/" : std::string(releasePath) + "/release/") + std::string(version);
}

void FakeUpdateRepository::publish(bool dev, std::string_view version, const std::string& name,
                                   std::string_view archive, const ReleaseSigner& signer) {
  const std::string folder = versionPath(dev, version);
  const SignedFiles signedFiles = signer.sign(name, archive);
  put(folder + "/" + name, archive);
  put(folder + "/sha256sums.txt", signedFiles.sums);
  put(folder + "/sha256sums.txt.sig", signedFiles.signature);
}

void FakeUpdateRepository::setStatus(int status) {
  std::lock_guard g(shared_->lock);
  shared_->status = status;
}

void FakeUpdateRepository::setStatus(std::string_view path, int status) {
  std::lock_guard g(shared_->lock);
  if (status == 0) {
    shared_->pathStatus.erase(std::string(path));
  } else {
    shared_->pathStatus[std::string(path)] = status;
  }
}

void FakeUpdateRepository::redirect(std::string_view path, std::string location) {
  std::lock_guard g(shared_->lock);
  shared_->redirects[std::string(path)] = std::move(location);
}

void FakeUpdateRepository::hold(std::string_view path) {
  std::lock_guard g(shared_->lock);
  shared_->held.insert(std::string(path));
}

void FakeUpdateRepository::release() {
  std::lock_guard g(shared_->lock);
  shared_->held.clear();
  shared_->released.notify_all();
}

void FakeUpdateRepository::refuse() { server_.reset(); }

void FakeUpdateRepository::accept() {
  if (!server_) start();
}

Response FakeUpdateRepository::answer(const RecordedRequest& request) {
  // The knobs match the path without its query, while the log keeps the full target: "/a?x=1" is
  // looked up as "/a". Without a '?', find gives npos and substr takes everything.
  const std::string path = request.target.substr(0, request.target.find('?'));
  {
    std::unique_lock g(shared_->lock);
    // Logged before the wait, so waitForRequests() also sees a request that is being held.
    shared_->targets.push_back(request.target);
    shared_->arrived.notify_all();
    // Waiting gives up the lock, so other requests and the setters go on. The knobs are read
    // afterwards, so one changed during the hold still applies. A redirect wins over the path's
    // status, and that over the general one.
    shared_->released.wait(g, [&] { return !shared_->held.contains(path); });
    if (auto found = shared_->redirects.find(path); found != shared_->redirects.end()) {
      return Response::redirect(302, found->second);
    }
    if (auto found = shared_->pathStatus.find(path); found != shared_->pathStatus.end()) {
      return Response::text(found->second, "");
    }
    if (shared_->status != 0) return Response::text(shared_->status, "");
  }
  // Only plain names below the folder: no "..", no empty segments.
  const std::filesystem::path relative = std::filesystem::path(path).relative_path();
  for (const auto& part : relative) {
    if (part == ".." || part == ".") return Response::text(404, "not found");
  }
  std::ifstream in(folder_.path() / relative, std::ios::binary);
  std::error_code error;
  // On Linux a directory can be opened for reading, so an open stream alone doesn't prove there is
  // a file.
  if (!in || std::filesystem::is_directory(folder_.path() / relative, error)) return Response::text(404, "not found");
  std::ostringstream body;
  body << in.rdbuf();
  return Response::text(200, body.str(), "application/octet-stream");
}

std::size_t FakeUpdateRepository::requestCount() const {
  std::lock_guard g(shared_->lock);
  return shared_->targets.size();
}

std::vector<std::string> FakeUpdateRepository::targets() const {
  std::lock_guard g(shared_->lock);
  return shared_->targets;
}

// `count` is the total since construction, not the number of new requests.
bool FakeUpdateRepository::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock g(shared_->lock);
  return shared_->arrived.wait_for(g, timeout, [&] { return shared_->targets.size() >= count; });
}

}  // namespace quv::test
