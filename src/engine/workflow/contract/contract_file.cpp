#include "engine/workflow/contract/contract_file.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/text.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jsonv_python.h"
#include "engine/workflow/json/jsonv_repr.h"

namespace quv::workflow::ContractFile {
namespace {

// The first occurrence of `needle` at or after `from`, else npos; glibc's memmem is much faster than a
// search that stops at every byte equal to the needle's first.
std::size_t findBytes(std::string_view text, std::string_view needle, std::size_t from = 0) {
  if (from > text.size() || text.size() - from < needle.size()) return std::string_view::npos;
  if (needle.empty()) return from;  // memmem must not see the null data of an empty view
  const void* hit = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
}

// A whitespace scalar of the block's class that starts at `at`: its length, else 0.
std::size_t spaceAt(std::string_view text, std::size_t at) {
  const auto scalar = text::scalarAt(text, at);
  if (scalar.scalar == U'\uFFFD' || !JSONV::isSpace(scalar.scalar)) return 0;
  return scalar.length;
}

// A whitespace scalar of the block's class that ends just before `at`: its length, else 0.
std::size_t spaceBefore(std::string_view text, std::size_t at) {
  std::size_t start = at - 1;
  while (start > 0 && at - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const std::size_t length = spaceAt(text, start);
  return length == at - start ? length : 0;
}

// For each end marker, the brace that closes a block there: the "}" just before the marker's run of
// whitespace. The runs before different end markers never overlap, so this is one pass over the body.
struct Closing {
  std::size_t marker;  // where the end marker starts
  std::size_t brace;   // where its "}" is
};

std::vector<Closing> closings(std::string_view body) {
  std::vector<Closing> found;
  for (std::size_t at = findBytes(body, endMarker); at != std::string_view::npos;
       at = findBytes(body, endMarker, at + endMarker.size())) {
    std::size_t runStart = at;
    while (runStart > 0) {
      const std::size_t length = spaceBefore(body, runStart);
      if (length == 0) break;
      runStart -= length;
    }
    if (runStart > 0 && body[runStart - 1] == '}') found.push_back({at, runStart - 1});
  }
  return found;
}

}  // namespace

const std::shared_ptr<const Regex>& markerRe() {
  static const std::shared_ptr<const Regex> compiled = [] {
    auto regex = Regex::compile(markerPattern);
    if (!regex) std::abort();  // a constant pattern
    return std::move(regex).value();
  }();
  return compiled;
}

std::vector<Block> blocks(std::string_view body) {
  std::vector<Block> found;
  const std::vector<Closing> ends = closings(body);
  std::size_t next = 0;  // the first closing not yet passed
  for (std::size_t start = findBytes(body, startMarker); start != std::string_view::npos;
       start = findBytes(body, startMarker, start + 1)) {
    std::size_t brace = start + startMarker.size();
    while (brace < body.size()) {
      const std::size_t length = spaceAt(body, brace);
      if (length == 0) break;
      brace += length;
    }
    if (brace >= body.size() || body[brace] != '{') continue;
    while (next < ends.size() && ends[next].marker <= brace) ++next;
    if (next == ends.size()) break;  // no later start marker can close either
    const Closing& closing = ends[next];
    found.push_back({start, closing.marker + endMarker.size(), brace, closing.brace + 1});
    start = found.back().end - 1;
    ++next;
  }
  return found;
}

std::expected<JObject, ContractFailure> extract(std::string_view body) {
  const std::vector<Block> found = blocks(body);
  if (found.empty()) return std::unexpected(ContractFailure{"missing_issue_contract_marker", ""});
  if (found.size() > 1)
    return std::unexpected(ContractFailure{"duplicate_contract_marker", std::to_string(found.size()) + " marker blocks"});
  const Block& block = found.front();
  return decodeObject(body.substr(block.jsonBegin, block.jsonEnd - block.jsonBegin));
}

std::expected<JObject, ContractFailure> decodeObject(std::string_view json) {
  auto value = JSONV::decode(json);
  if (!value) return std::unexpected(ContractFailure{"malformed_json", value.error().describe()});
  if (JObject* object = value->object()) return std::move(*object);
  return std::unexpected(ContractFailure{"issue_contract_must_be_object", JSONV::typeName(*value)});
}

bool contains(std::string_view haystack, std::string_view needle) {
  return !needle.empty() && findBytes(haystack, needle) != std::string_view::npos;
}

}  // namespace quv::workflow::ContractFile
