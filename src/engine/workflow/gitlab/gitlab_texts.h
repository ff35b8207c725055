// Every text the GitLab client puts in front of people: the two marks that stand where masking removed
// something, and the failure summaries. Callers compare with these constants, never with copies.
#pragma once

#include <string_view>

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

}  // namespace quv::workflow::gitlab::texts
