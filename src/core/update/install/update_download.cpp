/*
 * Fetches release files over HTTP and hands a checksum list on only once its signature has
 * verified. The public methods all go through fetch(), which sends one request at a time, waits on
 * a Sink for the answer and decides itself whether a redirect may be followed. The Sink is written
 * by the transfer's callbacks and read by the waiting caller, so its results may be looked at only
 * after wait() has returned. verifiedSums() builds on the other two methods: list first, then
 * signature, then the proof.
 */
#include "core/update/install/update_download.h"

#include "engine/net/curl_library.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/settings/quv_strings.h"
#include "core/update/check/release_sign.h"
#include "engine/account/org_key.h"
#include "engine/base/files.h"
#include "engine/base/ids.h"
#include "engine/base/text.h"
#include "engine/net/curl_session.h"
#include "engine/net/key_redirect.h"
#include "engine/net/strict_url.h"

namespace quv {
namespace {

using files::UniqueFd;

UpdateError failure(std::string_view key, const std::map<std::string, std::string>& values = {}) {
  return UpdateError{QuvStrings::t(key, values, "ko")};
}

// Where the bytes of the final answer go: a file, or memory up to a cap. Bytes of any other answer (a
// redirect's, an error page) go nowhere.
class Sink final : public net::TransferEvents {
 public:
  // A negative `fd` means memory, with `cap` as the limit in bytes; with a real file `cap` is not
  // looked at.
  Sink(int fd, std::size_t cap) : fd_(fd), cap_(cap) {}

