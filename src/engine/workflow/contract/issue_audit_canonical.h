// IssueAudit's canonical text: one byte-exact form of any exact JSON value, the text digested to compare a
// contract read back after a write with the one written. Compact (no white space outside strings), object
// keys sorted by their UTF-8 bytes at every level, integers exactly as whole numbers of any length, other
// numbers in the shortest round-trip form of the nearest double ("Infinity" and "-Infinity" beyond the
// range), strings with only the mandatory escapes. Equal to Python's
// json.dumps(v, sort_keys=True, separators=(",", ":"), ensure_ascii=False).
#pragma once

#include <string>
#include <vector>

#include "engine/workflow/json/jv.h"

namespace quv::workflow::IssueAudit {

// The read-back codes, in the order qualifyReadback gives them.
inline constexpr std::string_view kDigestMismatch = "post_write_candidate_digest_mismatch";
inline constexpr std::string_view kSemanticMismatch = "post_write_contract_semantic_identity_mismatch";

// Never fails; values nested as deep as the parser allows are written without deep recursion.
std::string canonicalJSON(const JV& value);

// The codes of one read-back comparison: the digest ("sha256:" and lower-case hex of the canonical text)
// of `readback` differs from `expectedDigest` (exact text), then the two objects are not equal by value
// (JSONV::equal). Empty when the read-back contract qualifies.
std::vector<std::string> qualifyReadback(const JObject& expected, const JObject& readback,
                                         std::string_view expectedDigest);

}  // namespace quv::workflow::IssueAudit
