/*
 * Turns the outcome of a setup action into the text the model reads, closing with what was or was
 * not written or what to do next. For a writing action the results are judged as a whole first;
 * that verdict, and then the mode, decides which closing lines follow.
 */
#include "engine/workflow/setup/setup_tool_render.h"

#include "engine/base/joined.h"
#include "engine/workflow/tools/workflow_issue_tool.h"

namespace quv::workflow::SetupToolRender {

std::string report(std::string_view action, std::string_view mode, const Written& report) {
  const WorkflowCheckResult::Status overall = WorkflowCheckResult::overall(report.results);
  // The result lines are joined on without a separator, so info must bring its own final line
  // feed.
  std::string out(report.info);
  out += WorkflowIssueTool::results(report.results);
  out += "  " + std::string(action) + " " + std::string(mode) + ": " +
         std::string(WorkflowCheckResult::statusText(overall)) + "\n";
  // The verdict is tested before the mode, so a plan that did not pass gets no hint to apply.
  if (overall != WorkflowCheckResult::Status::passed) {
    return out + "  다음: 막힌 검사를 사용자에게 알리고, 고친 뒤 다시 mode:plan으로 계획한다.";
  }
  if (mode == "plan") {
    return out + "  다음: 미리보기를 사용자에게 보여 준다. 쓸 것이 있으면 분명한 확인을 받은 뒤 같은 인자로 "
                 "mode:apply, confirm:true로 실행한다.";
  }
  if (!report.written.empty()) out += "  쓴 것: " + text::joined(report.written, ", ") + "\n";
  if (report.issue > 0) out += "  초기화 Issue: #" + std::to_string(report.issue) + "\n";
  return out + "  다음: 결과를 사용자에게 알린다(명령이 다시 읽어 확인했다). 커밋은 하지 않았다.";
}

std::string status(std::string_view text) {
  return "workflow status:\n" + std::string(text) + "  status: 읽기만 했다(아무것도 쓰지 않았다)";
}

// The status comes from the caller; unlike report(), nothing here works it out from the results.
std::string doctor(std::string_view info, const std::vector<WorkflowCheckResult>& results, std::string_view suggestions,
                   WorkflowCheckResult::Status status) {
  return "workflow doctor:\n" + std::string(info) + WorkflowIssueTool::results(results) + std::string(suggestions) +
         "  doctor: " + std::string(WorkflowCheckResult::statusText(status)) +
         "\n  다음: 빠진 것은 각 항목이 알려 준 WorkflowSetup 동작으로 채운다(doctor는 아무것도 쓰지 않았다).";
}

}  // namespace quv::workflow::SetupToolRender
