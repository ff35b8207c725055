// AtMenu: up to eight files and folders matching the typed @-word, each "@path" (cut in the middle) after a
// folder or document symbol, then the key hint; or the loading line, or the line that nothing matches; and
// the note of a cut index. Part of the composer's stack above the input, so the input keeps the focus. While
// open it only grows, so typing never moves the input.
#pragma once

#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/composer/at_file_list.h"
#include "app/composer/menu_row.h"

class QLabel;

namespace quv::app {

struct ViewEnv;

class AtMenu final : public QWidget {
  Q_OBJECT
 public:
  explicit AtMenu(ViewEnv& view, QWidget* parent = nullptr);

  // Nothing: hidden.
  void setHits(const std::optional<std::vector<std::string>>& hits, bool loading, bool partial,
               std::size_t selected);
  std::vector<MenuRow*> shownRows() const;
  // The loading or no-match line, when shown; the partial note, when shown.
  QLabel* statusLine() const { return status_; }
  QLabel* partialNote() const { return partial_; }

  std::function<void(const std::string&)> pick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The folder and document symbols in the colour they were last made in, made again when it changes.
  const QIcon& symbol(bool folder);
  // Places the shown lines top to bottom, each at its own height and the menu's width (no layout: showing a
  // line then relayouts nothing around the menu); gives the height they take.
  int stack();

  ViewEnv& view_;
  MenuPanel panel_;
  QColor symbolColour_;
  QIcon folderSymbol_;
  QIcon fileSymbol_;
  std::array<MenuRow*, at_files::menuMax> rows_{};
  std::vector<std::string> hits_;
  QLabel* status_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* partial_ = nullptr;
  // The height the menu has grown to since it opened.
  int tallest_ = 0;
  // What the shown lines are (rows, status or hint, partial note); -1 while closed.
  int shape_ = -1;
};

}  // namespace quv::app
