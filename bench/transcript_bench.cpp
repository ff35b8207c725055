// Transcript model speed, each beside a plain reference on the same input in the same run:
//  - rebuilding the transcript of a 100 MB session log against SessionStore::read of the same file;
//  - folding a million live events (answer deltas, a finished message with a tool card every 50 events, the
//    card's start and end) against a loop that appends the same texts to a vector, with the time per event
//    and the items the card look-ups look at per card update at 10,000, 100,000 and 1,000,000 events;
//  - the display segments of 10,000 items against copying the items.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/transcript/chat_display.h"
#include "core/transcript/chat_transcript.h"
#include "paired_runs.h"
#include "sample_transcript.h"

namespace {

using quv::ChatItem;
using quv::ChatTranscript;
using quv::EngineEvent;
using quv::ToolCard;
using quv::bench::pairedMedians;

constexpr int kRounds = 3;

// Live events in cycles of 50: 45 answer deltas, the finished message with the answer and a Read call, the
// call's start and end, a thinking delta and a usage report.
std::vector<EngineEvent> liveEvents(std::size_t count) {
  std::vector<EngineEvent> events;
  events.reserve(count);
  std::string answer;
  for (std::size_t i = 0; events.size() < count; ++i) {
    const std::size_t cycle = i / 50;
    const std::string id = "toolu_" + std::to_string(cycle);
    switch (i % 50) {
      case 45:
        events.push_back({EngineEvent::AssistantMessage{quv::Message{
            quv::Role::assistant,
            {quv::TextBlock{answer},
             quv::ToolUseBlock{id, "Read", quv::JSONObject{{"file_path", "/home/me/src/project/file.cpp"}}}}}}});
        answer.clear();
        break;
      case 46:
        events.push_back({EngineEvent::ToolStarted{id, "Read", quv::JSONObject{}}});
        break;
      case 47:
        events.push_back({EngineEvent::ToolFinished{id, quv::ToolOutput{"     1\tint main() {}\n", false, {}}}});
        break;
      case 48:
        events.push_back({EngineEvent::ThinkingDelta{"hmm "}});
        break;
      case 49:
        events.push_back({EngineEvent::CallUsage{quv::Usage{100, 20}}});
        break;
      default:
        events.push_back({EngineEvent::TextDelta{"token "}});
        answer += "token ";
    }
  }
  return events;
}

// What a fold saw besides its time: the items it made and the items its card look-ups looked at.
struct Folded {
  std::size_t items = 0;
  std::uint64_t lookups = 0;
};

double foldSeconds(const std::vector<EngineEvent>& events, std::size_t count, Folded& folded) {
  const auto start = std::chrono::steady_clock::now();
  ChatTranscript transcript;
  auto at = quv::WallTime{};
  for (std::size_t i = 0; i < count; ++i) {
    at += std::chrono::milliseconds(1);
    transcript.apply(events[i], at);
  }
  folded = {transcript.items().size(), transcript.cardLookups()};
  benchmark::DoNotOptimize(transcript);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The events among the first `count` that update a card.
std::size_t cardUpdates(const std::vector<EngineEvent>& events, std::size_t count) {
  return static_cast<std::size_t>(std::count_if(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(count),
                                                [](const EngineEvent& event) {
                                                  return std::holds_alternative<EngineEvent::ToolStarted>(event.value) ||
                                                         std::holds_alternative<EngineEvent::ToolFinished>(event.value);
                                                }));
}

// The texts the events carry, appended to a vector of strings: deltas to the last entry, messages and
// outputs as new entries.
std::size_t appendTexts(const std::vector<EngineEvent>& events) {
  std::vector<std::string> texts;
  bool open = false;
  for (const EngineEvent& event : events) {
    if (const auto* delta = std::get_if<EngineEvent::TextDelta>(&event.value)) {
      if (!open) texts.emplace_back();
      texts.back() += delta->text;
      open = true;
    } else if (const auto* message = std::get_if<EngineEvent::AssistantMessage>(&event.value)) {
      for (const quv::Block& block : message->message.blocks) {
        if (const auto* text = std::get_if<quv::TextBlock>(&block)) texts.push_back(text->text);
        if (const auto* use = std::get_if<quv::ToolUseBlock>(&block)) texts.push_back(use->input.jsonString());
      }
      open = false;
    } else if (const auto* finished = std::get_if<EngineEvent::ToolFinished>(&event.value)) {
      texts.push_back(finished->output.content);
      open = false;
    }
  }
  benchmark::DoNotOptimize(texts);
  return texts.size();
}

std::vector<ChatItem> displayItems(std::size_t count) {
  std::mt19937 rng(11);
  std::vector<ChatItem> items;
  static const char* tools[] = {"Read", "Grep", "Bash", "Edit", "WebFetch"};
  for (std::size_t i = 0; i < count; ++i) {
    ChatItem item{static_cast<std::int64_t>(i), ChatItem::Notice{}};
    switch (rng() % 8) {
      case 0:
        item.kind = ChatItem::User{"please look at the parser and fix the failing test"};
        break;
      case 1:
        item.kind = ChatItem::Answer{std::string(400, 'a'), false};
        break;
      case 2:
        item.kind = ChatItem::Thinking{std::string(200, 't'), false};
        break;
      default: {
        ToolCard card;
        card.id = "toolu_" + std::to_string(i);
        card.name = tools[rng() % 5];
        card.input = quv::JSONObject{{"file_path", "/home/me/src/project/file.cpp"}};
        card.status = rng() % 10 ? ToolCard::Status::done : ToolCard::Status::failed;
        card.output = std::string(300, 'o');
        item.kind = ChatItem::Tool{std::move(card)};
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

int main() {
  // Rebuilding from a 100 MB log.
  std::string base = (std::filesystem::temp_directory_path() / "quv-transcript-bench-XXXXXX").string();
  if (!::mkdtemp(base.data())) return 1;
  const std::filesystem::path root = base;
  quv::SessionStore store(root);
  auto meta = store.create("/home/me/src/project", "model", "default", std::chrono::system_clock::now());
  const std::string log = quv::bench::makeTranscript(std::size_t{100} << 20);
  quv::bench::writeFile(*store.transcriptPath(meta->id), log);
  const auto events = store.read(meta->id);
  if (!events) return 1;
  std::size_t rebuiltItems = 0;
  const auto rebuild = pairedMedians(
      kRounds,
      [&] {
        const ChatTranscript transcript(*events);
        rebuiltItems = transcript.items().size();
      },
      [&] { benchmark::DoNotOptimize(store.read(meta->id)); });
  fmt::print("rebuild: {:.1f} MB, {} events, {} items\n", static_cast<double>(log.size()) / (1 << 20), events->size(),
             rebuiltItems);
  fmt::print("ChatTranscript(events)           {:8.3f} s\n", rebuild.ours);
  fmt::print("SessionStore::read               {:8.3f} s\n", rebuild.reference);
  fmt::print("ratio rebuild / read:            {:.2f}\n\n", rebuild.ratio);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);

  // Folding a million live events. The events are folded again and again: folding must leave them as they were.
  constexpr std::size_t kMillion = 1'000'000;
  const std::vector<EngineEvent> live = liveEvents(kMillion);
  Folded whole;
  const auto folded = pairedMedians(
      kRounds, [&] { foldSeconds(live, kMillion, whole); }, [&] { appendTexts(live); });
  fmt::print("fold: {} events, {} items\n", kMillion, whole.items);
  fmt::print("ChatTranscript::apply            {:8.3f} s\n", folded.ours);
  fmt::print("texts appended to a vector       {:8.3f} s\n", folded.reference);
  fmt::print("ratio fold / append:             {:.2f}\n", folded.ratio);
  // The growth: time per event and items looked at per card update, at 10,000, 100,000 and 1,000,000 events.
  constexpr std::size_t kCounts[] = {10'000, 100'000, kMillion};
  std::vector<double> perEvent;
  std::vector<double> perUpdate;
  for (const std::size_t count : kCounts) {
    std::vector<double> times;
    Folded at;
    for (int r = 0; r < kRounds; ++r) times.push_back(foldSeconds(live, count, at) / static_cast<double>(count));
    std::ranges::sort(times);
    perEvent.push_back(times[kRounds / 2]);
    perUpdate.push_back(static_cast<double>(at.lookups) / static_cast<double>(cardUpdates(live, count)));
    fmt::print("per event at {:>7} events  {:8.1f} ns   items looked at per card update {:6.2f}\n",
               count, perEvent.back() * 1e9, perUpdate.back());
  }
  fmt::print("ratio per event 100k / 10k:      {:.2f}\n", perEvent[1] / perEvent[0]);
  fmt::print("ratio per event 1M / 100k:       {:.2f}\n", perEvent[2] / perEvent[1]);
  fmt::print("items looked at per card update, 1M / 10k: {:.2f} (goal: 1.00, constant)\n\n", perUpdate[2] / perUpdate[0]);

  // Display segments of 10,000 items.
  const std::vector<ChatItem> shown = displayItems(10'000);
  std::size_t segments = 0;
  const auto segmented = pairedMedians(
      25, [&] { segments = quv::chat_display::segments(shown, true).size(); },
      [&] {
        std::vector<ChatItem> copy = shown;
        benchmark::DoNotOptimize(copy);
      });
  fmt::print("segments: {} items, {} segments\n", shown.size(), segments);
  fmt::print("ChatDisplay::segments            {:8.5f} s\n", segmented.ours);
  fmt::print("copying the items                {:8.5f} s\n", segmented.reference);
  fmt::print("ratio segments / copy:           {:.2f}\n", segmented.ratio);
  return 0;
}
