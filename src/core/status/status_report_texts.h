// The texts of the status sheet: the /status rows, the /doctor checks, the instruction and memory rows,
// the plain-text form's headings, the version texts and the run-trace check.
#pragma once

#include <string_view>

namespace quv::status_report_texts {

// /status
inline constexpr std::string_view sessionLabel = "세션";
inline constexpr std::string_view loginLabel = "로그인";
inline constexpr std::string_view notSignedIn = "로그인하지 않음";
// Follows the server's name directly, so the leading space is part of the text: in
// StatusReport::login a server "Lab" and the name "user1" read "Lab 계정 · user1".
inline constexpr std::string_view accountSuffix = " 계정";
inline constexpr std::string_view nameSeparator = " \u00b7 ";
inline constexpr std::string_view modelLabel = "모델";
inline constexpr std::string_view none = "없음";
inline constexpr std::string_view visionLabel = "이미지";
// The three vision texts stand for the three states of StatusInput::vision: nothing, true and
// false. Unknown is kept apart from "no" and says that sending is tried.
inline constexpr std::string_view visionUnknown = "모름 (보내 봄)";
inline constexpr std::string_view visionYes = "받음";
inline constexpr std::string_view visionNo = "받지 않음 (이미지가 붙은 메시지는 보내지 않음)";
inline constexpr std::string_view modeLabel = "모드";
inline constexpr std::string_view startModeLabel = "시작 모드";
inline constexpr std::string_view startModeDefault = "기본";
inline constexpr std::string_view layerSuffix = " 설정";
inline constexpr std::string_view sandboxLabel = "샌드박스";
inline constexpr std::string_view contextLabel = "컨텍스트";
// Closes its own parenthesis, while tokensOfWindow leaves one open for what is said about a known
// window. Swapping the two also changes what has to be appended.
inline constexpr std::string_view tokensUnknownWindow = " 토큰 (모델 컨텍스트 크기 모름)";
inline constexpr std::string_view tokensOfWindow = " 토큰 (";
inline constexpr std::string_view mcpLabel = "MCP";
inline constexpr std::string_view mcpServers = "서버 ";
// Fits between two numbers: mcpServers, 3, this text, 2 and countSuffix join to "서버 3개, 연결 2개".
inline constexpr std::string_view mcpConnected = "개, 연결 ";
inline constexpr std::string_view countSuffix = "개";
inline constexpr std::string_view personaLabel = "페르소나";
inline constexpr std::string_view dispatchLabel = "dispatch";
inline constexpr std::string_view agentsLabel = "하위 에이전트";
inline constexpr std::string_view agentsDefined = "개 정의";
inline constexpr std::string_view permissionsLabel = "권한 판정";
inline constexpr std::string_view lspLabel = "LSP 진단";
inline constexpr std::string_view versionLabel = "버전";
inline constexpr std::string_view folderLabel = "폴더";

// /doctor
inline constexpr std::string_view signedInPrefix = "로그인 (";
// A whole line by itself, unlike signedInPrefix, which ends in an open parenthesis and needs a
// name and the closing one after it.
inline constexpr std::string_view notSignedInCheck = "로그인: 계정 메뉴에서 로그인하세요";
inline constexpr std::string_view modelPrefix = "모델 ";
inline constexpr std::string_view modelReady = " 호출 준비";
inline constexpr std::string_view noModel = "모델: 쓸 수 있는 모델이 없습니다";
inline constexpr std::string_view dataFolderPrefix = "데이터 폴더 쓰기 (";
inline constexpr std::string_view gitPrefix = "git (";
inline constexpr std::string_view gitMissing = "git: 없음 (sudo apt install git으로 설치)";
inline constexpr std::string_view sandboxAvailable = "샌드박스 (bwrap)";
inline constexpr std::string_view sandboxUnavailablePrefix = "샌드박스: ";
// Begins with the full stop that ends the reason put after sandboxUnavailablePrefix, so a reason
// bringing its own full stop would show two.
inline constexpr std::string_view sandboxUnavailableSuffix = ". 명령이 격리 없이 실행됩니다";
inline constexpr std::string_view mcpPrefix = "MCP ";
inline constexpr std::string_view settingsPrefix = "설정: ";
inline constexpr std::string_view hooksPrefix = "hooks: ";
inline constexpr std::string_view systemPrefix = "시스템 ";

// Run traces
inline constexpr std::string_view telemetryRoutePrefix = "사용 기록(";
// TelemetryStats::check joins these pieces without adding spaces or punctuation: route "lab", 12
// sent and 3 dropped give "사용 기록(lab): 보냄 12, 버림 3". The parenthesis opened here is closed by
// telemetrySent.
inline constexpr std::string_view telemetrySent = "): 보냄 ";
inline constexpr std::string_view telemetryDropped = ", 버림 ";
inline constexpr std::string_view telemetryLastFailure = ", 마지막 실패 ";
inline constexpr std::string_view telemetryOff = "사용 기록: 보내지 않음";
// Goes between telemetryOff and the problem text; with no problem to report, telemetryOff stands
// alone.
inline constexpr std::string_view telemetryOffBecause = " \u2014 ";

// Instructions and memory
inline constexpr std::string_view instructionFileLabel = "지침 파일";
// Carries the closing parenthesis, so the opening one has to come before the byte count.
inline constexpr std::string_view bytesSuffix = "바이트)";
inline constexpr std::string_view noInstructionFiles = "없음 (사용자 지침, 저장소 맨 위에서 폴더까지의 AGENTS.md·QUV.md)";
inline constexpr std::string_view autoMemoryLabel = "자동 메모리";
inline constexpr std::string_view memoryOn = "켜짐";
inline constexpr std::string_view memoryOff = "꺼짐";
inline constexpr std::string_view digestsPrefix = ", 요약 ";
inline constexpr std::string_view memoryFolderLabel = "메모리 폴더";
inline constexpr std::string_view memoryIndexLabel = "메모리 목록";

// The plain-text form
inline constexpr std::string_view statusHeading = "상태";
inline constexpr std::string_view doctorHeading = "진단";
inline constexpr std::string_view memoryHeading = "지침과 메모리";
inline constexpr std::string_view passed = "\u2713";
inline constexpr std::string_view failed = "\u2717";

// Version texts
inline constexpr std::string_view devVersion = "0.0.0-dev";
// The trailing space matters in this and the next two prefixes: StatusReport::version leaves out a
// part that ends with a space, so a prefix joined to an empty value disappears instead of showing
// as a bare "commit ".
inline constexpr std::string_view commitPrefix = "commit ";
inline constexpr std::string_view buildPrefix = "빌드 ";
inline constexpr std::string_view institutionPrefix = "institution ";

}  // namespace quv::status_report_texts
