// AddMCPServer: the sheet that adds one server to the user's settings file. The user names it, picks HTTP (an
// address, whether requests carry the quv sign-in, whether it is the dispatch server) or stdio (a command and
// its arguments in one line), and presses "추가": the entries are checked as the settings reader checks them
// against the user's own servers, then appended through the app model, and the sheet closes. A refusal shows
// in the sheet and every entry stays. Both kinds share the one address field, so switching keeps it.
#pragma once

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLineEdit>

#include "app/settings/model_sheet.h"

namespace quv::app {

class AppModel;
class MCPModels;
class SegmentedPicker;

class AddMCPServer : public ModelSheet {
  Q_OBJECT
 public:
  AddMCPServer(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);

  // The model's MCP topic, which the page and the sheet read and edit through.
  static MCPModels& topicOf(AppModel& model);

  bool isHTTP() const;
  void setHTTP(bool http);
  // Runs "추가" (the button and Return), whether or not the button is enabled.
  void add();

  QLineEdit* nameField() const { return name_; }
  SegmentedPicker* kindPicker() const { return kind_; }
  QLabel* addressLabel() const { return addressLabel_; }
  QLineEdit* addressField() const { return address_; }
  QLineEdit* argumentsField() const { return arguments_; }
  QCheckBox* signInToggle() const { return signIn_; }
  QCheckBox* dispatchToggle() const { return dispatch_; }
  QLabel* commandNote() const { return note_; }
  QPushButton* addButton() const { return add_; }

 private:
  void refresh();

  MCPModels& mcp_;
  QLineEdit* name_;
  SegmentedPicker* kind_;
  QLabel* addressLabel_;
  QLineEdit* address_;
  QCheckBox* signIn_;
  QCheckBox* dispatch_;
  QLineEdit* arguments_;
  QLabel* note_;
  QFormLayout* form_;
  QPushButton* add_;
};

}  // namespace quv::app
