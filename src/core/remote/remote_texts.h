// The remote link's texts shown to the user.
#pragma once

#include <string_view>

namespace quv::remote_texts {

// The count goes between these two, hence the trailing space: 3 sessions read "연결됨 · 올린 세션 3개".
inline constexpr std::string_view connectedPrefix = "연결됨 · 올린 세션 ";
inline constexpr std::string_view connectedSuffix = "개";
inline constexpr std::string_view off = "꺼짐";
// The 2 seconds are RemoteLink::retry, the longest wait between dials; change both together.
inline constexpr std::string_view noHost = "호스트 없음: quv remote serve가 떠 있지 않습니다. 뜨면 2초 안에 붙습니다";
inline constexpr std::string_view note =
    "quv CLI의 원격 호스트(quv remote serve)에 붙어 열린 세션을 페어링한 기기에 보입니다. 페어링과 기기 관리는 "
    "터미널에서 quv remote pair·devices·rm으로 합니다. 사용자 설정과 관리자 설정에서만 켤 수 있습니다.";
inline constexpr std::string_view policyOff =
    "조직 정책으로 꺼짐: 조직 키 파일에 remote.enabled가 없거나 꺼져 있습니다. 관리자에게 원격 제어를 켠 키 파일을 "
    "받으세요.";

}  // namespace quv::remote_texts
