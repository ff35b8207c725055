/*
 * Turns a violation code into the Korean text shown to a reader. A code is split at its first
 * colon into a name, which is looked up in the table, and a detail, which is added after the
 * sentence. The transition code takes its own path: its detail is read as two states, and the step
 * table of the lifecycle states says where the first one may lead. The lookup table keeps only
 * views, so the text behind entries() must live as long as the program.
 */
#include "engine/workflow/lifecycle/lifecycle_messages.h"

#include <cstdlib>

#include "engine/workflow/lifecycle/lifecycle_states.h"

namespace quv::workflow::LifecycleMessages {
namespace {

constexpr std::string_view kTransition = "unsupported_transition";
constexpr std::string_view kArrow = "->";
// How an issue gets to done: one published step at a time, or one completion reconciliation.
constexpr std::string_view kStepwiseGuidance =
    ". 일이 진행될 때마다 workflow.state를 한 단계씩 바꿔 게시한다(draft→triage→ready→planned→in-progress→"
    "review→verification→approval→done). 사람이 완료를 승인했고 이 Issue를 닫는 MR이 병합됐다면 "
    "completion-reconciliation으로 한 번에 done으로 정리한다(quv workflow issue publish --issue N "
    "--completion-mr <MR 번호> --human-approval \"<사람의 승인 말>\")";

// An empty view stands for "no sentence"; message relies on it to hand an unlisted code back as it
// is.
std::string_view sentence(std::string_view name) {
  const auto& byName = table();
  const auto it = byName.find(name);
  return it == byName.end() ? std::string_view() : it->second;
}

}  // namespace

const std::unordered_map<std::string_view, std::string_view>& table() {
  static const std::unordered_map<std::string_view, std::string_view> byName = [] {
    std::unordered_map<std::string_view, std::string_view> made;
    for (const Entry& entry : entries()) {
      if (!made.emplace(entry).second) std::abort();  // a fixed table holds each name once
    }
    return made;
  }();
  return byName;
}

std::string message(std::string_view code) {
  // "a:b:c" gives the name "a" and the rest "b:c". Without a colon the name is the whole code and
  // the rest is empty.
  const std::size_t colon = code.find(':');
  const std::string_view name = code.substr(0, colon);
  const std::string_view rest = colon == std::string_view::npos ? std::string_view() : code.substr(colon + 1);
  if (name == kTransition) return transition(rest);
  const std::string_view text = sentence(name);
  if (text.empty()) return std::string(code);
  std::string out(text);
  if (!rest.empty()) {
    out += ": ";
    out += rest;
  }
  return out;
}

std::string transition(std::string_view detail) {
  std::string out(sentence(kTransition));
  if (detail.empty()) return out;
  out += ": ";
  out += detail;
  // "draft->done" gives the source "draft", so the text lists triage·blocked·cancelled, and the
  // target "done" adds the guidance. Without an arrow the whole detail is the source and the
  // target stays empty.
  const std::size_t arrow = detail.find(kArrow);
  const std::string_view source = detail.substr(0, arrow);
  // The target is every piece after the first, joined by the arrow again: the rest after the first arrow.
  const std::string_view target =
      arrow == std::string_view::npos ? std::string_view() : detail.substr(arrow + kArrow.size());
  const std::vector<std::string> successors = Lifecycle::next(source);
  // A source without successors, such as "cancelled" or a text that is no state, leaves this
  // clause out.
  if (!successors.empty()) {
    out += " — ";
    out += source;
    out += "에서는 ";
    for (std::size_t i = 0; i < successors.size(); ++i) {
      if (i > 0) out += "·";
      out += successors[i];
    }
    out += "(으)로만 간다";
  }
  if (target == "done") out += kStepwiseGuidance;
  return out;
}

}  // namespace quv::workflow::LifecycleMessages
