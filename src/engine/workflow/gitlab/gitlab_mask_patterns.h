// The masking patterns, in ICU syntax. maskSecrets applies url, ipv6, ipv4, token, credential and awsKeyID
// in this order (then the long runs), summary and mask add the host names. All but `token`, `awsKeyID` and
// `longRun` ignore letter case.
#pragma once

#include <cstddef>
#include <string_view>

namespace quv::workflow::gitlab::mask_patterns {

// A scheme, "://" and everything up to white space, a quote, "<" or ">".
inline constexpr std::string_view url = R"(\b[a-z][a-z0-9+.-]*://[^\s"'<>]+)";
// A bracketed IPv6 address with an optional port.
inline constexpr std::string_view ipv6 = R"(\[[0-9a-fA-F:]+\](?::\d+)?)";
// An IPv4 address with an optional port.
inline constexpr std::string_view ipv4 = R"(\b(?:\d{1,3}\.){3}\d{1,3}(?::\d+)?\b)";
// Group 1 the credential word, at a word's start or after "_" (GITLAB_TOKEN, DB_PASSWORD, GEMINI_API_KEY,
// AWS_SECRET_ACCESS_KEY); group 2 its separator, which may begin with the quote that closes a quoted name
// ({"token":"…"}, 'password'=…); group 3 the value: a quoted one to its closing quote on the same line (at
// most quotedValueMax characters between the quotes), else a scheme word (quoted or not) with the run after
// it, else one run. Only the value is hidden.
inline constexpr std::string_view credential =
    R"((?:\b|(?<=_))(bearer|basic|token|private-token|password|passwd|secret[-_]?access[-_]?key|secret|)"
    R"(session[-_]?token|api[-_]?key|authorization|cookie))"
    R"((["']?\s*[:=]\s*|\s+)("[^"\r\n]{0,1024}"|'[^'\r\n]{0,1024}'|["']?(?:bearer|basic|token)\s+\S+|\S+))";
// The most characters between the quotes of a quoted value, as `credential` has it.
inline constexpr std::size_t quotedValueMax = 1024;
// A GitLab token: a lower-case "gl…-" prefix ("glpat-", "gloas-", "glagent-", …) or the upper-case form of
// a known one ("GLPAT-", …), then its body, which may begin on the next line (group 1 that line break);
// letter case counts otherwise ("Global-platform" is no token).
inline constexpr std::string_view token =
    R"(\b(?:gl[a-z]{2,4}|glagent|GL(?:PAT|OAS|DT|RT|CBT|PTT|FT|IMT|AGENT|SOAT|FFCT))-(\r?\n)?[A-Za-z0-9_-]{8,})";
// An AWS access key id (long-term "AKIA…", temporary "ASIA…"); letter case counts.
inline constexpr std::string_view awsKeyID = R"(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)";
// A long opaque run; hidden when it holds both a digit and a letter. Letter case counts.
inline constexpr std::string_view longRun = R"([A-Za-z0-9_\-]{24,})";
// A host name: dot-separated labels ending in one of two or more letters, with an optional port.
inline constexpr std::string_view host = R"(\b(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z]{2,}(?::\d+)?\b)";

}  // namespace quv::workflow::gitlab::mask_patterns
