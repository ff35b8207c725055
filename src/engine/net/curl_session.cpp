#include "engine/base/clock.h"
#include "engine/net/curl_session.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/net/curl_library.h"
#include "engine/net/key_redirect.h"
#include "engine/net/openssl_library.h"
#include "engine/net/strict_url.h"

namespace quv::net {

namespace {

// The loaded library: every caller runs in a session that has it.
const CurlLibrary& curl() { return *CurlLibrary::get(); }

bool validHeaderText(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool validHeaderName(std::string_view name) {
  return !name.empty() && validHeaderText(name) && name.find_first_of(": \t") == std::string_view::npos;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

TransportFailure::Kind kindOf(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return TransportFailure::Kind::timeout;
    case CURLE_ABORTED_BY_CALLBACK:
      return TransportFailure::Kind::canceled;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_QUIC_CONNECT_ERROR:
    case CURLE_PROXY:
      return TransportFailure::Kind::connection;
    default:
      return TransportFailure::Kind::other;
  }
}

struct Transfer {
  CurlSession::TransferID id = 0;
  std::string firstURL;
  HTTPRequest request;  // the current hop
  std::shared_ptr<TransferEvents> events;
  TransferOptions options;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  curl_slist* resolveList = nullptr;
  CURLSH* lookups = nullptr;  // a DNS cache of this transfer's own when its host's addresses are pinned
  int hops = 0;
  // The answer being received.
  int status = 0;
  HTTPHeaderFields fields;
  std::optional<HTTPRequest> nextHop;
  bool headDelivered = false;
  bool stoppedByEvents = false;
  bool heldBack = false;  // paused by its events until a resume
  char errorText[CURL_ERROR_SIZE] = {};
  // Idle watch: the last time bytes moved either way.
  MonoTime lastActivity = Clock::system().monotonic();
  curl_off_t uploaded = 0;

  void touch() { lastActivity = Clock::system().monotonic(); }

  // How far the exchange got: the answer's head delivered, or request bytes gone out on this hop.
  TransportStage stage() const {
    if (headDelivered) return TransportStage::headReceived;
    long requestBytes = 0;
    if (easy) curl().easyGetinfo(easy, CURLINFO_REQUEST_SIZE, &requestBytes);
    return requestBytes > 0 || uploaded > 0 || hops > 0 ? TransportStage::sent : TransportStage::neverSent;
  }
  std::chrono::steady_clock::duration idleLimit() const {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(request.timeout);
  }

  ~Transfer() {
    if (headerList) curl().slistFreeAll(headerList);
    if (easy) curl().easyCleanup(easy);
    if (resolveList) curl().slistFreeAll(resolveList);
    if (lookups) curl().shareCleanup(lookups);
  }

  void startAnswer() {
    status = 0;
    fields.clear();
    nextHop.reset();
  }

  void headerLine(std::string_view line) {
    touch();
    if (headDelivered) return;  // trailer fields after the body
    if (line.starts_with("HTTP/")) {
      startAnswer();
      auto space = line.find(' ');
      if (space != std::string_view::npos) status = std::atoi(std::string(line.substr(space + 1, 3)).c_str());
      return;
    }
    std::string_view content = trimmed(line);
    if (content.empty()) {
      if (status >= 100 && status < 200) return;  // interim answer: the real head follows
      // The redirect rule decides whether to follow (the request may ask for its redirects back).
      nextHop = key_redirect::follow(request, firstURL, status, httpheaders::find(fields, "Location"));
      if (nextHop) return;
      headDelivered = true;
      events->response(HTTPResponse{status, fields, request.url});
      return;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !fields.empty()) {  // folded continuation
      fields.back().second += " ";
      fields.back().second += content;
      return;
    }
    auto colon = content.find(':');
    if (colon == std::string_view::npos) return;
    fields.emplace_back(std::string(content.substr(0, colon)), std::string(trimmed(content.substr(colon + 1))));
  }

  // What the write callback gives curl: the bytes taken, 0 to stop, or a pause.
  size_t bodyBytes(std::string_view bytes) {
    touch();
    if (nextHop) return bytes.size();  // a redirect's own body is read and dropped
    if (!headDelivered) return bytes.size();
    if (events->holdBack()) {
      heldBack = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (!events->body(bytes)) {
      stoppedByEvents = true;
      return 0;
    }
    return bytes.size();
  }
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->headerLine(std::string_view(data, size * count));
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  return static_cast<Transfer*>(user)->bodyBytes(std::string_view(data, size * count));
}

// "host:port:address,address" for curl's own lookups of the request's host, when the request carries the
// verified addresses of that host.
std::optional<std::string> pinnedLookup(const HTTPRequest& r) {
  if (!r.verifiedTarget || r.verifiedTarget->candidates.empty()) return std::nullopt;
  const auto parts = strict_url::parse(r.url);
  if (!parts || !parts->effectivePort() || parts->host.empty() || parts->host.front() == '[') return std::nullopt;
  if (!httpheaders::equalNames(parts->host, r.verifiedTarget->host)) return std::nullopt;
  std::string entry = parts->host + ":" + std::to_string(*parts->effectivePort()) + ":";
  for (std::size_t i = 0; i < r.verifiedTarget->candidates.size(); ++i) {
    const std::string& address = r.verifiedTarget->candidates[i];
    if (i > 0) entry += ",";
    entry += address.find(':') != std::string::npos ? "[" + address + "]" : address;
  }
  return entry;
}

// Pins the host's lookups: the entry lives in a DNS cache of the transfer's own (never in the session's
// shared one), and the transfer neither reuses a connection another transfer opened to the host nor leaves
// its own behind for others.
void pinLookups(Transfer& t, const std::string& entry) {
  if (!t.lookups) {
    t.lookups = curl().shareInit();
    curl().shareSetopt(t.lookups, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  if (t.resolveList) curl().slistFreeAll(t.resolveList);
  t.resolveList = curl().slistAppend(nullptr, entry.c_str());
  curl().easySetopt(t.easy, CURLOPT_SHARE, t.lookups);
  curl().easySetopt(t.easy, CURLOPT_RESOLVE, t.resolveList);
  curl().easySetopt(t.easy, CURLOPT_FRESH_CONNECT, 1L);
  curl().easySetopt(t.easy, CURLOPT_FORBID_REUSE, 1L);
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto* t = static_cast<Transfer*>(user);
  if (uploaded != t->uploaded) {
    t->uploaded = uploaded;
    t->touch();
  }
  return 0;
}

// The handshake's chain check for a transfer with its own TLS check: the check decides alone.
// Both run within libcurl's TLS, whose library is the one the table holds.
int checkChain(X509_STORE_CTX* context, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (t->options.tlsCheck(context)) return 1;
  net::OpenSSLLibrary::loaded().X509_STORE_CTX_set_error(context, X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;
}

CURLcode onSSLContext(CURL*, void* sslContext, void* user) {
  // Without the library the transfer's own check could not be set, and the transfer must not go on without it.
  const net::OpenSSLLibrary* tls = net::OpenSSLLibrary::get();
  if (tls == nullptr) return CURLE_SSL_CERTPROBLEM;
  tls->SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslContext), checkChain, user);
  return CURLE_OK;
}

// Sets every option of the current hop; an error text when the request cannot be sent as built.
std::optional<std::string> configure(Transfer& t) {
  const HTTPRequest& r = t.request;
  if (t.headerList) {
    curl().slistFreeAll(t.headerList);
    t.headerList = nullptr;
  }
  curl().easyReset(t.easy);
  if (auto entry = pinnedLookup(r)) pinLookups(t, *entry);
  curl().easySetopt(t.easy, CURLOPT_PRIVATE, &t);
  curl().easySetopt(t.easy, CURLOPT_URL, r.url.c_str());
  curl().easySetopt(t.easy, CURLOPT_NOSIGNAL, 1L);
  curl().easySetopt(t.easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl().easySetopt(t.easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl().easySetopt(t.easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl().easySetopt(t.easy, CURLOPT_BUFFERSIZE, 128L * 1024);
  curl().easySetopt(t.easy, CURLOPT_ERRORBUFFER, t.errorText);
  curl().easySetopt(t.easy, CURLOPT_HEADERFUNCTION, onHeader);
  curl().easySetopt(t.easy, CURLOPT_HEADERDATA, &t);
  curl().easySetopt(t.easy, CURLOPT_WRITEFUNCTION, onBody);
  curl().easySetopt(t.easy, CURLOPT_WRITEDATA, &t);
  curl().easySetopt(t.easy, CURLOPT_NOPROGRESS, 0L);
  curl().easySetopt(t.easy, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl().easySetopt(t.easy, CURLOPT_XFERINFODATA, &t);
  if (const char* caFile = secure_getenv("SSL_CERT_FILE"); caFile && *caFile) {
    curl().easySetopt(t.easy, CURLOPT_CAINFO, caFile);
  }
  if (t.options.tlsCheck) {
    // The check stands in for the chain and the name; curl still fails the handshake when the check
    // refuses, through the verification result it reads afterwards.
    curl().easySetopt(t.easy, CURLOPT_SSL_CTX_FUNCTION, onSSLContext);
    curl().easySetopt(t.easy, CURLOPT_SSL_CTX_DATA, &t);
    curl().easySetopt(t.easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl().easySetopt(t.easy, CURLOPT_SSL_VERIFYHOST, 0L);
    curl().easySetopt(t.easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl().easySetopt(t.easy, CURLOPT_FRESH_CONNECT, 1L);
    curl().easySetopt(t.easy, CURLOPT_FORBID_REUSE, 1L);
    curl().easySetopt(t.easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  }
  // The time-out is an idle limit: connecting, and then any stretch with no bytes moving. curl's
  // low-speed check averages over several seconds, so the session also watches each transfer itself.
  double seconds = std::max(0.001, r.timeout.count());
  curl().easySetopt(t.easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(seconds * 1000)));
  curl().easySetopt(t.easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl().easySetopt(t.easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(seconds))));
  if (r.totalTimeout) {
    const double total = std::max(0.001, r.totalTimeout->count());
    curl().easySetopt(t.easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::ceil(total * 1000)));
  }

  if (r.method == "HEAD") {
    curl().easySetopt(t.easy, CURLOPT_NOBODY, 1L);
  } else if (r.body) {
    curl().easySetopt(t.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body->size()));
    curl().easySetopt(t.easy, CURLOPT_POSTFIELDS, r.body->data());
    if (r.method != "POST") curl().easySetopt(t.easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  } else if (r.method == "POST") {
    curl().easySetopt(t.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl().easySetopt(t.easy, CURLOPT_POSTFIELDS, "");
  } else {
    curl().easySetopt(t.easy, CURLOPT_HTTPGET, 1L);
    if (r.method != "GET") curl().easySetopt(t.easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }

  for (const auto& [name, value] : r.headers) {
    if (!validHeaderName(name) || !validHeaderText(value)) return "invalid header field " + name;
    // "Name;" is curl's way of sending a field with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    t.headerList = curl().slistAppend(t.headerList, line.c_str());
  }
  // Fields curl would add on its own; an empty "Name:" keeps them out.
  for (const char* own : {"Expect", "Accept", "Content-Type"}) {
    if (!httpheaders::find(r.headers, own)) t.headerList = curl().slistAppend(t.headerList, (std::string(own) + ":").c_str());
  }
  curl().easySetopt(t.easy, CURLOPT_HTTPHEADER, t.headerList);
  return std::nullopt;
}

}  // namespace

TransportFailure canceledFailure() {
  return TransportFailure{TransportFailure::Kind::canceled, CURLE_ABORTED_BY_CALLBACK, "cancelled"};
}

struct CurlSession::State {
  std::mutex lock;
  std::vector<std::unique_ptr<Transfer>> adds;
  std::vector<TransferID> cancels;
  std::vector<TransferID> resumes;
  std::atomic<std::size_t> heldBack{0};
  bool stopping = false;
  TransferID nextID = 1;

  CURLM* multi = nullptr;
  std::map<TransferID, std::unique_ptr<Transfer>> active;  // session thread only
  std::thread thread;

  void finish(std::unique_ptr<Transfer> t, std::optional<TransportFailure> failure) {
    if (failure) failure->stage = t->stage();
    if (t->easy) curl().multiRemoveHandle(multi, t->easy);
    auto events = std::move(t->events);
    t.reset();
    events->complete(std::move(failure));
  }

  std::unique_ptr<Transfer> take(TransferID id) {
    auto it = active.find(id);
    if (it == active.end()) return nullptr;
    auto t = std::move(it->second);
    active.erase(it);
    return t;
  }

  void done(CURL* easy, CURLcode code) {
    Transfer* raw = nullptr;
    curl().easyGetinfo(easy, CURLINFO_PRIVATE, &raw);
    if (!raw) return;
    auto t = take(raw->id);
    if (!t) return;
    if (code == CURLE_OK && t->nextHop) {
      if (t->hops >= key_redirect::maxRedirects) {
        finish(std::move(t), TransportFailure{TransportFailure::Kind::other, CURLE_TOO_MANY_REDIRECTS,
                                              curl().easyStrerror(CURLE_TOO_MANY_REDIRECTS)});
        return;
      }
      curl().multiRemoveHandle(multi, t->easy);
      t->request = std::move(*t->nextHop);
      t->startAnswer();
      t->hops += 1;
      t->errorText[0] = 0;
      if (auto bad = configure(*t)) {
        finish(std::move(t), TransportFailure{TransportFailure::Kind::other, 0, *bad});
        return;
      }
      curl().multiAddHandle(multi, t->easy);
      TransferID id = t->id;
      active.emplace(id, std::move(t));
      return;
    }
    if (code == CURLE_OK) {
      if (!t->headDelivered) {
        t->events->response(HTTPResponse{t->status, t->fields, t->request.url});
      }
      finish(std::move(t), std::nullopt);
      return;
    }
    if (t->stoppedByEvents) {
      finish(std::move(t), canceledFailure());
      return;
    }
    std::string message = t->errorText[0] ? std::string(t->errorText) : std::string(curl().easyStrerror(code));
    long osErrno = 0;
    curl().easyGetinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
    auto kind = kindOf(code);
    finish(std::move(t), TransportFailure{kind, static_cast<int>(code), std::move(message), static_cast<int>(osErrno)});
  }

  // Ends the transfers that have been idle past their limit; the milliseconds until the next may be.
  int expireIdle() {
    auto now = Clock::system().monotonic();
    auto next = std::chrono::milliseconds(1000);
    std::vector<TransferID> expired;
    for (auto& [id, t] : active) {
      if (t->heldBack) continue;  // waiting for its reader, not for the server
      auto left = t->lastActivity + t->idleLimit() - now;
      if (left <= std::chrono::steady_clock::duration::zero()) {
        expired.push_back(id);
      } else {
        next = std::min(next, std::chrono::ceil<std::chrono::milliseconds>(left));
      }
    }
    for (TransferID id : expired) {
      auto t = take(id);
      auto seconds = std::chrono::duration<double>(t->idleLimit()).count();
      finish(std::move(t), TransportFailure{TransportFailure::Kind::timeout, CURLE_OPERATION_TIMEDOUT,
                                            fmt::format("Nothing received for {} seconds", seconds)});
    }
    return static_cast<int>(std::max<long long>(1, next.count()));
  }

  void run() {
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> newTransfers;
      std::vector<TransferID> toCancel, toResume;
      bool stop;
      {
        std::lock_guard g(lock);
        newTransfers.swap(adds);
        toCancel.swap(cancels);
        toResume.swap(resumes);
        stop = stopping;
      }
      for (auto& t : newTransfers) {
        if (auto bad = configure(*t)) {
          finish(std::move(t), TransportFailure{TransportFailure::Kind::other, 0, *bad});
          continue;
        }
        curl().multiAddHandle(multi, t->easy);
        TransferID id = t->id;
        active.emplace(id, std::move(t));
      }
      for (TransferID id : toCancel) {
        if (auto t = take(id)) finish(std::move(t), canceledFailure());
      }
      for (TransferID id : toResume) {
        const auto found = active.find(id);
        if (found == active.end() || !found->second->heldBack) continue;
        Transfer& t = *found->second;
        t.heldBack = false;
        t.touch();
        // The piece held back is handed over again from within this call, which may hold the transfer back again.
        curl().easyPause(t.easy, CURLPAUSE_CONT);
      }

      if (stop) {
        while (!active.empty()) finish(take(active.begin()->first), canceledFailure());
        return;
      }
      int running = 0;
      curl().multiPerform(multi, &running);
      int queued = 0;
      while (CURLMsg* msg = curl().multiInfoRead(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) done(msg->easy_handle, msg->data.result);
      }
      std::size_t held = 0;
      for (const auto& [id, t] : active) held += t->heldBack ? 1 : 0;
      heldBack = held;
      curl().multiPoll(multi, nullptr, 0, expireIdle(), nullptr);
    }
  }
};

CurlSession& CurlSession::shared() {
  // Never freed: a close left to run by itself may still start a transfer while the process exits, and
  // must find a closed session rather than freed memory. Its thread is stopped at exit instead, before the
  // TLS library that libcurl set up (and that registered its own clean-up first) is torn down.
  static CurlSession* const session = [] {
    auto* made = new CurlSession();
    std::atexit([] { shared().close(); });
    return made;
  }();
  return *session;
}

CurlSession::CurlSession() : state_(std::make_unique<State>()) {
  if (CurlLibrary::get() == nullptr) return;  // every transfer fails at once
  curl().globalInit(CURL_GLOBAL_DEFAULT);
  state_->multi = curl().multiInit();
  state_->thread = std::thread([s = state_.get()] { s->run(); });
}

CurlSession::~CurlSession() { close(); }

void CurlSession::close() {
  if (state_->multi == nullptr) return;
  {
    std::lock_guard g(state_->lock);
    if (state_->stopping) return;
    state_->stopping = true;
  }
  curl().multiWakeup(state_->multi);
  state_->thread.join();
  curl().multiCleanup(state_->multi);
}

namespace {

// Completes a transfer that never ran, not on the caller's thread, as every other transfer completes.
void failApart(std::shared_ptr<TransferEvents> events, std::string message) {
  std::thread([events = std::move(events), message = std::move(message)] {
    events->complete(TransportFailure{TransportFailure::Kind::other, 0, message});
  }).detach();
}

}  // namespace

CurlSession::TransferID CurlSession::start(HTTPRequest request, std::shared_ptr<TransferEvents> events,
                                           TransferOptions options) {
  std::lock_guard g(state_->lock);
  const TransferID id = state_->nextID++;
  if (state_->multi == nullptr) {
    failApart(std::move(events), "libcurl cannot be loaded");
    return id;
  }
  if (state_->stopping) {
    failApart(std::move(events), "the HTTP session is closed");
    return id;
  }
  auto t = std::make_unique<Transfer>();
  t->firstURL = request.url;
  t->request = std::move(request);
  t->events = std::move(events);
  t->options = std::move(options);
  t->easy = curl().easyInit();
  t->id = id;
  state_->adds.push_back(std::move(t));
  // Woken under the lock: once the session is stopping nothing else touches its multi handle.
  curl().multiWakeup(state_->multi);
  return id;
}

void CurlSession::resume(TransferID id) {
  if (state_->multi == nullptr) return;
  std::lock_guard g(state_->lock);
  if (state_->stopping) return;
  state_->resumes.push_back(id);
  curl().multiWakeup(state_->multi);
}

std::size_t CurlSession::heldBack() const { return state_->heldBack; }

void CurlSession::cancel(TransferID id) {
  if (state_->multi == nullptr) return;
  std::lock_guard g(state_->lock);
  if (state_->stopping) return;
  state_->cancels.push_back(id);
  curl().multiWakeup(state_->multi);
}

}  // namespace quv::net
