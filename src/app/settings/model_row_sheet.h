// The sheet that edits the tuning values of one of the user's model rows: its context window, the token
// count that starts automatic compaction, whether it reads images and its prices. The row's identity and
// connection stay as they are; the sheet writes through the app model on "저장" only.
#pragma once

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "app/model/app_model.h"
#include "app/settings/model_sheet.h"
#include "engine/providers/user_model_row.h"

namespace quv::app {

class ModelRowSheet final : public ModelSheet {
  Q_OBJECT
 public:
  ModelRowSheet(AppModel& model, UserModelRow row, const ViewEnv& view, QWidget* parent = nullptr);

  // A whole-number field: blanks trimmed and every "," removed; empty and 0 give nothing; anything but a
  // decimal whole number of at least 0 fails with the field's name, its particle 은/는 and " 0 이상의 정수여야 합니다".
  static std::expected<std::optional<std::int64_t>, UserModelRow::Invalid> wholeNumber(std::string_view text,
                                                                                      std::string_view name);
  // A price field: blanks trimmed; empty is 0; anything but a finite decimal number of at least 0 fails.
  static std::expected<double, UserModelRow::Invalid> price(std::string_view text);
  // How a price shows in its field: the shortest text that reads back the same, whole numbers with ".0".
  static QString priceText(double value);

  const UserModelRow& row() const { return row_; }
  QLineEdit* windowField() const { return window_; }
  QLineEdit* compactField() const { return compact_; }
  // "모름", "예", "아니오".
  QComboBox* visionPicker() const { return vision_; }
  QLineEdit* priceInField() const { return priceIn_; }
  QLineEdit* priceOutField() const { return priceOut_; }
  // Shown only for a row reached over the Ollama protocol.
  QLabel* ollamaNote() const { return ollamaNote_; }
  QPushButton* saveButton() const { return save_; }

  // "저장": the first field that does not read stops it with its message; else the row is replaced and the
  // sheet closes unless writing failed.
  void save();

 private:
  std::expected<UserModelRow, UserModelRow::Invalid> edited() const;

  AccountModels& account_;
  UserModelRow row_;
  QLineEdit* window_;
  QLineEdit* compact_;
  QComboBox* vision_;
  QLineEdit* priceIn_;
  QLineEdit* priceOut_;
  QLabel* ollamaNote_ = nullptr;
  QPushButton* save_;
};

}  // namespace quv::app
