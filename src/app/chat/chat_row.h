// ChatRow: the widget of one transcript row, made for a ChatRowValue and given newer values of the same
// segment in place. The column places rows itself and asks each for its height at the column's width; a row
// whose height changes by itself (a block folded by the user) emits heightChanged. What a row's user toggles
// (folds) lives in RowFlags, which the column keeps per segment while the segment exists, so a row widget
// can go when it scrolls far away and come back as it was. A row widget that leaves the view may be parked
// and later show another segment of its kind: it then takes that segment's flags and keeps nothing of the
// segment it showed before.
#pragma once

#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/chat/answer_view.h"
#include "app/chat/chat_row_value.h"
#include "app/controls/text_colour.h"
#include "app/platform/appearance.h"
#include "app/platform/fonts.h"
#include "app/platform/icons.h"
#include "engine/base/clock.h"

namespace quv::app {

struct ChatRowServices {
  AnswerServices answer;
  const Appearance& appearance;
  const Fonts& fonts;
  Clock& clock;
  QFont chatFont;
  AnswerFonts answerFonts;
  // The newest output lines of `command` while it runs in the session's agent terminal; none otherwise.
  std::function<std::vector<std::string>(const std::string& session, const std::string& command)> runningLines;
  // The host of the model server the session talks to; empty when not known.
  std::function<std::string(const std::string& session)> modelHost;
};

// The user's own unfolding of a row and of the items inside it (a block's cards and thinking), by item id.
struct RowFlags {
  bool open = false;
  std::map<std::int64_t, std::unique_ptr<RowFlags>> items;

  RowFlags& item(std::int64_t id) {
    std::unique_ptr<RowFlags>& slot = items[id];
    if (!slot) slot = std::make_unique<RowFlags>();
    return *slot;
  }
};

class ChatRow : public QWidget {
  Q_OBJECT
 public:
  ChatRow(const ChatRowServices& services, RowFlags& flags, QWidget* parent = nullptr)
      : QWidget(parent), services_(services), flags_(&flags) {}

  // A newer value of the same segment.
  virtual void setValue(const ChatRowValue& value) = 0;
  // The height the row takes at `width`.
  virtual int rowHeight(int width) const;

  // Hides the row and lets go of its segment: until `reuse` it reads and changes no segment's flags.
  void park();
  // The row is to show another segment of its kind, whose flags are `flags`; its value follows.
  void reuse(RowFlags& flags);

 signals:
  void heightChanged();

 protected:
  RowFlags& flags() const { return *flags_; }
  bool parked() const { return flags_ == &parked_; }
  // The flags are another segment's now (or none, parked): drop whatever else the row kept of the segment
  // before (item rows, copy marks, timers).
  virtual void segmentChanged() {}

  const ChatRowServices& services_;

 private:
  RowFlags* flags_;
  RowFlags parked_;  // read while parked: always cleared
};

// The row widget of a value's kind.
ChatRow* makeChatRow(const ChatRowValue& value, const ChatRowServices& services, RowFlags& flags,
                     QWidget* parent);
// The same, placed at `geometry` in its parent and shown before it takes its value: its text is laid out once,
// at the row's width, rather than at a default width first.
ChatRow* makeShownChatRow(const ChatRowValue& value, const ChatRowServices& services, RowFlags& flags,
                          QWidget* parent, const QRect& geometry);

// The same for a parked `row` of the value's kind, which takes the value and `flags`.
void showParkedChatRow(ChatRow* row, const ChatRowValue& value, RowFlags& flags, const QRect& geometry);
// Rows of values of one kind are widgets of one class: what a parked row is matched by.
std::size_t chatRowKind(const ChatRowValue& value);

// The colour with its alpha multiplied by `opacity`.
QColor withOpacity(QColor colour, double opacity);

}  // namespace quv::app
