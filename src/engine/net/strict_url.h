// The strict URL parser of the network layer: the scheme, host, port, path, query and fragment of an absolute
// URL, writing such parts back as a URL, and resolving a redirect's Location against the URL it came from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quv::strict_url {

struct Parts {
  std::string scheme;             // lower-cased
  std::string host;               // lower-cased; IPv6 literals keep their brackets
  std::optional<int> port;        // the explicit port, when the URL writes one
  std::string path = "/";         // as written, percent-escapes kept; "/" when the URL has none
  std::optional<std::string> query;     // after "?", as written; none when the URL has no "?"
  std::optional<std::string> fragment;  // after "#", as written; none when the URL has no "#"
  std::optional<int> effectivePort() const;  // explicit, else 443 for https and 80 for http
};

// Nothing when the text is not an absolute URL with a host.
std::optional<Parts> parse(std::string_view text);
// The parts written back as an absolute URL (scheme, host, port when set, path, query and fragment when
// set); nothing when they do not make one.
std::optional<std::string> render(const Parts& parts);
// The absolute URL that `reference` names relative to `base`; nothing when it does not resolve.
std::optional<std::string> resolve(std::string_view base, std::string_view reference);
// The absolute URL as the session sends it: percent-escapes in the host decoded, IPv4 shorthands written
// out, and a host with letters beyond ASCII in its IDNA (punycode) form, so that a check of the host and
// the connection see the same name. Nothing when the text is not an absolute URL or the host cannot be
// converted.
std::optional<std::string> normalized(std::string_view text);
bool isHTTP(std::string_view text);
// True when a credential may travel to this URL: https anywhere, plain http only to a loopback host.
bool protectsCredentials(std::string_view text);

}  // namespace quv::strict_url
