/*
 * Reads, rebuilds, resolves and normalizes URLs through libcurl's URL API, so one parser decides
 * what a URL means throughout. Each function makes its own handle, sets text or parts on it and
 * reads the result back, so calls share no URL state. isHTTP and protectsCredentials build on
 * parse and treat a text that does not parse as false.
 */
#include "engine/net/strict_url.h"

#include <unicode/bytestream.h>
#include <unicode/idna.h>

#include <algorithm>
#include <memory>

#include "engine/net/curl_library.h"
#include "engine/net/private_address.h"

namespace quv::strict_url {

namespace {

// The loaded library: only called with a handle that it made.
const net::CurlLibrary& curl() { return *net::CurlLibrary::get(); }

struct URLHandleDeleter {
  // unique_ptr skips the deleter for a null handle, so curl() is not dereferenced here when the
  // library failed to load.
  void operator()(CURLU* u) const { curl().urlCleanup(u); }
};
using URLHandle = std::unique_ptr<CURLU, URLHandleDeleter>;

// A new URL handle; none when libcurl cannot be loaded, and then no URL parses.
URLHandle newHandle() {
  const net::CurlLibrary* library = net::CurlLibrary::get();
  return URLHandle(library != nullptr ? library->url() : nullptr);
}

std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
  char* out = nullptr;
  // libcurl allocates the returned string, so it is copied and then released with libcurl's own
  // free.
  if (curl().urlGet(u, which, &out, flags) != CURLUE_OK || !out) return std::nullopt;
  std::string text(out);
  curl().free(out);
  return text;
}

// Changes ASCII letters only and ignores the locale, so the bytes of a UTF-8 host stay intact.
std::string lowered(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

std::optional<int> Parts::effectivePort() const {
  if (port) return port;
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return std::nullopt;
}

std::optional<Parts> parse(std::string_view text) {
  URLHandle u = newHandle();
  std::string copy(text);
  // The handle is tested before curl() is used, since that call needs a loaded library. The flag
  // also admits schemes libcurl does not support, so callers that need http or https must check
  // the scheme themselves.
  if (!u || curl().urlSet(u.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  auto scheme = part(u.get(), CURLUPART_SCHEME);
  auto host = part(u.get(), CURLUPART_HOST);
  if (!scheme || !host) return std::nullopt;
  Parts parts{lowered(*scheme), lowered(*host), std::nullopt};
  if (auto port = part(u.get(), CURLUPART_PORT)) parts.port = std::stoi(*port);
  if (auto path = part(u.get(), CURLUPART_PATH); path && !path->empty()) parts.path = *path;
  parts.query = part(u.get(), CURLUPART_QUERY);
  parts.fragment = part(u.get(), CURLUPART_FRAGMENT);
  return parts;
}

std::optional<std::string> render(const Parts& parts) {
  URLHandle u = newHandle();
  if (!u || parts.scheme.empty() || parts.host.empty()) return std::nullopt;
  const std::string port = parts.port ? std::to_string(*parts.port) : std::string();
  // A path without a leading slash gets one: "a/b" becomes "/a/b" and an empty path becomes "/".
  const std::string path = parts.path.starts_with('/') ? parts.path : "/" + parts.path;
  if (curl().urlSet(u.get(), CURLUPART_SCHEME, parts.scheme.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
      curl().urlSet(u.get(), CURLUPART_HOST, parts.host.c_str(), 0) != CURLUE_OK ||
      (parts.port && curl().urlSet(u.get(), CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK) ||
      curl().urlSet(u.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK ||
      (parts.query && curl().urlSet(u.get(), CURLUPART_QUERY, parts.query->c_str(), 0) != CURLUE_OK) ||
      (parts.fragment && curl().urlSet(u.get(), CURLUPART_FRAGMENT, parts.fragment->c_str(), 0) != CURLUE_OK)) {
    return std::nullopt;
  }
  return part(u.get(), CURLUPART_URL);
}

std::optional<std::string> resolve(std::string_view base, std::string_view reference) {
  URLHandle u = newHandle();
  std::string b(base), r(reference);
  if (!u || curl().urlSet(u.get(), CURLUPART_URL, b.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  if (curl().urlSet(u.get(), CURLUPART_URL, r.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
  return part(u.get(), CURLUPART_URL);
}

std::optional<std::string> normalized(std::string_view text) {
  URLHandle u = newHandle();
  std::string copy(text);
  if (!u || curl().urlSet(u.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  auto host = part(u.get(), CURLUPART_HOST);
  if (!host) return std::nullopt;
  // Only a host with a byte above 0x7F needs the IDNA step; a plain ASCII host goes straight to
  // the final read.
  if (std::any_of(host->begin(), host->end(), [](char c) { return (c & 0x80) != 0; })) {
    UErrorCode status = U_ZERO_ERROR;
    // Created once and shared by later calls. Nontransitional processing keeps letters such as ß
    // distinct: "faß.de" becomes "xn--fa-hia.de", not "fass.de".
    static const icu::IDNA* idna = icu::IDNA::createUTS46Instance(UIDNA_NONTRANSITIONAL_TO_ASCII, status);
    if (!idna) return std::nullopt;
    std::string ascii;
    icu::StringByteSink<std::string> sink(&ascii);
    icu::IDNAInfo info;
    status = U_ZERO_ERROR;
    idna->nameToASCII_UTF8(icu::StringPiece(host->data(), static_cast<int32_t>(host->size())), sink, info, status);
    // ICU reports bad labels in info rather than in status, so both must be checked before the
    // name is used.
    if (U_FAILURE(status) || info.hasErrors() || ascii.empty()) return std::nullopt;
    if (curl().urlSet(u.get(), CURLUPART_HOST, ascii.c_str(), 0) != CURLUE_OK) return std::nullopt;
  }
  return part(u.get(), CURLUPART_URL);
}

bool isHTTP(std::string_view text) {
  auto parts = parse(text);
  return parts && (parts->scheme == "http" || parts->scheme == "https");
}

bool protectsCredentials(std::string_view text) {
  auto parts = parse(text);
  if (!parts) return false;
  if (parts->scheme == "https") return true;
  return parts->scheme == "http" && private_address::isLoopback(parts->host);
}

}  // namespace quv::strict_url
