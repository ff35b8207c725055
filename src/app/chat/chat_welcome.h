// ChatWelcome: the panel over an empty transcript of the selected session: the mark, a question, the
// session's folder (the home folder as "~", shortened in the middle), what the agent can do and a note on
// permissions. At most 440 px wide; no actions.
#pragma once

#include <QtWidgets/QWidget>

#include <string>

#include "app/platform/view_env.h"

namespace quv::app {

class ElidedLabel;

class ChatWelcome final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 440;
  static constexpr int kPadding = 32;
  static constexpr int kSpacing = 18;

  ChatWelcome(const ViewEnv& view, const std::string& folder, const std::string& home, QWidget* parent = nullptr);

  ElidedLabel* folder() const { return folder_; }
  QSize sizeHint() const override;

 private:
  ElidedLabel* folder_;
};

}  // namespace quv::app
