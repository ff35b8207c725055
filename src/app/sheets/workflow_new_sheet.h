// WorkflowNewSheet: the window-modal sheet in which the user makes a private GitLab project and sets it up as a
// workflow project for the selected session's folder. It reads the GitLab choices for its form (again by itself
// while GitLab cannot be reached), runs the new-project run as a preview, and runs it approved only for exactly
// the form of the last passed preview; any edit withdraws that preview. Reads and runs go to workers, each over
// an environment built afresh for the session selected then. A read that ends after the sheet closed is
// dropped; a create run goes on and still tells the session it was started for.
#pragma once

#include <QtWidgets/QDialog>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/app_model.h"
#include "app/model/runtime/reconnector.h"
#include "app/platform/view_env.h"
#include "core/status/workflow_new_form.h"
#include "engine/workflow/newproject/workflow_new.h"
#include "engine/workflow/newproject/workflow_new_env.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace quv::app {

class WorkflowNewSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr int sheetWidth = 520;
  static constexpr int linesMinHeight = 120;
  static constexpr int linesMaxHeight = 220;

  using Options = workflow::workflow_new::Options;
  using Report = workflow::workflow_new::Report;
  using Request = workflow::workflow_new::Request;
  using Env = workflow::workflow_new::Env;

  // The engine's calls, made on a worker; by default the new-project options and run. `jitter` is the
  // reconnector's back-off jitter source (none: random).
  struct Engine {
    std::function<Options(const Env&, const std::optional<std::string>& host, std::stop_token)> options;
    std::function<Report(const Env&, const Request&, std::stop_token)> run;
    std::function<double()> jitter;
  };

  // `form` is the prefilled form; reading the choices starts at once, with no host.
  WorkflowNewSheet(AppModel& model, const ViewEnv& view, WorkflowNewForm form, QWidget* parent = nullptr,
                   Engine engine = {});
  ~WorkflowNewSheet() override;

  // The engine's own calls.
  static Engine engine();

  const WorkflowNewForm& form() const { return form_; }
  const Options& options() const { return options_; }
  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  bool done() const { return done_; }
  const std::optional<WorkflowNewForm>& previewed() const { return previewed_; }
  const std::vector<std::string>& lines() const { return lines_; }
  const std::string& summary() const { return summary_; }
  // Made on the first unreachable read; none before.
  Reconnector* reconnector() const { return reconnector_.get(); }

  // Starts a preview (`plan`) or the approved create run, as the two buttons do.
  void run(bool plan);
  // The cancel button while a run goes does nothing; otherwise it closes.
  void reject() override;

 protected:
  // A sheet that goes out of sight stops its retries.
  void hideEvent(QHideEvent* event) override;

 private:
  QCoro::Task<> load(std::optional<std::string> host);
  QCoro::Task<> running(Env env, Request request, WorkflowNewForm asked, bool plan, std::string session);
  QCoro::Task<ReconnectAttemptResult> reconnectAttempt();
  static QCoro::Task<ReconnectAttemptResult> settled();
  Reconnector& ensureReconnector();
  void build();
  QWidget* buildForm();
  // A field or picker whose edits write that member of the form.
  QLineEdit* boundField(std::string_view prompt, const char* name, std::string WorkflowNewForm::*member);
  QComboBox* boundPicker(const char* name, std::string WorkflowNewForm::*member);
  // An edit by the user or by a read: the preview goes when the form differs from it now.
  void formChanged();
  // The widgets from the state.
  void redraw();
  void fillForm();
  void recolour();
  std::optional<std::string> hostArgument() const;

  AppModel& model_;
  const ViewEnv& view_;
  Engine engine_;
  std::stop_source stop_;  // stopped when the sheet goes: a read still under way gives up
  WorkflowNewForm form_;
  Options options_;
  bool loading_ = true;
  bool busy_ = false;
  std::vector<std::string> lines_;
  std::string summary_;
  std::optional<WorkflowNewForm> previewed_;
  bool done_ = false;
  std::unique_ptr<Reconnector> reconnector_;
  bool filling_ = false;  // the widgets are being set from the state

  QWidget* loadingRow_ = nullptr;
  QLabel* problem_ = nullptr;
  QWidget* formBox_ = nullptr;
  QLineEdit* name_ = nullptr;
  QCheckBox* subdir_ = nullptr;
  QLabel* hostValue_ = nullptr;
  QComboBox* hostPicker_ = nullptr;
  QButtonGroup* place_ = nullptr;
  QComboBox* group_ = nullptr;
  QLineEdit* newGroup_ = nullptr;
  QComboBox* parent_ = nullptr;
  QLineEdit* agent_ = nullptr;
  QPlainTextEdit* goal_ = nullptr;
  QFormLayout* rows_ = nullptr;
  QPlainTextEdit* linesView_ = nullptr;
  QLabel* summaryLabel_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QProgressBar* spinner_ = nullptr;
  QPushButton* preview_ = nullptr;
  QPushButton* create_ = nullptr;
  QLabel* hint_ = nullptr;
};

}  // namespace quv::app
