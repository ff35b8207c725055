/*
 * Writes a JSON value as canonical text by walking it with a writer that appends to one string,
 * and uses that text to qualify a read-back contract. Sorted keys and a single spelling for each
 * number make the digest independent of member order and white space in the source.
 */
#include "engine/workflow/contract/issue_audit_canonical.h"

#include <cmath>

#include "engine/base/sha256.h"
#include "engine/workflow/json/big_uint.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_python.h"
#include "engine/workflow/json/jsonv_repr.h"
#include "engine/workflow/json/jv_walk.h"

namespace quv::workflow::IssueAudit {
namespace {

void appendNumber(std::string& out, const JNumber& n) {
  // Integers are written from their literal and do not pass through a double, which would lose
  // digits beyond 2^53.
  if (n.isInt()) {
    out += BigUInt::canonicalInteger(n.literal);
    return;
  }
  const double value = n.floatValue();
  // A literal such as 1e400 has no finite double and is written as a word, with its sign kept.
  if (std::isinf(value)) {
    out += value > 0 ? "Infinity" : "-Infinity";
    return;
  }
  out += JSONV::floatRepr(value);
}

void appendScalar(std::string& out, const JV& v) {
  switch (v.kind()) {
    case JV::Kind::boolean: out += *v.boolean() ? "true" : "false"; break;
    case JV::Kind::null: out += "null"; break;
    case JV::Kind::number: appendNumber(out, *v.number()); break;
    case JV::Kind::string: JSONIndent::appendStringCanonical(out, *v.string()); break;
    // A container is written here as an empty one, so the walk may pass only containers without
    // members as leaves.
    case JV::Kind::array: out += "[]"; break;
    case JV::Kind::object: out += "{}"; break;
  }
}

}  // namespace

std::string canonicalJSON(const JV& value) {
  struct Writer {
    std::string out;
    void leaf(const JV& v) { appendScalar(out, v); }
    void open(bool array) { out.push_back(array ? '[' : '{'); }
    void close(bool array) { out.push_back(array ? ']' : '}'); }
    void comma() { out.push_back(','); }
    void key(const std::string& key) {
      JSONIndent::appendStringCanonical(out, key);
      out.push_back(':');
    }
  } writer;
  JSONV::walk(value, writer, JSONV::KeyOrder::sorted);
  return std::move(writer.out);
}

std::vector<std::string> qualifyReadback(const JObject& expected, const JObject& readback,
                                         std::string_view expectedDigest) {
  std::vector<std::string> codes;
  const JV read(readback);
  // Both comparisons run, because they can disagree: 1 written and 1.0 read back are equal by
  // value, but their canonical texts differ, so only the digest code is given.
  if (SHA256::digestText(canonicalJSON(read)) != expectedDigest) codes.emplace_back(kDigestMismatch);
  if (!JSONV::equal(JV(expected), read)) codes.emplace_back(kSemanticMismatch);
  return codes;
}

}  // namespace quv::workflow::IssueAudit
