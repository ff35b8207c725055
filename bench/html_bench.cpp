// The page tree and the Markdown renderer on a 1 MiB page shaped like a real one (head with scripts and
// styles, navigation, nested layout tables, lists within lists, code blocks, entity-laden text, a footer),
// beside libxml2's HTML parser (htmlReadMemory, tree built and freed) on the same bytes in the same run.
// Reports MB/s of each and the ratio ours / libxml2: for our parse alone and for parse plus Markdown.
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>

#include <random>
#include <string>

#include "engine/tools/html_markdown.h"
#include "engine/tools/html_tree.h"
#include "side_by_side.h"

namespace {

// Upper bound of the page in bytes, 1,048,576. page() cuts to it, so the finished page can be a
// little shorter but not longer.
constexpr std::size_t pageBytes = 1 << 20;

// Builds 20 to 59 space-separated pieces, mixing entities, non-ASCII words and inline tags. Every
// draw advances the caller's generator, so adding or removing one changes all the text generated
// after it.
std::string paragraph(std::mt19937& rng) {
  static const char* words[] = {"the",        "widget",      "renders",
                                "fast",       "caf&eacute;", "&amp;",
                                "R&amp;D",    "&lt;tag&gt;", "&ldquo;quoted&rdquo;",
                                "na&iuml;ve", "&#8212;",     "&#x2014;",
                                "&nbsp;",     "über",        "日本語",
                                "data",       "layout",      "x&lt;y"};
  std::string text;
  const int count = 20 + static_cast<int>(rng() % 40);
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    // Each test makes a fresh draw, and a later one is reached when the earlier ones fail. A link
    // thus comes up 1 time in 11, strong text 10/11 × 1/13 (about 7%) and code 10/11 × 12/13 ×
    // 1/17 (about 5%); the rest are plain words.
    if (rng() % 11 == 0) {
      text += "<a href=\"/docs/page-" + std::to_string(rng() % 1000) + "?a=1&amp;b=2\">link text</a>";
    } else if (rng() % 13 == 0) {
      text += "<strong>" + std::string(words[rng() % std::size(words)]) + "</strong>";
    } else if (rng() % 17 == 0) {
      text += "<code>value_" + std::to_string(rng() % 100) + "</code>";
    } else {
      text += words[rng() % std::size(words)];
    }
  }
  return text;
}

// Returns one random block of six kinds. A list item can hold a further section one level deeper,
// and the depth tests end that recursion: from depth 0 it reaches depth 3 at most, where lists
// stop nesting.
std::string section(std::mt19937& rng, int depth) {
  std::string html;
  switch (rng() % 6) {
    case 0:
      html += "<p class=\"lead\">" + paragraph(rng) + "</p>\n";
      break;
    case 1: {
      html += "<ul class=\"list\">\n";
      // The item count, 2 to 6, is drawn once in the loop's initializer, so the draws made in the
      // body don't move the bound.
      for (int i = 0, n = 2 + static_cast<int>(rng() % 5); i < n; ++i) {
        html += "  <li>" + paragraph(rng);
        if (depth < 3 && rng() % 3 == 0) html += section(rng, depth + 1);
        html += "\n";  // items left open, as pages do
      }
      html += "</ul>\n";
      break;
    }
    case 2: {
      // The header cells, and the rows and cells below, have no end tags, so a parser must close
      // each one when the next begins.
      html += "<table class=\"grid\"><thead><tr><th>Name<th>Type<th>Description</thead><tbody>\n";
      for (int i = 0, n = 3 + static_cast<int>(rng() % 6); i < n; ++i) {
        html += "<tr><td><code>opt" + std::to_string(i) + "</code><td>int<td>" + paragraph(rng);
        // The inner table is written in place and not through section(), so a table in a cell goes
        // one level down and no further.
        if (depth < 2 && rng() % 4 == 0) html += "<table><tr><td>nested<td>" + paragraph(rng) + "</table>";
        html += "\n";
      }
      html += "</tbody></table>\n";
      break;
    }
    case 3:
      html +=
          "<pre><code class=\"language-js\">function f(a, b) {\n  if (a &lt; b &amp;&amp; b &gt; 0) {\n"
          "    return a + b;\n  }\n}\n</code></pre>\n";
      break;
    case 4:
      // The bare <, && and > here are script and style text. A parser that read them as markup
      // would build a different tree from the rest of the page.
      html +=
          "<script type=\"text/javascript\">window.dataLayer = window.dataLayer || []; function gtag(){"
          "dataLayer.push(arguments);} if (a < b && c > d) { gtag('js', new Date()); }</script>\n"
          "<style>.grid td { padding: 4px } a:hover > span { color: #333 }</style>\n";
      break;
    default:
      html += "<div class=\"card\"><div class=\"card-body\"><h3>Heading " + std::to_string(rng() % 100) +
              "</h3><blockquote><p>" + paragraph(rng) + "</p></blockquote><img src=\"/i/" + std::to_string(rng() % 50) +
              ".png\" alt=\"figure\"><br></div></div>\n";
  }
  return html;
}

