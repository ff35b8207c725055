// WrappedAddress: an address shown whole at a fixed width, in as many centred lines as it needs (broken where
// it may be, else anywhere), read-only and selectable as one text. A line field would hide its end.
#pragma once

#include <QtWidgets/QTextEdit>

namespace quv::app {

class WrappedAddress final : public QTextEdit {
  Q_OBJECT
 public:
  explicit WrappedAddress(const QString& address, QWidget* parent = nullptr);

  // Takes `width`; the height is always what the address's lines need at the width.
  void fitTo(int width);
};

}  // namespace quv::app
