// A 50,000-token answer (about 200,000 characters of Korean and English paragraphs with inline marks, lists,
// fences and a table) streamed one delta per token into an AnswerView 688 px wide, beside a QTextEdit (undo
// off) that appends the same deltas as plain text; both are handed each delta and lay their document out after
// it. Reported: the ratio ours / QTextEdit in total and over the last 1,000 deltas.
#include <benchmark/benchmark.h>

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QTextCursor>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTextEdit>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "app/chat/answer_view.h"
#include "engine/base/clock.h"
#include "gui_bench_main.h"

namespace {

// Builds one fixed Markdown text, cuts it at character boundaries into small deltas, and streams
// those deltas first into an AnswerView and then into a QTextEdit, timing each side separately.
// The text and its cuts are made once, before any timing, so both widgets receive identical
// pieces. The opener refuses every request, so the view has the service it needs while nothing is
// opened.
class NoOpener final : public quv::app::Opener {
 public:
  bool openUrl(const QUrl&) override { return false; }
  bool openFolder(const std::filesystem::path&) override { return false; }
};

std::string answer() {
  static const char* words[] = {"the", "loader", "reads", "`settings.json`", "**중요한**", "설정을", "읽습니다",
                                "*value*", "[docs](https://example.com)", "and", "then", "writes", "파일",
                                "~~old~~", "&amp;"};
  // The standard fixes mt19937's output for a given seed, so each run draws the same numbers.
  std::mt19937 rng(9);
  const auto sentence = [&] {
    std::string s;
    // Draws 8 to 23 words for a sentence.
    for (int i = 0, n = 8 + static_cast<int>(rng() % 16); i < n; ++i) {
      s += std::string(i ? " " : "") + words[rng() % std::size(words)];
    }
    return s + ".";
  };
  std::string md;
  // The size is in UTF-8 bytes and is tested only between sections, so the text ends with a whole
  // section, a little past the limit.
  for (int section = 0; md.size() < 200000; ++section) {
    switch (section % 6) {
      case 0:
        md += "## " + sentence() + "\n\n";
        break;
      case 1:
        md += "- " + sentence() + "\n  - " + sentence() + "\n- " + sentence() + "\n\n";
        break;
      case 2:
        md += "```cpp\n";
        for (int i = 0; i < 12; ++i) md += "auto x" + std::to_string(i) + " = load(\"key\");\n";
        md += "```\n\n";
        break;
      case 3:
        // Only section 3 writes the table; sections 9, 15 and so on add nothing and the loop moves
        // on.
        if (section == 3) md += "| 키 | 값 |\n|---|--:|\n| model | sonnet |\n| turns | 40 |\n\n";
        break;
      default:
        md += sentence() + " " + sentence() + "\n" + sentence() + "\n\n";
    }
  }
  return md;
}

// Prefix ends about four bytes apart, each on a character boundary.
std::vector<std::size_t> deltaEnds(const std::string& text) {
  std::vector<std::size_t> ends;
  for (std::size_t at = 0; at < text.size();) {
    // Steps four bytes, then past continuation bytes: in a run of three-byte Hangul, 4 falls
    // inside the second character and moves to 6. A cut inside a character would reach fromUtf8 as
    // broken input.
    at = std::min(text.size(), at + 4);
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    ends.push_back(at);
  }
  return ends;
}

void StreamedIntoAnswerView(benchmark::State& state) {
  static const std::string text = answer();
  static const std::vector<std::size_t> ends = deltaEnds(text);
  using Clock = std::chrono::steady_clock;
  double ours = 0, reference = 0, oursLast = 0, referenceLast = 0;
  for (auto _ : state) {
    NoOpener opener;
    quv::ManualClock clock{quv::ManualClock::Sleeps::wait};
    quv::app::MainTimers timers{clock};
    quv::app::BundledIcons icons;
    {
      // The inner scope destroys the view before the QTextEdit exists and before the services it
      // was given, and outside the timed span.
      quv::app::AnswerView view{{opener, timers, icons}};
      view.resize(688, 400);
      const auto t0 = Clock::now();
      for (std::size_t i = 0; i < ends.size(); ++i) {
        const auto d0 = Clock::now();
        // Like the reference, the view is handed each delta.
        const std::size_t from = i == 0 ? 0 : ends[i - 1];
        view.appendAnswer(std::string_view(text).substr(from, ends[i] - from));
        // The size is discarded; asking for it makes the layout finish inside the timed span.
        view.document()->documentLayout()->documentSize();
        // Adding to i instead of subtracting from the unsigned size avoids wrapping when there are
        // fewer than 1,000 deltas. With 40,000, it counts i from 39,000.
        if (i + 1000 >= ends.size()) oursLast += std::chrono::duration<double>(Clock::now() - d0).count();
      }
      ours += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    QTextEdit edit;
    edit.setUndoRedoEnabled(false);
    edit.resize(688, 400);
    QTextCursor cursor(edit.document());
    const auto t1 = Clock::now();
    std::size_t at = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
      const auto d0 = Clock::now();
      cursor.movePosition(QTextCursor::End);
      cursor.insertText(QString::fromUtf8(text.data() + at, static_cast<qsizetype>(ends[i] - at)));
      edit.document()->documentLayout()->documentSize();
      at = ends[i];
      if (i + 1000 >= ends.size()) referenceLast += std::chrono::duration<double>(Clock::now() - d0).count();
    }
    reference += std::chrono::duration<double>(Clock::now() - t1).count();
    // This is a running sum, equal to this iteration's time because only one iteration is
    // registered.
    state.SetIterationTime(ours);
  }
  state.counters["deltas"] = static_cast<double>(ends.size());
  // Below 1 means the AnswerView took less time.
  state.counters["ratio"] = ours / reference;
  state.counters["last1000_ratio"] = oursLast / referenceLast;
  state.counters["textedit_s"] = reference / static_cast<double>(state.iterations());
}
// Manual time keeps the QTextEdit half of the loop out of the reported time.
BENCHMARK(StreamedIntoAnswerView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return quv::bench::runWidgetBenchmarks(argc, argv); }
