// SessionRenewed: the account-backed provider had to renew its server session during a call; the run
// cannot go on over the old connection and the user is asked to restart the application.
#pragma once

#include <string>
#include <string_view>

namespace quv {

struct SessionRenewed {
  static constexpr std::string_view text = "서버 연결 방식이 바뀌어 새 연결을 받았습니다. 앱을 다시 시작해 주세요.";
  std::string describe() const { return std::string(text); }
  friend bool operator==(const SessionRenewed&, const SessionRenewed&) = default;
};

}  // namespace quv
