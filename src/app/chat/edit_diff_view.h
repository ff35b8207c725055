// EditDiffView: the one drawing of a file edit's line diff, in the tool card and in the approval sheet. A
// read-only, unwrapped text view clipped to rounded corners, one block per line: a right-aligned number
// gutter (digits × 7.5 px, then 6 px; none when no line is numbered), the mark, the text; removed and added
// lines tinted, the changed stretch inside a line tinted more strongly. Lines past the view's width are cut;
// "… +N줄" closes a diff that leaves lines out. The view is as tall as its content, up to a height it may be
// given, past which it scrolls.
#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QTextEdit>

#include <limits>
#include <optional>
#include <utility>

#include "core/transcript/edit_diff.h"

namespace quv::app {

class Appearance;
class Fonts;

class EditDiffView final : public QTextEdit {
  Q_OBJECT
 public:
  static constexpr double kDigitWidth = 7.5;
  static constexpr int kGutterGap = 6;
  static constexpr int kPad = 4;
  static constexpr int kRadius = 4;
  static constexpr int kMoreTop = 2;

  struct Tints {
    QColor removedLine, removedMark, addedLine, addedMark;
  };
  // The four tints in the view's appearance: danger and success at 0.16 (lines) and 0.38 (changed stretches).
  static Tints tints(const Appearance& appearance);

  EditDiffView(const Appearance& appearance, const Fonts& fonts, QWidget* parent = nullptr);

  void setDiff(const EditDiff& diff);
  const EditDiff& diff() const { return diff_; }
  // At most this tall; the rest scrolls.
  void setMaxShown(int height);

  // The digits of the largest line number; 0 when no line has one.
  static int digits(const EditDiff& diff);
  // The number column's width before its gap; 0 without numbers.
  static double gutterWidth(const EditDiff& diff) { return digits(diff) * kDigitWidth; }
  // "바뀐 내용: 더한 줄 N개, 지운 줄 M개".
  static QString accessibleLabel(const EditDiff& diff);
  // The UTF-16 span [start, end) of a range of user-perceived characters of `text`; nothing when the range is
  // empty or reaches past the text.
  static std::optional<std::pair<int, int>> utf16Span(const QString& text, const EditDiff::Range& range);

  int contentHeight() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fill();

  const Appearance& appearance_;
  const Fonts& fonts_;
  EditDiff diff_;
  int maxShown_ = std::numeric_limits<int>::max();
};

}  // namespace quv::app
