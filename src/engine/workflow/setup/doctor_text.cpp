// The doctor's branch rule, its suggestion lines and the template count.
#include <system_error>

#include "engine/workflow/lifecycle/issue_transaction_steps.h"
#include "engine/workflow/setup/setup_doctor.h"

namespace quv::workflow::WorkflowSetupDoctor {

// The first rule whose name equals the branch decides, and later ones are not looked at. Force
// push allowed gives a finding and an info text, force push off gives the info text alone, and no
// matching rule gives a finding with empty info.
BranchCheck branchFindings(const std::string& branch, const std::vector<WorkflowSetupProtect::Protected>& rules) {
  for (const WorkflowSetupProtect::Protected& rule : rules) {
    if (rule.name != branch) continue;
    if (rule.forcePush) {
      return {{IssueTransaction::finding("force_push_allowed",
                                         branch + "에 force push가 허용돼 있다 — 다음: WorkflowSetup protect")},
              "force push 켜짐"};
    }
    return {{}, "force push 꺼짐"};
  }
  return {{IssueTransaction::finding(
              "branch_unprotected",
              branch + "가 보호 브랜치가 아니다 — 다음: WorkflowSetup protect (push·merge는 Maintainers, force push 끔)")},
          ""};
}

std::string suggestionText(const std::vector<Suggestion>& suggestions) {
  if (suggestions.empty()) return "";
  std::string out = "제안(결과에 영향 없음):\n";
  for (const Suggestion& s : suggestions) {
    // Starts as the raw state, so a state without a translation below is still printed.
    std::string_view label = s.state;
    if (s.state == ok) label = "ok";
    if (s.state == suggest) label = "제안";
    if (s.state == unknown) label = "알 수 없음";
    out += "  [" + std::string(label) + "] " + s.name + " — " + s.message + "\n";
  }
  return out;
}

// Does not descend into subfolders, and the ending is case-sensitive: bug.md counts, bug.MD does
// not. A folder that cannot be opened gives 0, the same as an empty one, which templates() reports
// as missing templates.
int mdCount(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return 0;
  int count = 0;
  for (const std::filesystem::directory_entry& entry : it) {
    if (entry.path().filename().string().ends_with(".md")) ++count;
  }
  return count;
}

}  // namespace quv::workflow::WorkflowSetupDoctor
