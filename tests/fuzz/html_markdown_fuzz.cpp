// Feeds pages to the page tree and the Markdown renderer. With a first byte below 128 the rest is read as
// raw bytes; otherwise every byte picks a piece of markup from a vocabulary, so deep and tangled trees
// are reached. Besides not crashing: no code-block marker survives (the page's own included), valid UTF-8
// stays valid, and reference decoding never lengthens a text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/base/text.h"
#include "engine/tools/html_entities.h"
#include "engine/tools/html_markdown.h"

namespace {

// clang-format off
constexpr std::string_view pieces[] = {
    "<p>", "</p>", "<div>", "</div>", "<ul>", "<ol start=3>", "</ul>", "<li>", "</li>", "<table>", "</table>",
    "<tr>", "<td>", "<th>", "<thead>", "<tbody>", "<tfoot>", "<pre>", "</pre>", "<code class=\"language-c\">",
    "</code>", "<blockquote>", "</blockquote>", "<h2>", "</h2>", "<a href=\"/x\">", "</a>", "<b>", "<em>",
    "<img src=i alt=a>", "<br>", "</br>", "<hr/>", "<script>", "</script>", "<style>", "<title>", "<!--", "-->",
    "<!doctype html>", "&amp;", "&#2;", "&#3;", "&#x1;", "&lt;", "\x01", "\x02", "\x03", "0", "text", " ", "\n",
    "\r\n", "\t", "|", "<", ">", "&", ";", "\"", "=", "/", "\xC3\xA9", "e\xCC\x81", "\xE2\x80\xA8", "\xFF",
};
// clang-format on

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string page;
  if (size > 0 && data[0] >= 128) {
    for (size_t i = 1; i < size; ++i) page += pieces[data[i] % std::size(pieces)];
  } else {
    page.assign(reinterpret_cast<const char*>(data), size);
  }
  const std::string markdown = quv::html_markdown::convert(page);
  if (markdown.find_first_of("\x02\x03") != std::string::npos) std::abort();
  if (quv::text::isValidUTF8(page) && !quv::text::isValidUTF8(markdown)) std::abort();
  if (quv::html_entities::decode(page).size() > page.size()) std::abort();
  return 0;
}
