// The connection badge in the chat status bar: " | " in the tertiary colour, then the badge's Korean text in
// amber (connecting, reconnecting, offline) or green (connected). While the badge is hidden the view is
// hidden too. It follows the app's ConnectionStatus and the appearance, both of which outlive it.
#pragma once

#include <QtWidgets/QWidget>

#include "app/model/runtime/connection_status.h"
#include "app/platform/appearance.h"

class QLabel;

namespace quv::app {

class ConnectionBadgeView : public QWidget {
  Q_OBJECT
 public:
  ConnectionBadgeView(const ConnectionStatus& status, const Appearance& appearance, QWidget* parent = nullptr);

  // The colour of a shown badge's text.
  static const ColorPair& colour(ConnectionBadge badge);

  QLabel* separator() const { return separator_; }
  QLabel* text() const { return text_; }

 private:
  void show(ConnectionBadge badge);
  void recolour();

  const Appearance& appearance_;
  ConnectionBadge badge_ = ConnectionBadge::hidden;
  QLabel* separator_;
  QLabel* text_;
};

}  // namespace quv::app
