// The usage and telemetry page's texts.
#pragma once

#include <string_view>

namespace quv::app::usage_page_texts {

inline constexpr std::string_view recordsHeader = "사용 기록";
// Shown when the account's server is "organization"; the relay switch is hidden then.
inline constexpr std::string_view organization =
    "조직 계정은 기관 정책에 따라 quv-api를 거쳐 항상 보냅니다. 프롬프트·답·도구 입력과 출력이 들어갑니다. 아래 "
    "Langfuse 설정은 쓰지 않습니다.";
inline constexpr std::string_view relaySwitch = "quv 서비스로 보내기";
// Shown together with the relay switch when the account's server is "personal".
inline constexpr std::string_view personal =
    "개인 계정은 기본으로 사용 기록(프롬프트·도구 출력 본문 포함)을 quv-api로 보냅니다. 서버의 기본 설정은 본문을 "
    "버리고 모델·토큰 수·시간·도구 이름·계정 이름만 남깁니다. 끄면 보내지 않고, 아래에서 Langfuse를 켜면 그곳으로만 "
    "보냅니다.";
// Shown for anything that is neither "organization" nor "personal", including no account at all.
inline constexpr std::string_view signedOut =
    "로그인하지 않은 실행은 아래에서 켠 Langfuse로만 보냅니다. quv-api로는 보내지 않습니다.";

// The route line after "지금: ".
inline constexpr std::string_view routeLangfuseLead = "Langfuse(";
// UsageSettings::summary() puts the host between lead and tail, so host "h" reads "Langfuse(h)로
// 보냄"; the bracket opened by the lead closes here.
inline constexpr std::string_view routeLangfuseTail = ")로 보냄";
inline constexpr std::string_view routeOff = "보내지 않음";
// Joins routeOff and the problem's text; left out when the route is off without a problem.
inline constexpr std::string_view routeOffProblem = " — ";
inline constexpr std::string_view routeRelay = "quv-api로 보냄";

// Stands with the problem while the telemetry settings cannot be read, when the Langfuse, key and
// content sections are hidden.
inline constexpr std::string_view invalidHint = "설정 파일의 telemetry를 고치세요. 그때까지 Langfuse로 보내지 않습니다.";

inline constexpr std::string_view langfuseHeader = "Langfuse";
inline constexpr std::string_view langfuseSwitch = "Langfuse로 보내기";
inline constexpr std::string_view address = "주소";
// hostFooterLead + the default host + hostFooterTail.
inline constexpr std::string_view hostFooterLead = "직접 운영하는 Langfuse(기본 ";
// Starts with the bracket that closes the one in hostFooterLead, so the two have to be edited
// together.
inline constexpr std::string_view hostFooterTail =
    ")나 Langfuse Cloud 주소. 실행이 끝날 때마다 보내고, 실패하면 한 번 더 보낸 뒤 버립니다.";

inline constexpr std::string_view keysHeader = "키";
inline constexpr std::string_view publicKeyField = "pk-lf-…";
inline constexpr std::string_view secretKeyField = "sk-lf-…";
inline constexpr std::string_view publicKeyEnv = "공개 키 환경 변수";
inline constexpr std::string_view secretKeyEnv = "비밀 키 환경 변수";
inline constexpr std::string_view keysFooter =
    "찾는 순서: 환경 변수(위 이름) → 키링. 설정 파일에는 키를 두지 않습니다. 앱 메뉴나 파일 관리자에서 연 앱은 셸 환경 "
    "변수를 받지 못할 수 있습니다.";

inline constexpr std::string_view contentHeader = "보내는 내용";
inline constexpr std::string_view sendPrompts = "프롬프트와 답 보내기";
inline constexpr std::string_view redactOutput = "도구 출력 가리기";
inline constexpr std::string_view maxOutput = "도구 입력·출력 최대 바이트";
// Seen when the limit equals TelemetryConfig::defaultMaxOutputChars, since the field is left empty
// then; it is a literal and has to change along with that default.
inline constexpr std::string_view maxOutputPlaceholder = "2000";
inline constexpr std::string_view identity = "사용자 신원";
inline constexpr std::string_view identityPlain = "그대로 (plain)";
inline constexpr std::string_view identityHash = "SHA-256 해시 (hash)";
inline constexpr std::string_view identityNone = "보내지 않음 (none)";
// The line break separates the part on prompts and tool data from the part on identity.
inline constexpr std::string_view contentFooter =
    "프롬프트와 답을 보내지 않으면 길이만 보냅니다. 도구 출력을 가리면 길이만 보냅니다. 도구 입력은 늘 보내되 최대 "
    "바이트에서 자릅니다.\n사용자 신원은 git user.email, 없으면 이 컴퓨터의 사용자@호스트입니다. 해시는 쉽게 보이지 "
    "않게 할 뿐 회사 메일 목록으로 되짚을 수 있습니다.";

}  // namespace quv::app::usage_page_texts
