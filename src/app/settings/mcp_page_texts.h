// The MCP servers page's texts and those of its add-server form. The status and detail lines and the two
// notes come from MCPStatusText; the app model's refusals come with their own descriptions.
#pragma once

#include <string_view>

namespace quv::app::mcp_page_texts {

// The page.
inline constexpr std::string_view fixFileAndReload =
    "설정 파일을 고친 뒤 \"설정 다시 읽기\"를 누르세요. 고칠 때까지 MCP 서버를 쓰지 않습니다.";
inline constexpr std::string_view noServers = "MCP 서버가 없습니다";
inline constexpr std::string_view appFooter =
    "도구는 mcp__<서버>__<도구> 이름으로 모델에 갑니다. 실행 전에는 다른 도구처럼 권한 확인을 거칩니다.";
inline constexpr std::string_view projectHeader = "프로젝트 폴더: ";  // then the folder path
inline constexpr std::string_view dispatchHeader = "quv-dispatch";
inline constexpr std::string_view reportedSession = "보고 중인 세션: ";  // then the session's address
inline constexpr std::string_view openASession = "세션을 열면 그 세션을 알립니다";
inline constexpr std::string_view signInToReport = "quv에 로그인하면 열어 둔 세션을 알립니다";
inline constexpr std::string_view dispatchExplained =
    "열어 둔 세션(실행 중이면 그 세션) 하나를 20초마다 알립니다. 기본 이름은 설정 파일의 dispatch_agent, 작업 "
    "공간은 dispatch_workspace이고 없으면 폴더 이름입니다.";
inline constexpr std::string_view missingTools = "빠진 도구";
inline constexpr std::string_view addServer = "서버 추가…";
inline constexpr std::string_view reload = "설정 다시 읽기";
inline constexpr std::string_view openFile = "설정 파일 열기";
inline constexpr std::string_view saveFailed = "저장하지 못했습니다: ";  // then the error's description

// A server row.
inline constexpr std::string_view removeHelp = "이 서버 지우기";
inline constexpr std::string_view dispatchMark = " · quv-dispatch";  // after the detail line
inline constexpr std::string_view signInToServer = "이 서버에 로그인";
inline constexpr std::string_view toolList = "도구 목록";

// Removing a server.
inline constexpr std::string_view removeQuestion = " 서버를 지울까요?";  // after the server's name
inline constexpr std::string_view remove = "지우기";
inline constexpr std::string_view cancel = "취소";

// The add-server form.
inline constexpr std::string_view addTitle = "MCP 서버 추가";
inline constexpr std::string_view name = "이름";
inline constexpr std::string_view namePrompt = "예: board";
inline constexpr std::string_view kind = "종류";
inline constexpr std::string_view http = "HTTP";
inline constexpr std::string_view stdio = "stdio (명령 실행)";
inline constexpr std::string_view address = "주소";
inline constexpr std::string_view addressPrompt = "https://…/mcp";
inline constexpr std::string_view signIn = "quv 로그인으로 인증 (auth: org)";
inline constexpr std::string_view dispatch = "quv-dispatch 서버 (dispatch: true)";
inline constexpr std::string_view dispatchHelp =
    "이 서버에 세션을 알리고 받은 요청을 확인합니다. quv 로그인 인증이 필요합니다";
inline constexpr std::string_view command = "명령";
inline constexpr std::string_view commandPrompt = "예: npx";
inline constexpr std::string_view arguments = "인자";
inline constexpr std::string_view argumentsPrompt = "예: -y @modelcontextprotocol/server-everything";
inline constexpr std::string_view commandNote =
    "명령은 로그인 셸(-l)을 거쳐 홈 폴더에서 실행합니다. 환경 변수는 설정 파일의 env에 넣습니다.";
inline constexpr std::string_view add = "추가";

}  // namespace quv::app::mcp_page_texts
