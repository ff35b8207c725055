// Feeds outside text into every field of a received request (split at NUL bytes) and into the escapes.
// Besides not crashing: the line form holds no line break, tab or other control; an untagged text holds
// no closing tag; and each request block (attached, direct-run, workgroup) holds exactly one closing tag,
// its own, whatever its id, kind, sender, title, body, links, aliases and role say.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/status/direct_run_text.h"
#include "core/status/dispatch_text.h"
#include "core/status/workgroup_text.h"
#include "engine/base/regex.h"
#include "engine/base/text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::size_t closingTags(std::string_view text) {
  static const auto pattern = *quv::Regex::compile(R"((?i)<(\s*)/(\s*dispatch-request))");
  const auto matches = pattern->findAll(quv::text::repairUTF8(text), 0, quv::RegexLimits{.timeLimit = {}});
  check(matches.has_value());
  return matches->size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> fields(10);
  std::size_t field = 0;
  for (char c : bytes) {
    if (c == '\0' && field + 1 < fields.size()) {
      ++field;
    } else {
      fields[field] += c;
    }
  }

  const std::string line = quv::dispatch_text::line(bytes);
  check(quv::text::isValidUTF8(line));
  for (std::size_t at = 0; at < line.size();) {
    const auto [scalar, length] = quv::text::scalarAt(line, at);
    check(scalar >= 0x20 && scalar != 0x7F);
    at += length;
  }
  check(closingTags(quv::dispatch_text::untag(bytes)) == 0);

  quv::DispatchMessage message;
  message.id = fields[0];
  message.kind = fields[1];
  message.from = {fields[2], fields[3], fields[4], fields[5]};
  message.title = fields[6];
  message.body = fields[7];
  message.links = {{fields[8], fields[9]}};
  check(closingTags(quv::dispatch_text::attach(message, "")) == 1);
  check(closingTags(quv::direct_run_text::prompt(message)) == 1);

  const quv::WorkgroupMember from{fields[4], fields[2], fields[3], false, fields[5]};
  const quv::Workgroup group{fields[1], fields[5], {from, {fields[9], "k", "s", true, fields[8]}}};
  check(closingTags(quv::workgroup_text::prompt(message, group, from, 0, fields[8])) == 1);

  const std::string shown = quv::dispatch_text::shown(quv::dispatch_text::attach(message, "tail"));
  check(shown.ends_with("\n\ntail"));
  return 0;
}
