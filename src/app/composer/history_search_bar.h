// HistorySearchBar: the Ctrl+R search through the input history. Its field takes the focus when it opens;
// typing looks for the newest earlier input holding the text, "더 이전" (Ctrl+R again while open) steps to
// older matches, Return puts the match into the input and Escape puts back what stood there before.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/composer/input_history.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quv::app {

struct ViewEnv;

class HistorySearchBar final : public QWidget {
  Q_OBJECT
 public:
  explicit HistorySearchBar(ViewEnv& view, QWidget* parent = nullptr);

  // The composer's search state (nothing: closed) and the history, oldest first. The bar edits the search
  // through `changed` and hands the accepted text to `accept`, which closes the search.
  void setSearch(const std::optional<HistorySearch>& search, const std::vector<std::string>& entries);
  std::function<void(HistorySearch)> changed;
  std::function<void(std::string)> accept;

  QLineEdit* field() const { return field_; }
  QLabel* shown() const { return shown_; }
  QPushButton* older() const { return older_; }

 private:
  void edited(const QString& text);
  void stepOlder();
  void submit(bool restore);

  std::optional<HistorySearch> search_;
  std::vector<std::string> entries_;
  QLineEdit* field_ = nullptr;
  QLabel* shown_ = nullptr;
  QPushButton* older_ = nullptr;
};

}  // namespace quv::app
