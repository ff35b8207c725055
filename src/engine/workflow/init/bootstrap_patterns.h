// The forms of the seal's values, tested as anchored ICU searches: "$" also matches before a line break
// that ends the text, so "demo\n" passes the project_id form (and then breaks the JSON it lands in).
#pragma once

#include <string_view>

namespace quv::workflow::WorkflowBootstrap {

inline constexpr std::string_view kProjectIDPattern = "^[a-z0-9][a-z0-9._-]*$";
inline constexpr std::string_view kReleasePattern = "^[0-9]+\\.[0-9]+\\.[0-9]+([-+][0-9A-Za-z.-]+)?$";
inline constexpr std::string_view kRevisionPattern = "^[0-9a-f]{40}$";
inline constexpr std::string_view kDigestPattern = "^sha256:[0-9a-f]{64}$";

// Whether the pattern is found in the text; a pattern that does not compile, or a search that fails, is no
// match.
bool matches(std::string_view pattern, std::string_view text);

}  // namespace quv::workflow::WorkflowBootstrap
