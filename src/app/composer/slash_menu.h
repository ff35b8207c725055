// SlashMenu: the commands whose word begins with the typed "/word", at most ten rows around the highlighted
// one, each "/word" and its summary, then the key hint. Part of the composer's stack above the input, so
// the input keeps the keyboard focus; a click on a row picks its command.
#pragma once

#include <QtWidgets/QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "core/composer/slash_commands.h"
#include "app/composer/menu_row.h"

class QLabel;

namespace quv::app {

struct ViewEnv;

class SlashMenu final : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::size_t rows = slash_commands::menuMax;

  explicit SlashMenu(ViewEnv& view, QWidget* parent = nullptr);
  // Shows the hits (nothing: hidden) with the hit at `selected` highlighted.
  void setHits(const std::optional<std::vector<SlashCommand>>& hits, std::size_t selected);
  // The rows shown, top to bottom.
  std::vector<MenuRow*> shownRows() const;

  std::function<void(SlashCommand)> pick;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ViewEnv& view_;
  MenuPanel panel_;
  std::array<MenuRow*, rows> rows_{};
  std::vector<SlashCommand> hits_;
  std::ptrdiff_t first_ = 0;
  QLabel* hint_ = nullptr;
};

}  // namespace quv::app
