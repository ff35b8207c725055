// WorkflowIDs: issue and merge-request references ("GH-12", "#12", "12", "!4") as the contract's relations
// write them, and the agent IDs and owner labels of workflow issues.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quv::workflow::WorkflowIDs {

struct Ref {
  bool mergeRequest = false;  // "!" form
  std::uint64_t number = 0;   // 1 or more
  friend bool operator==(const Ref&, const Ref&) = default;
};

// "GH-", "#" or "!" (merge request) or nothing, then a decimal number without sign, space or leading zero
// that fits 64 bits unsigned; anything else gives nothing.
std::optional<Ref> parse(std::string_view text);
// "#" + the number for an issue reference, so GH-12, #12 and 12 are one key; "=" + the text unchanged for a
// merge request or a text that does not parse.
std::string issueKey(std::string_view text);
// Exactly four bytes, each 'A'..'Z' or '0'..'9'.
bool isUpperAlnum4(std::string_view text);
// "agent::" followed by such an ID.
bool isAgentOwner(std::string_view text);

}  // namespace quv::workflow::WorkflowIDs
