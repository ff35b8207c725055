// Every text the GitLab client puts in front of people: the two marks that stand where masking removed
// something, and the failure summaries. Callers compare with these constants, never with copies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quv::workflow::gitlab::texts {

// Stands where a URL, an IP address or a host name was.
inline constexpr std::string_view addressMark = "<주소>";
// Stands where a secret was.
inline constexpr std::string_view hiddenMark = "<가림>";

// The summary of an output that held nothing to show.
inline constexpr std::string_view noOutput = "출력 없음";
// Before the summary of an output that says glab has no valid login.
inline constexpr std::string_view notLoggedInPrefix = "glab에 로그인되어 있지 않다(glab auth login): ";
// Before the summary of an output that says the login lacks the rights.
inline constexpr std::string_view forbiddenPrefix = "권한이 없다: ";
// Before the summary of an output that says the object does not exist.
inline constexpr std::string_view notFoundPrefix = "찾을 수 없다: ";
// The whole summary when GitLab could not be reached; the app's new-project sheet compares with it.
inline constexpr std::string_view unreachable = "GitLab에 연결할 수 없습니다. 네트워크를 확인한 뒤 다시 시도해 주세요.";

// No git program in the search folders nor in /usr/bin.
inline constexpr std::string_view gitNotFound = "git을 찾을 수 없다";
// No glab program in the search folders (they end with /usr/local/bin and ~/.local/bin).
inline constexpr std::string_view glabNotFound = "glab을 찾을 수 없다(PATH, 로그인 셸, /usr/local/bin, ~/.local/bin)";
// A "glab api" answer that is not JSON of the shape asked for.
inline constexpr std::string_view apiNotJSON = "glab api 응답이 JSON이 아니다";
// A git or glab child that could not be started.
inline constexpr std::string_view notStarted = "실행하지 못했다";


// A call that was not made, because glab is not signed in to the host it would go to (the host the
// repository's remote names, or the one given) and it is not the user's GITLAB_HOST either.
inline std::string hostNotSignedIn(std::string_view host, const std::vector<std::string>& signedIn) {
  std::string hosts;
  for (const std::string& one : signedIn) hosts += (hosts.empty() ? "" : ", ") + one;
  return "glab이 로그인한 호스트가 아니라서 호출하지 않았다: 원격이 가리키는 호스트 " + std::string(host) +
         ", 로그인된 호스트 " + (hosts.empty() ? std::string("없음") : hosts) +
         " — 다음: 원격이 맞으면 glab auth login --hostname " + std::string(host) + "으로 로그인한다";
}

// An issue read by its number that came back with another number.
inline std::string issueMismatch(std::int64_t asked, std::int64_t got) {
  return "#" + std::to_string(asked) + "를 읽었는데 #" + std::to_string(got) + "가 왔다";
}
// A merge request read by its number that came back with another number.
inline std::string mergeRequestMismatch(std::int64_t asked, std::int64_t got) {
  return "!" + std::to_string(asked) + "를 읽었는데 !" + std::to_string(got) + "가 왔다";
}
// A comment answer without a positive id.
inline constexpr std::string_view noteWithoutID = "댓글 ID가 없다";
// The pages of an issue's comments repeat comments already read, or do not end.
inline constexpr std::string_view notesEndless = "댓글 목록이 끝나지 않는다";
// A project answer without its full path.
inline constexpr std::string_view projectWithoutPath = "프로젝트 응답에 path_with_namespace가 없다";
// A project answer without a usable default branch.
inline constexpr std::string_view projectWithoutDefaultBranch = "프로젝트 응답에 default_branch가 없다";
// A user answer without a user name.
inline constexpr std::string_view userWithoutName = "사용자 응답에 username이 없다";
// A created merge request whose answer has no positive iid.
inline constexpr std::string_view mergeRequestWithoutIID = "merge request 응답에 iid가 없다";
// A merge answer that describes another merge request.
inline constexpr std::string_view mergeOfOther = "merge 응답이 다른 merge request다";

}  // namespace quv::workflow::gitlab::texts
