// Issue bodies on arbitrary bytes: the contract block scanner agrees with the block's pattern, the JSON
// layout keeps the value it lays out, and a template read from the input renders bodies that parse back
// to the cleaned texts. No crash, no hang. Each input also runs with some bytes spelled out as markers and
// headings.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/text.h"
#include "engine/workflow/contract/contract_file.h"
#include "engine/workflow/contract/issue_template.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace {

namespace wf = quv::workflow;

void check(bool condition, const char* what, std::size_t size) {
  if (!condition) {
    std::fprintf(stderr, "issue body fuzz: %s (%zu bytes)\n", what, size);
    std::abort();
  }
}

void scanner(std::string_view bytes) {
  const std::string body = quv::text::repairUTF8(bytes);
  const auto blocks = wf::ContractFile::blocks(body);
  const auto matches = wf::ContractFile::markerRe()->findAll(body);
  if (matches) {
    check(matches->size() == blocks.size(), "scanner and pattern find different block counts", bytes.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const auto& m = (*matches)[i];
      check(m.groups[0]->first == blocks[i].begin && m.groups[0]->second == blocks[i].end &&
                m.groups[1]->first == blocks[i].jsonBegin && m.groups[1]->second == blocks[i].jsonEnd,
            "scanner and pattern find different blocks", bytes.size());
    }
  }
  const auto extracted = wf::ContractFile::extract(body);
  if (blocks.empty()) check(!extracted && extracted.error().code == "missing_issue_contract_marker", "no block", bytes.size());
  if (blocks.size() > 1) check(!extracted && extracted.error().code == "duplicate_contract_marker", "blocks", bytes.size());
}

void layout(std::string_view bytes) {
  const auto indented = wf::JSONIndent::indent(bytes);
  if (!indented) return;
  const auto before = wf::JSONV::decode(bytes);
  const auto after = wf::JSONV::decode(*indented);
  check(after.has_value(), "the layout is not JSON", bytes.size());
  if (before) check(*before == *after, "the layout changed the value", bytes.size());
}

void roundTrip(std::string_view bytes) {
  const std::size_t split = bytes.find('\0');
  const std::string_view templateText = bytes.substr(0, split);
  const std::string_view body = split == std::string_view::npos ? bytes : bytes.substr(split + 1);
  const auto tmpl = wf::IssueTemplate::init(templateText);
  if (!tmpl) return;
  (void)tmpl->parse(body);
  // Each field takes a slice of the body as its text.
  std::vector<wf::IssueField> fields;
  const std::size_t count = tmpl->fields().size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t from = body.size() * i / count;
    const std::size_t to = body.size() * (i + 1) / count;
    fields.push_back({tmpl->fields()[i], std::string(body.substr(from, to - from))});
  }
  const auto rendered = tmpl->render(fields, "{\"a\": [1, {}]}");
  if (!rendered) return;
  const auto parsed = tmpl->parse(*rendered);
  check(parsed.has_value(), "a rendered body does not parse", bytes.size());
  for (std::size_t i = 0; i < count; ++i)
    check((*parsed)[i].text == wf::IssueTemplate::clean(fields[i].text), "a field did not read back", bytes.size());
  // Field or template text that holds a start marker can take the block's place; the check then reports it.
  const std::string_view marker = wf::ContractFile::startMarker;
  if (rendered->find(marker) == rendered->rfind(marker))
    check(wf::ContractFile::extract(*rendered).has_value(), "a rendered body has no contract", bytes.size());
}

// Random bytes seldom spell a marker or a heading: the input again with "<" and ">" as the block's markers
// and "#" as the start of a heading line.
std::string expanded(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c == '<') out += wf::ContractFile::startMarker;
    else if (c == '>') out += wf::ContractFile::endMarker;
    else if (c == '#') out += "\n## ";
    else out.push_back(c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  scanner(bytes);
  layout(bytes);
  roundTrip(bytes);
  const std::string richer = expanded(bytes);
  scanner(richer);
  roundTrip(richer);
  return 0;
}
