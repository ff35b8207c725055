// The connection badge in a stand-in of the chat status bar, once for each badge: connecting, reconnecting,
// offline and connected, each over a connection status of its own brought there in fake time.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

#include "app/platform/view_env.h"

namespace quv::scenarios {

class ConnectionBadgesWindow final : public QWidget {
 public:
  explicit ConnectionBadgesWindow(app::ViewEnv& view, QWidget* parent = nullptr);
  ~ConnectionBadgesWindow() override;

 private:
  struct Rows;
  std::unique_ptr<Rows> rows_;
};

}  // namespace quv::scenarios