  void response(const HTTPResponse& head) override { head_ = head; }
  bool body(std::string_view bytes) override {
    // Returning true lets the transfer run to its end, so the caller can still report the status
    // of an error page.
    if (head_.status != 200) return true;
    if (fd_ < 0) {
      // `kept_` never grows past `cap_`, so the subtraction cannot wrap. With a cap of 4,096 and
      // 4,000 bytes kept, a block of 96 still fits and one of 97 ends the transfer with `over_`
      // set.
      if (bytes.size() > cap_ - kept_.size()) {
        over_ = true;
        return false;
      }
      kept_.append(bytes);
      return true;
    }
    while (!bytes.empty()) {
      // A write may take less than it was given: of 100 bytes it may take 60, and the loop goes
      // round again with the other 40.
      const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        writeError_ = errno;
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
  }
  void complete(std::optional<TransportFailure> failure) override {
    {
      // Setting `done_` under the lock also makes what the callbacks stored before it visible to
      // the waiting thread.
      std::lock_guard g(lock_);
      failure_ = std::move(failure);
      done_ = true;
    }
    changed_.notify_all();
  }
  void wait(std::stop_token stop, net::CurlSession::TransferID id) {
    // Made before the lock is taken: with a stop already requested the callback runs right here,
    // and the cancel must not find `lock_` held by this thread. The wait still ends through
    // complete(), not through the stop itself.
    std::stop_callback onStop(stop, [id] { net::CurlSession::shared().cancel(id); });
    std::unique_lock g(lock_);
    changed_.wait(g, [&] { return done_; });
  }

  const HTTPResponse& head() const { return head_; }
  const std::optional<TransportFailure>& failure() const { return failure_; }
  std::string& kept() { return kept_; }
  bool over() const { return over_; }
  int writeError() const { return writeError_; }

 private:
  int fd_;
  std::size_t cap_;
  HTTPResponse head_;
  std::string kept_;
  bool over_ = false;
  int writeError_ = 0;
  std::mutex lock_;
  std::condition_variable changed_;
  std::optional<TransportFailure> failure_;
  bool done_ = false;
};

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// A redirect to somewhere that is no web address at all (ftp:, file:), which the hop rule refuses too.
bool leavesTheWeb(const std::optional<std::string>& location) {
  // A relative Location such as "/files/a" has an empty scheme and stays on the web, and one that
  // does not parse counts as not leaving it either.
  if (!location) return false;
  auto parts = strict_url::parse(*location);
  return parts && !parts->scheme.empty() && parts->scheme != "http" && parts->scheme != "https";
}

// The last path component of a URL.
std::string nameOf(const std::string& url) {
  auto parts = strict_url::parse(url);
  // A URL that does not parse is cut at its last slash as plain text, so the error message still
  // has a name to show.
  std::string_view path = parts ? std::string_view(parts->path) : std::string_view(url);
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The final answer of a GET of `url`: the redirects followed with each hop checked before it goes out. The
// sink made for the final answer is given back (with its head and bytes).
std::expected<std::shared_ptr<Sink>, UpdateError> fetch(const std::string& url, int fd, std::size_t cap,
                                                        std::stop_token stop) {
  HTTPRequest request;
  request.url = url;
  request.timeout = UpdateDownload::idleLimit;
  // The session must give the redirect answer back instead of following it, or the next hop would
  // go out before the checks below.
  request.followRedirects = false;
  for (int hops = 0;; ++hops) {
    if (stop.stop_requested()) return std::unexpected(UpdateError{net::canceledFailure().message});
    // A fresh sink for every hop, so no head, failure or flag of an earlier answer is left over.
    // The file descriptor is shared, which works because only the body of a 200 is written to it.
    auto sink = std::make_shared<Sink>(fd, cap);
    const auto id = net::CurlSession::shared().start(request, sink);
    sink->wait(stop, id);
    // Looked at before the transfer's failure, so that a full disk is reported by its own error
    // text and not as a broken transfer.
    if (sink->writeError() != 0) return std::unexpected(UpdateError{files::errorText(sink->writeError())});
    // An answer that went over the cap is passed on to the caller, which reads over() and gives
    // its own error.
    if (sink->failure() && !sink->over()) {
      // Nothing came back: a connection failure; a transfer we stopped ourselves is none.
      const bool unanswered = sink->failure()->kind != TransportFailure::Kind::canceled;
      return std::unexpected(UpdateError{sink->failure()->message,
                                         unanswered ? UpdateError::Kind::connection : UpdateError::Kind::other});
    }
    const int status = sink->head().status;
    const auto location = sink->head().header("Location");
    // The copy with following turned on serves only to work out the next request; this loop sends
    // it.
    HTTPRequest following = request;
    following.followRedirects = true;
    auto next = key_redirect::follow(following, url, status, location);
    if (!next) {
      if (isRedirect(status) && leavesTheWeb(location)) {
        return std::unexpected(failure("desktop.update.err.insecureRedirect"));
      }
      return sink;
    }
    // Both the address first asked for and the hop just answered must allow the next one. On a way
    // from http to https and back to http, the check against the current hop is the one that sees
    // the step down from https.
    if (!org_key::redirectAllowed(url, next->url) || !org_key::redirectAllowed(request.url, next->url)) {
      return std::unexpected(failure("desktop.update.err.insecureRedirect"));
    }
    // `hops` counts the redirects already followed, so exactly `maxRedirects` of them are followed
    // and the next one fails.
    if (hops + 1 > key_redirect::maxRedirects) {
      return std::unexpected(UpdateError{net::curlErrorText(CURLE_TOO_MANY_REDIRECTS), UpdateError::Kind::connection});
    }
    request = std::move(*next);
    // The next request was derived from the copy that had following turned on, so it is turned off
    // again.
    request.followRedirects = false;
    request.timeout = UpdateDownload::idleLimit;
  }
}

UpdateError statusFailure(const std::string& url, int status) {
  return failure("desktop.update.err.fileFailed", {{"name", nameOf(url)}, {"status", std::to_string(status)}});
}

}  // namespace

std::expected<void, UpdateError> UpdateDownload::file(const std::string& url, const std::filesystem::path& destination,
                                                      std::stop_token stop) {
  // In the same folder as the destination, so the rename stays within one file system. For
  // "a.tar.gz" the name is ".a.tar.gz.part-" and a random hex ending.
  const std::filesystem::path part =
      destination.parent_path() / ("." + destination.filename().string() + ".part-" + ids::randomHex(8));
  UniqueFd fd(open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(UpdateError{files::FileError{errno, part, "open: " + files::errorText(errno)}.describe()});
  // Removes the partial file on every return after this point until `keep` is set. It refers to
  // `part`, which is declared earlier and so outlives it.
  struct Removal {
    const std::filesystem::path& path;
    bool keep = false;
    ~Removal() {
      if (!keep) unlink(path.c_str());
    }
  } removal{part};
  auto answer = fetch(url, fd.get(), 0, std::move(stop));
  if (!answer) return std::unexpected(answer.error());
  if ((*answer)->head().status != 200) return std::unexpected(statusFailure(url, (*answer)->head().status));
  // Synced before the rename, so that after a crash the destination's name does not stand for
  // bytes that never reached the disk.
  if (fsync(fd.get()) != 0 || rename(part.c_str(), destination.c_str()) != 0) {
    return std::unexpected(UpdateError{files::FileError{errno, destination, "rename: " + files::errorText(errno)}.describe()});
  }
  removal.keep = true;
  return {};
}

std::expected<std::optional<std::string>, UpdateError> UpdateDownload::signature(const std::string& url,
                                                                                 std::stop_token stop) {
  auto answer = fetch(url, -1, ReleaseSign::maxSignatureBytes, std::move(stop));
  if (!answer) return std::unexpected(answer.error());
  const int status = (*answer)->head().status;
  // No signature is an answer and not an error here, so verifiedSums() can tell a missing
  // signature from an invalid one.
  if (status == 404) return std::nullopt;
  if (status != 200) return std::unexpected(statusFailure(url, status));
  if ((*answer)->over() || !text::isValidUTF8((*answer)->kept())) {
    return std::unexpected(failure("desktop.mac.update.err.sigInvalid"));
  }
  return std::move((*answer)->kept());
}

std::expected<UpdateDownload::ProvenSums, UpdateError> UpdateDownload::verifiedSums(
    const UpdateSource& source, const AppVersion& version, const std::filesystem::path& folder,
    const std::vector<std::string>& keys, std::stop_token stop) {
  const std::filesystem::path sumsFile = folder / sumsName;
  // The list lies in `folder` before it is proven, which is why the failures from the signature
  // download on remove it again.
  if (auto got = file(source.sumsURL(version), sumsFile, stop); !got) return std::unexpected(got.error());
  auto bytes = files::readRegularFile(sumsFile);
  if (!bytes) return std::unexpected(UpdateError{bytes.error().describe()});
  auto signature = UpdateDownload::signature(source.sigURL(version), stop);
  if (!signature) {
    (void)files::removeFile(sumsFile);
    return std::unexpected(signature.error());
  }
  // The missing signature is tested first, since `**signature` may be read only when there is one.
  if (!*signature || !ReleaseSign::verifySums(*bytes, **signature, keys)) {
    (void)files::removeFile(sumsFile);
    return std::unexpected(failure(*signature ? "desktop.mac.update.err.sigInvalid" : "desktop.mac.update.err.sigMissing"));
  }
  // The text says the downloaded files were deleted, so they are.
  if (!text::isValidUTF8(*bytes)) {
    (void)files::removeFile(sumsFile);
    return std::unexpected(failure("desktop.mac.update.err.sigInvalid"));
  }
  if (auto kept = files::writeAtomically(folder / signatureName, **signature, 0600); !kept) {
    (void)files::removeFile(sumsFile);
    return std::unexpected(UpdateError{kept.error().describe()});
  }
  // The caller gets the very bytes that were verified, not a second reading of the file. They are
  // moved out last because the signature was still needed for writing its file.
  return ProvenSums{std::move(*bytes), std::move(**signature)};
}

}  // namespace quv
