// The bug board client's fixed tables: the report kinds with their labels, the product codes of this application's
// areas, the error texts of a report that cannot be sent, and the patterns that hint at a secret in a report.
#pragma once

#include <array>
#include <string_view>

namespace quv::bug_texts {

struct Choice {
  std::string_view value;
  std::string_view label;
};

inline constexpr std::array<Choice, 2> kinds{{{"bug", "버그"}, {"improvement", "개선안"}}};

// The areas a report can be filed under: upper-case codes of 3 to 15 letters and underscores.
inline constexpr std::array<Choice, 14> products{{
    {"APP", "앱 전반"},
    {"CHAT", "대화와 기록"},
    {"AGENT", "에이전트"},
    {"MODELS", "모델과 제공자"},
    {"TOOLS", "도구"},
    {"PERMISSIONS", "권한"},
    {"MCP", "MCP 서버"},
    {"LSP", "언어 서버"},
    {"DISPATCH", "디스패치"},
    {"WORKGROUPS", "워크그룹"},
    {"ACCOUNT", "계정과 로그인"},
    {"SETTINGS", "설정"},
    {"WORKFLOW", "워크플로"},
    {"AGENT_CLI", "에이전트 CLI"},
}};

// BugError descriptions, as pieces joined around their payload.
inline constexpr std::string_view titleTooLong = "제목이 ";
inline constexpr std::string_view titleTooLongEnd = "자입니다. 200자까지입니다";
inline constexpr std::string_view bodyTooLong = "내용이 ";
inline constexpr std::string_view bodyTooLongEnd = "자입니다. 16384자까지입니다";
inline constexpr std::string_view tooManyImages = "이미지가 ";
inline constexpr std::string_view tooManyImagesEnd = "장입니다. 3장까지 붙일 수 있습니다";
inline constexpr std::string_view imageTooLargeEnd = "번째 이미지가 1MiB를 넘습니다";
inline constexpr std::string_view badProduct = "분류 ";
inline constexpr std::string_view badProductEnd = "로는 신고할 수 없습니다";
inline constexpr std::string_view badKind = "종류를 고르세요";
inline constexpr std::string_view noServer =
    "버그 신고 공간에 연결되어 있지 않습니다. 개인 계정으로 로그인하면 저절로 연결됩니다";
// Signed in personally to a build that carries no dispatch server: signing in connects nothing. The dispatch
// menu gives it as the reason its items are off.
inline constexpr std::string_view noBuildServer =
    "이 빌드에는 dispatch 서버가 없어 버그 신고 공간과 dispatch에 연결할 수 없습니다";
inline constexpr std::string_view unreachable = "버그 보드에 연결할 수 없습니다. 잠시 뒤 다시 시도해 주세요.";
inline constexpr std::string_view emptyTitle = "제목을 한 줄로 쓰세요";
inline constexpr std::string_view emptyBody = "내용이 비었습니다. 증상, 재현 순서, 기대한 동작을 쓰세요";
inline constexpr std::string_view notAnImage = "PNG·JPEG·WebP 이미지만 붙일 수 있습니다";

// One secret hint: the text shown, the ICU pattern, and whether letter case is ignored.
struct SecretHint {
  std::string_view hint;
  std::string_view pattern;
  bool ignoreCase;
};

// The key-type prefixes of the API-key row: "sk", "pk", "rk" and "quv".
inline constexpr std::array<SecretHint, 6> secretHints{{
    {"Bearer 토큰", R"(\bbearer\s+[A-Za-z0-9._~+/=-]{8,})", true},
    {"API 키", R"(\b(?:sk|pk|rk|quv)[-_][A-Za-z0-9_-]{8,})", false},
    {"비밀번호", R"((?:\b(?:password|passwd|pwd)|비밀번호)\s*[:=])", true},
    {"키·토큰 값", R"(\b(?:api[_-]?key|secret|token)\s*[:=]\s*\S{6,})", true},
    {"개인 키", R"(-----BEGIN [A-Z ]*PRIVATE KEY-----)", false},
    {"내부 주소",
     R"(\b(?:10\.\d{1,3}\.\d{1,3}\.\d{1,3}|172\.(?:1[6-9]|2\d|3[01])\.\d{1,3}\.\d{1,3}|192\.168\.\d{1,3}\.\d{1,3})\b)",
     false},
}};

}  // namespace quv::bug_texts
