// The texts the WebFetch tool answers with, in one place. The two refusals of a host name's lookup live
// with the route that gives them (WebFetchRoute).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quv::web_fetch_messages {

// The sizes are written out as text, not built from the tool's caps, so a change of a cap has to
// be repeated here.
inline constexpr std::string_view description =
    "Fetch a public http(s) URL and return its content as text. HTML pages are converted to markdown; plain "
    "text, markdown, JSON and XML pass through; binary content (PDF, images) is refused. At most 1 MiB is "
    "downloaded and 50 000 characters returned. Use WebSearch to find pages first. Not for private or "
    "signed-in pages.";
inline constexpr std::string_view urlDescription = "The absolute http(s) URL to fetch";

inline constexpr std::string_view cancelled = "cancelled";
inline constexpr std::string_view privateAddress =
    "refused: the address is a private, loopback or link-local address (사설 주소); ask the user to approve it";
// Takes the place of `otherHost` when the target is private, so the address is not offered for
// another fetch.
inline constexpr std::string_view privateRedirect =
    "refused: the redirect leads to a private address (사설 주소) and was not followed";

inline std::string unsupportedURL(std::string_view text) {
  return "unsupported URL \"" + std::string(text) + "\" (http and https only)";
}
// `url` is the hop that failed, which after a redirect differs from the URL asked for.
inline std::string sendFailed(std::string_view url, std::string_view error) {
  return std::string(url) + ": " + std::string(error);
}
// States the cap, not the body's size, which is unknown when the download stops early.
inline std::string tooLarge(std::size_t cap) {
  return "content too large (more than " + std::to_string(cap) + " bytes) — try a more specific page";
}
inline std::string httpStatus(std::string_view url, int status) {
  return std::string(url) + ": HTTP " + std::to_string(status);
}
inline std::string tooManyRedirects(int limit) {
  return "too many redirects (more than " + std::to_string(limit) + ")";
}
// Extends the plain status text, ending for example in "HTTP 302 with no Location".
inline std::string noLocation(std::string_view url, int status) {
  return httpStatus(url, status) + " with no Location";
}
// Quotes the header as the server sent it, since no usable URL came out of it.
inline std::string unsupportedRedirect(std::string_view location) {
  return "redirect to an unsupported URL \"" + std::string(location) + "\"";
}
// Returned as an ordinary answer, not an error: the new URL needs a call of its own, which judges
// it from the start.
inline std::string otherHost(std::string_view url, std::string_view next) {
  return std::string(url) + " redirected to a different host: " + std::string(next) +
         "\nFetch that URL with WebFetch if it is the page you want.";
}
inline std::string unsupportedType(std::string_view mediaType) {
  return "unsupported content type \"" + std::string(mediaType) + "\" (binary or not text)";
}
// Starts with a blank line because it is appended to the kept text. A page of 50300 characters
// under a limit of 50000 reports 300 more.
inline std::string truncated(std::size_t cut, std::size_t limit) {
  return "\n\n[truncated: " + std::to_string(cut) + " more characters — the page is over the " + std::to_string(limit) +
         "-character limit]";
}

}  // namespace quv::web_fetch_messages
