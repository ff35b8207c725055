#include "engine/workflow/lifecycle/lifecycle_messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quv::workflow {
namespace {

// What the sentence of an unsupported step into done ends with.
const std::string kGuidance =
    ". 일이 진행될 때마다 workflow.state를 한 단계씩 바꿔 게시"
    "한다(draft→triage→ready→planned→in-progres"
    "s→review→verification→approval→done). 사람"
    "이 완료를 승인했고 이 Issue를 닫는 MR이 병합됐다면 complet"
    "ion-reconciliation으로 한 번에 done으로 정리한다(qu"
    "v workflow issue publish --issue N --com"
    "pletion-mr <MR 번호> --human-approval \"<사람"
    "의 승인 말>\")";

TEST(LifecycleMessages, MessageOfACode) {
  struct Case {
    std::string code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"unsupported_transition:ready->review",
       "규칙에 없는 상태 전이: ready->review — ready에서는 triage·planned·blocked·cancelled(으)로만 간다"},
      {"unsupported_transition:review->done",
       "규칙에 없는 상태 전이: review->done — review에서는 in-progress·verification·blocked·cancelled(으)로만 간다" +
           kGuidance},
      // Blocked has no successors: no clause, but the guidance still follows.
      {"unsupported_transition:blocked->done", "규칙에 없는 상태 전이: blocked->done" + kGuidance},
      {"unsupported_transition", "규칙에 없는 상태 전이"},
      {"unsupported_transition:", "규칙에 없는 상태 전이"},
      // No arrow: the whole detail is the source and there is no target.
      {"unsupported_transition:draft", "규칙에 없는 상태 전이: draft — draft에서는 triage·blocked·cancelled(으)로만 간다"},
      // The target is everything after the first arrow, so "done->x" is no step into done.
      {"unsupported_transition:frozen->done->x", "규칙에 없는 상태 전이: frozen->done->x"},
      {"unsupported_transition:frozen->done", "규칙에 없는 상태 전이: frozen->done" + kGuidance},
      {"unknown_state:frozen", "알 수 없는 workflow 상태: frozen"},
      {"reopen_required:done", "끝난 상태에서는 reopen이 필요하다: done"},
      {"stale_contract",
       "계약 revision이 GitLab의 현재 계약과 이어지지 않는다(같은 revision이거나 predecessor_revision이 현재 "
       "revision이어야 한다)"},
      {"completion_reconciliation_invalid_source:done", "completion-reconciliation은 끝나지 않은 상태에서만 한다: done"},
      // A colon at the end gives an empty detail; later colons stay in the detail.
      {"stale_ownership:", "owner가 최신이 아니다"},
      {"unknown_state:a:b", "알 수 없는 workflow 상태: a:b"},
      // Texts with double quotes, an em dash and an ellipsis.
      {"create_requires_initial_draft_state",
       "새 Issue의 workflow.state는 draft여야 한다 — 계약 workflow.state를 \"draft\"로 둔다"},
      {"missing_authoritative_lifecycle_audit_record",
       "resume에 필요한 block 감사 기록(이 Issue의 감사 기록 댓글)이 없다 — quv가 block을 게시할 때 남기는 기록이다. "
       "기록 없이 막힌 Issue는 resume할 수 없다(없는 기록을 만들지 않는다). 처음부터 기록 없이 blocked인 Issue는 "
       "origin-reconciliation(§7)으로 옮긴다: --origin-reconciliation --human-approval \"…\" --decision-context "
       "<결정 위치> --investigation <조사 근거>"},
      // Codes without a sentence come back unchanged, detail included.
      {"missing_issue_id", "missing_issue_id"},
      {"unknown_transaction:merge", "unknown_transaction:merge"},
      {"unhashable_target_state", "unhashable_target_state"},
      {"", ""},
      {"Stale_Contract", "Stale_Contract"},
  };
  for (const Case& c : cases) EXPECT_EQ(LifecycleMessages::message(c.code), c.message) << c.code;
}

TEST(LifecycleMessages, TableHoldsEachNameOnce) {
  std::set<std::string_view> names;
  for (const auto& [name, text] : LifecycleMessages::entries()) {
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_FALSE(text.empty()) << name;
    EXPECT_EQ(name.find(':'), std::string_view::npos) << name;
  }
  EXPECT_EQ(names.size(), 69U);
  EXPECT_EQ(LifecycleMessages::table().size(), names.size());
}

TEST(LifecycleMessages, FirstUseFromManyThreads) {
  std::vector<std::string> seen(16);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = LifecycleMessages::message("unsupported_transition:approval->x"); });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& s : seen) {
    EXPECT_EQ(s, "규칙에 없는 상태 전이: approval->x — approval에서는 review·done·blocked·cancelled(으)로만 간다");
  }
}

}  // namespace
}  // namespace quv::workflow
