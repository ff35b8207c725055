// PersonaSheet: the window-modal sheet in which the user picks the selected session's persona in two steps, a
// category and then a role in it, or clears it ("none"). It records nothing itself: the choice goes to the
// app model's persona command, whose answer becomes the notice, and picking what is already current only
// closes. The highlighted row is `picked`; a cleared selection keeps it, and a double click chooses a row.
#pragma once

#include <QtWidgets/QDialog>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/app_model.h"
#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/view_env.h"
#include "core/composer/slash_replies.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace quv::app {

class PersonaSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr int sheetWidth = 560;
  static constexpr int listMinHeight = 320;

  using Row = slash_commands::PersonaRow;
  // Where the two levels' rows come from; by default the built-in catalogue.
  struct Catalogue {
    std::function<std::vector<Row>(std::string_view current)> categories;
    std::function<std::vector<Row>(std::string_view category, std::string_view current)> personas;
  };

  PersonaSheet(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr, Catalogue catalogue = {});

  QListWidget* list() const { return list_; }
  QLabel* note() const { return note_; }
  QPushButton* backButton() const { return back_; }
  QPushButton* closeButton() const { return close_; }
  QPushButton* primaryButton() const { return primary_; }
  const std::string& picked() const { return picked_; }
  const std::optional<std::string>& category() const { return category_; }
  // The rows of the level shown now.
  const std::vector<Row>& rows() const { return rows_; }

  // The category level, with the current persona's category (or "none") highlighted.
  void showCategories();
  // A persona, or "none" at the category level, is applied; any other name opens that category.
  void choose(const std::string& name);
  // Records the choice through the model unless nothing changes, then closes.
  void apply(const std::string& name);

 private:
  // The selected session's persona; empty without one or without a selection.
  std::string current();
  void fill();
  void updateButtons();
  // The rows' texts in the selection's text colour on the selected row, in their own colours on the others.
  void tintRows();

  AppModel& model_;
  const ViewEnv& view_;
  Catalogue catalogue_;
  RefreshCoalescer coalescer_;
  std::string picked_;
  std::optional<std::string> category_;
  std::vector<Row> rows_;
  QLabel* note_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* primary_ = nullptr;
};

}  // namespace quv::app
