// The Markdown block parser on answer-shaped text (headings, fences, nested lists, tables, quotes, long
// paragraphs with inline markup and non-Latin text), beside cmark's cmark_parse_document on the same bytes
// in the same run. cmark also parses inlines, which our blocks leave to the chat view; the figures are the
// ratio ours / cmark for one 1 MB document and for the streaming case, every 100-byte prefix of a 50 KB
// answer split again as a chat does on each update.
#include <benchmark/benchmark.h>
#include <cmark.h>

#include <random>
#include <string>

#include "core/transcript/markdown_blocks.h"
#include "side_by_side.h"

namespace {

// Builds random but repeatable Markdown and times two parsers on it. Sentences are joined into
// sections and sections into one document, with a single seeded generator passed by reference
// through all three builders, so every draw shifts the text that follows. Each benchmark hands its
// document to sideBySide as two lambdas that must cover the same bytes, and report turns the
// resulting totals into throughput and a ratio.
std::string sentence(std::mt19937& rng) {
  static const char* words[] = {"the",
                                "config",
                                "loader",
                                "reads",
                                "`settings.json`",
                                "**bold**",
                                "*soft*",
                                "patch",
                                "value",
                                "한국어",
                                "日本語",
                                "✅",
                                "[docs](https://example.com/a)",
                                "server",
                                "returns",
                                "a",
                                "list",
                                "of",
                                "items"};
  std::string text;
  const int count = 8 + static_cast<int>(rng() % 20);
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += words[rng() % std::size(words)];
  }
  return text + ".";
}

std::string section(std::mt19937& rng) {
  std::string md;
  switch (rng() % 7) {
    case 0:
      md += std::string(1 + rng() % 3, '#') + " " + sentence(rng) + "\n\n";
      break;
    case 1:
      for (int i = 0, n = 2 + static_cast<int>(rng() % 5); i < n; ++i) md += sentence(rng) + "\n";
      md += "\n";
      break;
    case 2:
      for (int i = 0, n = 2 + static_cast<int>(rng() % 6); i < n; ++i) {
        // Indents of 0, 2 or 4 spaces are drawn per item with no regard to the item before, so
        // depth can jump by two levels and bullets mix with numbers.
        md += std::string(2 * (rng() % 3), ' ') + (rng() % 2 ? "- " : "1. ") + sentence(rng) + "\n";
      }
      md += "\n";
      break;
    case 3:
      md += "```cpp\n";
      for (int i = 0, n = 3 + static_cast<int>(rng() % 12); i < n; ++i) {
        md += "  auto x" + std::to_string(i) + " = load(\"key\", " + std::to_string(rng() % 100) + ");\n";
      }
      md += "```\n\n";
      break;
    case 4:
      md += "| Name | Kind | Notes |\n|:-----|:----:|------:|\n";
      for (int i = 0, n = 2 + static_cast<int>(rng() % 8); i < n; ++i) {
        md += "| `opt" + std::to_string(i) + "` | int | " + sentence(rng) + " |\n";
      }
      md += "\n";
      break;
    case 5:
      md += "> " + sentence(rng) + "\n> " + sentence(rng) + "\n> > " + sentence(rng) + "\n\n";
      break;
    default:
      // The blank line that ends every section matters here: directly under a paragraph line,
      // "---" would turn that paragraph into a heading instead of standing as a rule.
      md += "---\n\n";
  }
  return md;
}

std::string answer(std::size_t bytes, unsigned seed) {
  std::mt19937 rng(seed);
  std::string md;
  while (md.size() < bytes) md += section(rng);
  // The loop stops at or past the target, so this only trims. The cut can land inside a fence, a
  // table row or a multi-byte character.
  md.resize(bytes);
  return md;
}

std::size_t cmarkParse(std::string_view text) {
  cmark_node* document = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
  // Read before the free, since the node belongs to the document. Returning its type makes the
  // result depend on the parse.
  const std::size_t first = cmark_node_get_type(cmark_node_first_child(document));
  cmark_node_free(document);
  return first;
}

void report(benchmark::State& state, std::size_t bytesPerRun, const quv::bench::SideBySide& totals) {
  // Decimal megabytes over all iterations, so the seconds in totals must cover all of them too:
  // 1,048,576 bytes over 10 iterations is about 10.49 MB.
  const double megabytes = static_cast<double>(bytesPerRun) / 1e6 * static_cast<double>(state.iterations());
  state.counters["ours_MBps"] = megabytes / totals.oursSeconds;
  state.counters["cmark_MBps"] = megabytes / totals.referenceSeconds;
  state.counters["ratio"] = totals.ratio();
}

void WholeDocument(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the
  // iteration count; the text is built once.
  static const std::string document = answer(1 << 20, 7);
  report(
      state, document.size(),
      quv::bench::sideBySide(
          state, [&] { return quv::markdown_blocks::split(document).size(); }, [&] { return cmarkParse(document); }));
}
BENCHMARK(WholeDocument)->UseManualTime()->Unit(benchmark::kMillisecond);

void StreamingPrefixes(benchmark::State& state) {
  static const std::string document = answer(50000, 11);
  std::size_t bytes = 0;
  // Sums the prefix lengths, 100 + 200 + ... + 50,000 = 12,525,000 bytes per run. The step and
  // bound must match both loops below, or the MB/s figures are wrong.
  for (std::size_t n = 100; n <= document.size(); n += 100) bytes += n;
  report(state, bytes,
         quv::bench::sideBySide(
             state,
             [&] {
               std::size_t blocks = 0;
               for (std::size_t n = 100; n <= document.size(); n += 100) {
                 // The view keeps substr from copying; on the string itself each step would also
                 // pay for a copy of the prefix.
                 blocks += quv::markdown_blocks::split(std::string_view(document).substr(0, n)).size();
               }
               return blocks;
             },
             [&] {
               // A sum of node type values, only there to use each parse; it is not comparable
               // with the block count above.
               std::size_t kinds = 0;
               for (std::size_t n = 100; n <= document.size(); n += 100) {
                 kinds += cmarkParse(std::string_view(document).substr(0, n));
               }
               return kinds;
             }));
}
BENCHMARK(StreamingPrefixes)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
