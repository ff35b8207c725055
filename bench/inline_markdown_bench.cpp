// The chat's inline Markdown parser on 10,000 answer-shaped paragraphs (Korean and English words, emphasis,
// code spans, links, entities, escapes), each parsed on its own as a cache miss would, beside cmark's
// cmark_parse_document of each same paragraph in the same run. cmark also builds a block tree around each
// paragraph; ours also turns UTF-8 into UTF-16 first, as the cache does. Reported: the ratio ours / cmark.
#include <benchmark/benchmark.h>
#include <cmark.h>

#include <QtCore/QString>

#include <random>
#include <string>
#include <vector>

#include "app/chat/inline_markdown.h"
#include "side_by_side.h"

namespace {

std::vector<std::string> paragraphs() {
  static const char* words[] = {"the", "config", "loader", "reads", "`settings.json`", "**bold**", "*soft*",
                                "_under_", "~~gone~~", "patch", "value", "한국어", "설정을", "읽습니다", "✅",
                                "[docs](https://example.com/a \"Docs\")", "<https://example.com>", "&amp;",
                                "&copy;", "\\*", "server", "returns", "a", "list", "of", "items", "`x < y`",
                                "**중요한** 값", "snake_case_name", "2*3*4"};
  std::mt19937 rng(5);
  std::vector<std::string> out;
  for (int p = 0; p < 10000; ++p) {
    std::string text;
    const int count = 12 + static_cast<int>(rng() % 50);
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += rng() % 9 == 0 ? "\n" : " ";
      text += words[rng() % std::size(words)];
    }
    out.push_back(text + ".");
  }
  return out;
}

void InlineParagraphs(benchmark::State& state) {
  static const std::vector<std::string> input = paragraphs();
  std::size_t bytes = 0;
  for (const auto& p : input) bytes += p.size();
  const auto totals = quv::bench::sideBySide(
      state,
      [&] {
        std::size_t runs = 0;
        for (const auto& p : input) {
          const QString text = QString::fromUtf8(p.data(), static_cast<qsizetype>(p.size()));
          if (auto parsed = quv::app::inline_markdown::parse(text)) runs += parsed->runs.size();
        }
        return runs;
      },
      [&] {
        std::size_t kinds = 0;
        for (const auto& p : input) {
          cmark_node* document = cmark_parse_document(p.data(), p.size(), CMARK_OPT_DEFAULT);
          kinds += static_cast<std::size_t>(cmark_node_get_type(cmark_node_first_child(document)));
          cmark_node_free(document);
        }
        return kinds;
      });
  quv::bench::reportBytes(state, totals, bytes, "cmark");
}
BENCHMARK(InlineParagraphs)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
