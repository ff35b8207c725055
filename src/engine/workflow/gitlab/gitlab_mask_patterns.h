// The masking patterns, in ICU syntax. maskSecrets applies the first five in this order (then the long
// runs), summary and mask add the host names. All but `token` and `longRun` ignore letter case.
#pragma once

#include <string_view>

namespace quv::workflow::gitlab::mask_patterns {

// A scheme, "://" and everything up to white space, a quote, "<" or ">".
inline constexpr std::string_view url = R"(\b[a-z][a-z0-9+.-]*://[^\s"'<>]+)";
// A bracketed IPv6 address with an optional port.
inline constexpr std::string_view ipv6 = R"(\[[0-9a-fA-F:]+\](?::\d+)?)";
// An IPv4 address with an optional port.
inline constexpr std::string_view ipv4 = R"(\b(?:\d{1,3}\.){3}\d{1,3}(?::\d+)?\b)";
// Group 1 the credential word, at a word's start or after "_" (GITLAB_TOKEN, DB_PASSWORD); group 2 its
// separator, which may begin with the quote that closes a quoted name ({"token":"…"}, 'password'=…); the
// value is a scheme word (quoted or not) with the run after it, else one run. Only the value is hidden.
inline constexpr std::string_view credential =
    R"((?:\b|(?<=_))(bearer|basic|token|private-token|password|passwd|secret|authorization|cookie))"
    R"((["']?\s*[:=]\s*|\s+)(?:["']?(?:bearer|basic|token)\s+\S+|\S+))";
// A GitLab-style token ("glpat-…"); letter case counts.
inline constexpr std::string_view token = R"(\bgl[a-z]{2,4}-[A-Za-z0-9_-]{8,})";
// A long opaque run; hidden when it holds both a digit and a letter. Letter case counts.
inline constexpr std::string_view longRun = R"([A-Za-z0-9_\-]{24,})";
// A host name: dot-separated labels ending in one of two or more letters, with an optional port.
inline constexpr std::string_view host = R"(\b(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z]{2,}(?::\d+)?\b)";

}  // namespace quv::workflow::gitlab::mask_patterns
