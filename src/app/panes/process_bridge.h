// Between an agent command and its program on a pseudo-terminal: the output and the end reach the command in
// the order they came (every byte before the end), never after the command is gone, and the window size the
// view last reported is kept for the program's first size and later changes.
#pragma once

#include <QtCore/QPointer>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

#include "app/terminal/pty_process.h"

namespace quv::app {

struct WindowSize {
  std::uint16_t rows = 24;
  std::uint16_t columns = 80;
};

class ProcessBridge final {
 public:
  using Received = std::function<void(std::string_view bytes)>;
  using Ended = std::function<void(const PtyEnd& end)>;

  // `owner` guards the callbacks: once it is destroyed nothing more is delivered.
  ProcessBridge(QObject* owner, Received received, Ended ended)
      : owner_(owner), received_(std::move(received)), ended_(std::move(ended)) {}

  // The process reports its output and end through the bridge; the process delivers them on the GUI thread,
  // the output still in the terminal before the end.
  void attach(PtyProcess& process) {
    process.onOutput = [this, owner = owner_](std::string_view bytes) {
      if (owner && !bytes.empty()) received_(bytes);
    };
    process.onEnd = [this, owner = owner_](const PtyEnd& end) {
      if (owner) ended_(end);
    };
  }

  WindowSize size() const { return size_; }
  void setSize(int rows, int columns) {
    size_.rows = static_cast<std::uint16_t>(std::clamp(rows, 1, 65'535));
    size_.columns = static_cast<std::uint16_t>(std::clamp(columns, 1, 65'535));
  }

 private:
  QPointer<QObject> owner_;
  Received received_;
  Ended ended_;
  WindowSize size_;
};

}  // namespace quv::app
