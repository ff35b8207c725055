#include "engine/workgroups/back_texts.h"

#include "engine/base/korean_particles.h"

namespace quv::back_texts {

namespace {
std::string join(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view piece : pieces) out += piece;
  return out;
}
// A name, quoted or not, with the particle that follows it.
std::string named(std::string_view name, korean::Particle particle) { return korean::withParticle(name, particle); }
std::string quoted(std::string_view name, korean::Particle particle) {
  return named(join({"\"", name, "\""}), particle);
}
constexpr auto topic = korean::Particle::topic;
constexpr auto subject = korean::Particle::subject;
}  // namespace

std::string unknownOption(std::string_view word) {
  return join({"모르는 옵션 ", word, " (--yes, --host, --group, --personal, --new-group, --session-agent)"});
}
std::string notGroupPath(std::string_view path) { return join({quoted(path, topic), " GitLab 그룹 경로가 아닙니다"}); }
std::string badAgent(std::string_view value) {
  return join({"--session-agent는 대문자·숫자 네 글자입니다(예: CD01): \"", value, "\""});
}

std::string notRoleSpec(std::string_view word) { return join({"\"", word, "\": <담당>=<폴더> 꼴이어야 합니다"}); }
std::string notRoleSpecModel(std::string_view word) {
  return join({"\"", word, "\": <담당>=<폴더>@<모델> 꼴이어야 합니다"});
}
std::string unknownModel(std::string_view role, std::string_view model) {
  return join({role, ": 모델 표에 ", quoted(model, subject), " 없습니다 (/model로 봅니다)"});
}
std::string unknownPersona(std::string_view role, std::string_view names) {
  return join({"unknown persona \"", role, "\" (one of: ", names, ")"});
}
std::string newNeedsPack(std::string_view role) {
  return join({role, ": 새 프로젝트는 워크플로우 팩이 있는 빌드에서만 만듭니다 — /workflow new로 만든 뒤 그 폴더를 주세요"});
}
std::string folderTwice(std::string_view role, std::string_view folder) {
  return join({role, ": ", named(folder, topic), " 이미 다른 담당의 폴더입니다 — 폴더 하나에 담당 하나입니다"});
}
std::string orchestratorFolder(std::string_view role) {
  return join({role, ": 오케스트레이터의 폴더는 담당의 폴더가 될 수 없습니다 — 담당마다 자기 프로젝트 폴더를 주세요"});
}
std::string notProject(std::string_view path) {
  return join({named(path, topic), " 워크플로우 프로젝트가 아닙니다(", named(".quv/workflow.json", subject),
               " 없습니다 — 그 폴더에서 quv workflow init을 하거나 다른 폴더를 고르세요)"});
}
std::string notFolder(std::string_view path) { return join({named(path, topic), " 폴더가 아닙니다"}); }

std::string candidatesFound(std::string_view joined) {
  return join({"워크그룹: 아래 폴더의 워크플로우 프로젝트 — ", joined, "\n  ", usage});
}
std::string candidatesNone() {
  return join({"워크그룹: 아래 폴더(2단계까지)에 워크플로우 프로젝트(", ".quv/workflow.json",
               ")가 없습니다 — 담당마다 자기 프로젝트 폴더가 필요합니다. ", usage});
}

std::string projectBadGroup(std::string_view role, std::string_view group) {
  return join({role, ": ", quoted(group, topic), " GitLab 그룹 경로가 아닙니다"});
}
std::string projectNeedsPlace(std::string_view role, std::string_view spec) {
  return join({role, ": new:", spec,
               "에는 위치가 필요합니다 — --group <경로>, --personal, --new-group <경로>를 주거나 "
               "new:<그룹>/<이름>으로 씁니다"});
}
std::string projectBadName(std::string_view role, std::string_view name) {
  return join({role, ": ", quoted(name, topic), " 프로젝트 이름이 아닙니다(영문·숫자·. _ -)"});
}
std::string projectExists(std::string_view role, std::string_view dir, std::string_view name) {
  return join({role, ": ", named(dir, subject), " 이미 있습니다 — 그 폴더를 주거나(", role, "=./", name, ") 다른 이름을 줍니다"});
}

std::string resumed(std::size_t count) {
  return join({"워크그룹: 백그라운드 담당 ", std::to_string(count), "명이 자기 세션으로 다시 시작했습니다"});
}

}  // namespace quv::back_texts
