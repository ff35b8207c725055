/*
 * Fills ids, names and folders into the Korean notices of the loop; running and stopped differ
 * only in their ending, so a change to the shared part belongs in both.
 */
#include "engine/workgroups/orchestrator_texts.h"

namespace quv::orchestrator_texts {

std::string alreadyRuns(std::string_view id, std::string_view every) {
  // The id appears twice: to name the running loop, and in the command that ends it.
  return "워크그룹: 오케스트레이터 루프가 이미 돕니다 (loop #" + std::string(id) + ", " + std::string(every) +
         "마다) \u00b7 /loop stop " + std::string(id) + "로 끝냅니다";
}

std::string running(std::string_view role, std::string_view name, std::string_view dir) {
  return "- " + std::string(role) + " (" + std::string(name) + ") \u00b7 폴더 " + std::string(dir) + " \u00b7 실행 중";
}

std::string stopped(std::string_view role, std::string_view name, std::string_view dir) {
  return "- " + std::string(role) + " (" + std::string(name) + ") \u00b7 폴더 " + std::string(dir) +
         " \u00b7 돌지 않음(/workgroup start로 다시 뜸)";
}

}  // namespace quv::orchestrator_texts
