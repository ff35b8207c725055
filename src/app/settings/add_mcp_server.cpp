/*
 * A form for adding an MCP server that is reached over HTTP or started by a command. Both kinds
 * share the same fields: refresh() shows the rows that fit the chosen kind, renames the address
 * field and decides what is enabled. add() turns the fields into a server, hands it to the MCP
 * topic and closes the sheet only if both steps succeed.
 */
#include "app/settings/add_mcp_server.h"

#include "app/model/app_model.h"
#include "app/model/mcp/mcp_model.h"
#include "app/settings/mcp_page_texts.h"
#include "app/settings/settings_form.h"
#include "core/settings/mcp_status_text.h"
#include "engine/base/text.h"

namespace quv::app {

namespace texts = mcp_page_texts;

namespace {

// The rows of the form.
enum Row { nameRow, kindRow, addressRow, signInRow, dispatchRow, argumentsRow, noteRow };

// Spaces and tabs alone count as blank, so a name of two spaces keeps the add button disabled.
bool blank(const QLineEdit* field) {
  return text::trim(field->text().toStdString(), text::TrimSet::spacesAndTabs).empty();
}

}  // namespace

MCPModels& AddMCPServer::topicOf(AppModel& model) { return dynamic_cast<MCPModels&>(*model.topics().mcp); }

AddMCPServer::AddMCPServer(AppModel& model, const ViewEnv& view, QWidget* parent)
    : ModelSheet(480, view, parent), mcp_(topicOf(model)) {
  setObjectName(QStringLiteral("addMCPServer"));
  addHeadline(qtext(texts::addTitle));

  // Rows must be added in the order of the Row enum, because refresh() hides them by index: the
  // name is row 0, sign-in row 3 and the note row 6.
  form_ = new QFormLayout;
  form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  name_ = new QLineEdit;
  name_->setObjectName(QStringLiteral("name"));
  name_->setPlaceholderText(qtext(texts::namePrompt));
  form_->addRow(qtext(texts::name), name_);
  kind_ = new SegmentedPicker({qtext(texts::http), qtext(texts::stdio)});
  kind_->setObjectName(QStringLiteral("kind"));
  form_->addRow(qtext(texts::kind), kind_);
  addressLabel_ = new QLabel(qtext(texts::address));
  address_ = new QLineEdit;
  address_->setObjectName(QStringLiteral("address"));
  form_->addRow(addressLabel_, address_);
  signIn_ = new QCheckBox(qtext(texts::signIn));
  signIn_->setObjectName(QStringLiteral("signIn"));
  form_->addRow(signIn_);
  dispatch_ = new QCheckBox(qtext(texts::dispatch));
  dispatch_->setObjectName(QStringLiteral("dispatch"));
  dispatch_->setToolTip(qtext(texts::dispatchHelp));
  form_->addRow(dispatch_);
  arguments_ = new QLineEdit;
  arguments_->setObjectName(QStringLiteral("arguments"));
  arguments_->setPlaceholderText(qtext(texts::argumentsPrompt));
  form_->addRow(qtext(texts::arguments), arguments_);
  note_ = addCaption(qtext(texts::commandNote));
  column()->removeWidget(note_);  // it belongs to the form's stdio rows
  note_->setObjectName(QStringLiteral("commandNote"));
  form_->addRow(note_);
  column()->addLayout(form_);

  addMessageLine();
  messageLabel()->setTextFormat(Qt::PlainText);
  QHBoxLayout* foot = addFoot();
  foot->addStretch(1);
  addCancel(foot);
  add_ = footButton(foot, texts::add, true);
  add_->setObjectName(QStringLiteral("add"));

  // The dispatch box has no connection, as no other control depends on it.
  connect(name_, &QLineEdit::textChanged, this, &AddMCPServer::refresh);
  connect(address_, &QLineEdit::textChanged, this, &AddMCPServer::refresh);
  connect(signIn_, &QCheckBox::toggled, this, &AddMCPServer::refresh);
  connect(kind_, &SegmentedPicker::chosen, this, &AddMCPServer::refresh);
  connect(add_, &QPushButton::clicked, this, &AddMCPServer::add);
  refresh();
}

// Segment 0 is HTTP, after the order in which the picker was given its labels.
bool AddMCPServer::isHTTP() const { return kind_->current() == 0; }

void AddMCPServer::setHTTP(bool http) {
  kind_->choose(http ? 0 : 1);
  // Called directly, so the rows are right whether or not choose() emits a signal.
  refresh();
}

void AddMCPServer::refresh() {
  const bool http = isHTTP();
  addressLabel_->setText(qtext(http ? texts::address : texts::command));
  address_->setPlaceholderText(qtext(http ? texts::addressPrompt : texts::commandPrompt));
  // Hiding a row does not clear it, so what was typed returns when the user switches back.
  form_->setRowVisible(signInRow, http);
  form_->setRowVisible(dispatchRow, http);
  form_->setRowVisible(argumentsRow, !http);
  form_->setRowVisible(noteRow, !http);
  dispatch_->setEnabled(signIn_->isChecked());
  add_->setEnabled(!blank(name_) && !blank(address_));
  // Fits the sheet to the rows now visible.
  adjustSize();
}

void AddMCPServer::add() {
  const bool signIn = signIn_->isChecked();
  // Disabling the dispatch box leaves its tick in place, so the tick counts only together with
  // sign-in: dispatch ticked and sign-in off is passed as false.
  auto server = mcp_status_text::newServer(name_->text().toStdString(), isHTTP(), address_->text().toStdString(),
                                           arguments_->text().toStdString(), signIn,
                                           signIn && dispatch_->isChecked(), *mcp_.userMCPServers);
  // On failure the sheet stays open with the message, and the input can be corrected.
  if (!server) {
    setMessage(server.error().message);
    return;
  }
  if (auto added = mcp_.addMCPServer(*server); !added) {
    setMessage(std::string(texts::saveFailed) + added.error().describe());
    return;
  }
  accept();
}

}  // namespace quv::app
