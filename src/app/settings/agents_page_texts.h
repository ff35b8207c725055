// The agents page's texts (the problem's lead is the workspace's).
#pragma once

#include <string_view>

namespace quv::app::agents_page_texts {

inline constexpr std::string_view headerNoSession = "하위 에이전트 (사용자 정의만)";
inline constexpr std::string_view headerLead = "하위 에이전트 — ";
inline constexpr std::string_view footer =
    "모델은 Agent 도구로 하위 에이전트에게 일을 맡깁니다. 정의 파일은 앞에 ---로 감싼 머리(name, description, "
    "tools)와 시스템 프롬프트 본문으로 씁니다. 같은 이름이면 세션 폴더의 정의가 이깁니다.";
inline constexpr std::string_view none = "정의된 하위 에이전트가 없습니다.";
inline constexpr std::string_view toolsLead = "도구: ";
inline constexpr std::string_view everyTool = "기본 도구 전부";
inline constexpr std::string_view builtin = "내장 (같은 이름의 정의 파일이 대신함)";
inline constexpr std::string_view openUser = "사용자 정의 폴더 열기";
inline constexpr std::string_view openSession = "세션 폴더의 .quv/agents 열기";
// The message key of the built-in definition's description as the page shows it.
inline constexpr std::string_view builtinDescriptionKey = "desktop.agents.builtinDescription";

}  // namespace quv::app::agents_page_texts
