// The state the remote link reports: connected with its number of live sessions, off, or switched on
// without a connection (dialling, waiting to retry, or no usable host file).
#pragma once

#include <variant>

namespace quv {

struct RemoteLinkState {
  struct Connected {
    int sessions = 0;
    friend bool operator==(const Connected&, const Connected&) = default;
  };
  struct Off {
    friend bool operator==(const Off&, const Off&) = default;
  };
  struct NoHost {
    friend bool operator==(const NoHost&, const NoHost&) = default;
  };

  std::variant<Off, NoHost, Connected> value;

  friend bool operator==(const RemoteLinkState&, const RemoteLinkState&) = default;
};

}  // namespace quv
