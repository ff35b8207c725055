// Every text of the slash commands: the command table's words and summaries, the help text, the usage
// notices and refusals, and the replies the composer and the app model give while carrying an action out
// (models, sessions, personas, dispatch, remote link, restart). Compared byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "core/status/workflow_menu.h"

namespace quv::slash_commands {

struct CommandRow {
  std::string_view word;
  std::string_view summary;
};

// In the order of the slash menu and the help text; the index is the SlashCommand's value.
inline constexpr std::array<CommandRow, 35> commandRows{{
    {"help", "명령 목록"},
    {"goal", "목표(Goal) 창 · set <목표> · status · pause · resume · clear"},
    {"clear", "대화 지우기 (지금 세션을 그 자리에서 비웁니다)"},
    {"compact", "대화 압축 [지시]"},
    {"context", "컨텍스트와 사용량"},
    {"recap", "세션이 지금 어디까지 왔는지 한 줄 (3분 자리를 비웠다 돌아와도 보임, ui.awaySummary)"},
    {"config", "설정 창"},
    {"restart", "앱을 다시 시작하고 이 세션을 다시 엶 · /loop 루프는 이어 감"},
    {"update", "업데이트 확인 · 업데이트로 다시 시작해도 /loop 루프는 이어 감"},
    {"cost", "컨텍스트와 사용량 (비용·토큰)"},
    {"doctor", "상태와 진단"},
    {"mcp", "설정의 MCP 탭"},
    {"inbox", "dispatch 받은 요청"},
    {"dispatch", "dispatch 활성 세션과 보내기 · name [<이름> | -]"},
    {"memory", "상태와 진단 (지침 파일)"},
    {"model", "모델 보기 · /model <id>로 바꾸기"},
    {"provider", "설정의 모델 탭"},
    {"remote", "원격 제어: 호스트 상태 · pair: 기기 페어링 안내 (터미널의 quv remote pair)"},
    {"login", "quv 로그인"},
    {"logout", "quv 로그아웃"},
    {"permissions", "설정의 권한 탭"},
    {"persona", "내장 페르소나(역할): 목록 · <이름> · off"},
    {"resume", "이어 할 세션 고르기 (/resume <id>)"},
    {"status", "상태와 진단"},
    {"agents", "설정의 에이전트 탭"},
    {"hooks", "설정의 Hooks 탭"},
    {"usage", "/cost와 같음"},
    {"version", "상태와 진단 (버전)"},
    {"vim", "앱에는 없음 (터미널 UI 전용)"},
    {"mouse", "앱에는 없음 (터미널 UI 전용)"},
    {"workgroup",
     "워크그룹: 묶기·보내기·나가기 · stop · start (그룹 안 요청 자동 처리) · create --back (백그라운드 담당) · "
     "loop [간격] (내장 오케스트레이터 지시문 루프)"},
    {"loop", "프롬프트·명령을 일정 간격으로 되풀이 · /loop [간격] <내용> · list · stop [n|all]"},
    {"exit", "앱 끝내기"},
    {"quit", "/exit와 같음"},
    {"workflow", workflow_menu::summary},
}};

// Help: head, then "/" + word + separator + summary per command joined by "\n", then the tail.
inline constexpr std::string_view helpHead = "명령 (입력창 맨 앞에 / 와 이름):\n";
inline constexpr std::string_view helpSeparator = " — ";
inline constexpr std::string_view helpTail =
    "\n\nAlt+↩: / 로 시작하는 글을 명령으로 보지 않고 모델에 그대로 보냅니다";
// Followed by the unknown word, two line feeds and the help text.
inline constexpr std::string_view unknownHead = "알 수 없는 명령: ";

// Usage notices for wrong arguments.
inline constexpr std::string_view goalUsage = "사용법: /goal [set <목표> | status | pause | resume | clear]";
inline constexpr std::string_view goalSetUsage = "사용법: /goal set <목표>";
inline constexpr std::string_view updateUsage = "update: /update [check]";
inline constexpr std::string_view restartUsage = "다시 시작: /restart";
inline constexpr std::string_view remoteUsage = "원격 제어: /remote [pair]";
inline constexpr std::string_view dispatchUsage =
    "사용법: /dispatch name [<이름> | -] · /dispatch list · /dispatch send";
inline constexpr std::string_view workgroupUsage =
    "사용법: /workgroup (목록) · create · send [n] [역할|별칭] · leave [n] · stop · start · "
    "create --back <담당>=<폴더> … · create --back --solo · confirm · cancel · end · add [n] … · "
    "remove <별칭> · loop [간격]";
inline constexpr std::string_view recapTakesNoArguments = "recap: 인자를 받지 않습니다";
// "/" + word + this, for the commands of the terminal UI alone.
inline constexpr std::string_view terminalOnlyTail = ": 터미널 UI 전용 명령이라 앱에는 없습니다";

// Refusals of actions that wait for the end of a run.
inline constexpr std::string_view whileRunningUnknown = "실행이 끝난 뒤에 쓸 수 있습니다";
inline constexpr std::string_view whileRunningGoal =
    "/goal: 실행이 끝난 뒤에 바꿀 수 있습니다 (esc로 중단, /goal pause로 목표 멈춤)";
// "/" + word + this.
inline constexpr std::string_view whileRunningTail = ": 실행이 끝난 뒤에 쓸 수 있습니다";

// Fixed replies.
inline constexpr std::string_view noSession = "세션을 먼저 여세요";
inline constexpr std::string_view resumeHint = "이어 할 세션은 왼쪽 목록에서 고르세요. /resume <id>로 고를 수도 있습니다";
inline constexpr std::string_view noDispatch =
    "quv-dispatch 세션이 없습니다. 설정의 MCP 탭에서 quv-dispatch 서버를 두고 로그인하세요";
inline constexpr std::string_view remotePair =
    "원격 제어: 페어링은 터미널에서 quv remote pair로 합니다 — 앱은 그 호스트(quv remote serve)에 열린 세션을 올립니다";
inline constexpr std::string_view restartRunning = "다시 시작: 실행이 끝난 뒤 하세요";
inline constexpr std::string_view restartUpdating = "다시 시작: 업데이트 중입니다";
inline constexpr std::string_view personaNone = "페르소나: 정해진 것이 없습니다";
inline constexpr std::string_view personaCleared = "페르소나: 해제했습니다 (다음 메시지부터)";

// Model replies.
inline constexpr std::string_view nothing = "없음";
inline constexpr std::string_view modelHead = "모델: ";
inline constexpr std::string_view offeredModelsHead = "\n쓸 수 있는 모델: ";
inline constexpr std::string_view modelHint = "\n바꾸려면 /model <id>";
inline constexpr std::string_view unknownModelHead = "모르는 모델: ";
inline constexpr std::string_view listSeparator = ", ";

// Session replies, followed by the typed text.
inline constexpr std::string_view noSuchSessionHead = "그런 세션이 없습니다: ";
inline constexpr std::string_view manySessionsHead = "여러 세션이 맞습니다. id를 더 쓰세요: ";

// Persona listing and replies.
inline constexpr std::string_view personaHead = "페르소나: ";
inline constexpr std::string_view personaCurrentMark = "* ";
inline constexpr std::string_view personaOtherMark = "  ";
// Names are padded with blanks to this many user-perceived characters.
inline constexpr std::size_t personaNameWidth = 26;
inline constexpr std::string_view personaFooter = "/persona <이름>으로 적용 · /persona off로 해제";
inline constexpr std::string_view personaSetTail = " (다음 메시지부터)";
inline constexpr std::string_view unknownPersonaHead = "페르소나: 모르는 페르소나 \"";
inline constexpr std::string_view unknownPersonaMiddle = "\" (고를 수 있는 것: ";
inline constexpr std::string_view unknownPersonaTail = ")";
inline constexpr std::string_view personaNoneRowName = "none";
inline constexpr std::string_view personaNoneRowDescription = "페르소나 없음(해제)";
inline constexpr std::string_view personaCountSeparator = " · ";

}  // namespace quv::slash_commands