// Builds the page on the first call and hands out the same string afterwards, so both benchmarks
// and both parsers work on identical bytes. The fixed seed repeats the page from run to run of the
// same binary.
const std::string& page() {
  static const std::string html = [] {
    std::mt19937 rng(42);
    std::string h =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Docs &mdash; Widget</title>\n"
        "<link rel=\"stylesheet\" href=\"/s.css\"><script src=\"/a.js\"></script></head>\n<body>\n"
        "<nav><ul><li><a href=\"/\">Home</a><li><a href=\"/docs\">Docs</a></ul></nav>\n"
        "<table width=\"100%\"><tr><td valign=\"top\"><main>\n<!-- main content -->\n";
    while (h.size() < pageBytes - 2048) h += section(rng, 0);
    h += "</main></td></tr></table>\n<footer><p>&copy; 2024 Widget Inc. &middot; <a href=\"/privacy\">Privacy</a>"
         "</p></footer>\n</body></html>\n";
    // The min lets resize cut and never pad with zero bytes. When the last section overshoots, the
    // cut may fall in the footer or before it, leaving tags open at the end.
    h.resize(std::min(h.size(), pageBytes));
    return h;
  }();
  return html;
}

// The reference job: parse, count the root's child elements, free. The free belongs inside because
// our side also destroys its tree within the timed call. The count has to come first, as the root
// is owned by the document.
std::size_t libxml2Parse(const std::string& html) {
  // The flags keep libxml2 from printing a message for each flaw in this loose markup, which would
  // add output to the timing, and from using the network. The size fits an int because the page is
  // capped at 1 MiB.
  htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                  HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  if (!doc) std::abort();
  const std::size_t children = xmlChildElementCount(xmlDocGetRootElement(doc));
  xmlFreeDoc(doc);
  return children;
}

void report(benchmark::State& state, const quv::bench::SideBySide& totals) {
  // Megabytes are decimal and cover all iterations, to match the summed seconds they are divided
  // by. For a full page, 10 iterations are 10.49 MB; in 0.1 s that gives about 105 MB/s.
  const double megabytes = static_cast<double>(page().size()) / 1e6 * static_cast<double>(state.iterations());
  state.counters["ours_MBps"] = megabytes / totals.oursSeconds;
  state.counters["libxml2_MBps"] = megabytes / totals.referenceSeconds;
  state.counters["ratio"] = totals.ratio();
}

void TreeOnly(benchmark::State& state) {
  // Fetching the page here builds it before any timing begins.
  const std::string& html = page();
  report(state,
         quv::bench::sideBySide(
             state, [&] { return quv::html_tree::parse(html).nodeCount(); }, [&] { return libxml2Parse(html); }));
}
BENCHMARK(TreeOnly)->UseManualTime()->Unit(benchmark::kMillisecond);

// The reference still does nothing but parse, so this ratio sets our parsing and rendering
// together against libxml2's parsing alone.
void TreeAndMarkdown(benchmark::State& state) {
  const std::string& html = page();
  report(state,
         quv::bench::sideBySide(
             state, [&] { return quv::html_markdown::convert(html).size(); }, [&] { return libxml2Parse(html); }));
}
BENCHMARK(TreeAndMarkdown)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Global setup is done up front so that the first timed parse doesn't pay for it. The matching
  // cleanup must stay last, after every document has been freed.
  xmlInitParser();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  xmlCleanupParser();
  return 0;
}
