/*
 * Shows the update sheet or the settings section over a real app model and an updater whose state
 * is set by hand. The constructor builds the model, then the updater with the state stateOf()
 * picks, and adds a session run if the scene needs one. Only then does it create the views, which
 * take references to both, and it lets the event loop turn before returning. scenarios() lists the
 * four scenes with their sizes and defers building each window until it is asked for.
 */
#include "update_views_window.h"

#include <QtWidgets/QVBoxLayout>

#include "app/model/app_model.h"
#include "app/model/sessions/state/session_run.h"
#include "app/settings/settings_common_tail.h"
#include "app/updater/app_updater.h"
#include "app/updater/views/update_sheet.h"
#include "app/updater/views/update_status.h"
#include "core/update/check/update_line.h"
#include "support/app/event_loop.h"

namespace quv::scenarios {
namespace {

// An updater put in the state to show; it asks no server.
class ShownUpdater final : public app::AppUpdater {
 public:
  // The state is set during construction, so a view created later finds it already in place. The
  // version text must agree with the one the window puts in the model's environment.
  ShownUpdater(std::filesystem::path data, State state)
      : AppUpdater(Parts{.dataFolder = std::move(data), .versionText = "1.4.0"}) {
    setState(std::move(state));
  }
};

// Two scenes share the default, an available 1.5.0: the sheet with a running session and the
// settings section. They differ in what the window builds around the updater.
app::AppUpdater::State stateOf(UpdateViewsWindow::State state) {
  using S = app::AppUpdater::State;
  switch (state) {
    case UpdateViewsWindow::State::sheetMove:
      // The parse results are dereferenced unchecked, so both literals must remain valid versions.
      return S::moveReady("1.5.0-dev.2",
                          UpdateLine::confirmation(*AppVersion::parse("1.4.0"), *AppVersion::parse("1.5.0-dev.2")));
    case UpdateViewsWindow::State::sheetFailed:
      return S::failed("새 버전을 확인하지 못했습니다. (업데이트 서버에 접속하지 못했습니다 (Couldn't connect to "
                       "server: Failed to connect to <url> after 0 ms: Connection refused))");
    default: return S::available("1.5.0");
  }
}

}  // namespace

UpdateViewsWindow::UpdateViewsWindow(Context& context, State state, QWidget* parent) : QWidget(parent) {
  test::TestEnv& t = context.model;
  // Set before the model is constructed from this environment, with the same 1.4.0 the updater
  // reports.
  t.env.info = InfoDictionary{{"CFBundleShortVersionString", std::string("1.4.0")}};
  model_ = std::make_unique<app::AppModel>(t.env);
  updater_ = std::make_unique<ShownUpdater>(t.env.paths.dataRoot, stateOf(state));
  if (state == State::sheetAvailableRunning) {
    // No prompt is sent for this. The run is entered by hand with a default task, and its map key
    // has to match the "s1" it was created with.
    auto run = std::make_shared<app::SessionRun>("s1", t.clock->now());
    run->task.emplace();
    model_->state().runs.modify([&](auto& runs) { runs["s1"] = run; });
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  if (state == State::settingsStatus) {
    auto* tail = new app::SettingsCommonTail(*model_, context.view, [] {});
    tail->setFixedHeight(520);
    // The status rows go into the slot's existing layout, the place the tail keeps for them.
    tail->updateSlot()->layout()->addWidget(new app::UpdateStatus(*model_, *updater_, context.view));
    column->addWidget(tail);
  } else {
    auto* sheet = new app::UpdateSheet(*model_, *updater_, context.view);
    // Makes the sheet an ordinary child widget, so that the layout can place it inside this window
    // rather than leave it a window of its own.
    sheet->setWindowFlags(Qt::Widget);
    // The alignment keeps the sheet at its preferred size in the top left corner. Without it the
    // layout would stretch the sheet across the column.
    column->addWidget(sheet, 0, Qt::AlignLeft | Qt::AlignTop);
  }
  column->addStretch(1);
  // Lets queued events, such as layout requests, be handled before the window is handed out.
  test::pumpTurns(3);
}

// Defaulted here because the header only forward-declares AppModel and AppUpdater, and deleting
// through unique_ptr needs the complete types.
UpdateViewsWindow::~UpdateViewsWindow() = default;

// The inner lambda captures the state by value, since it outlives this call. The context arrives
// only when the scene is built.
std::vector<Scenario> UpdateViewsWindow::scenarios() {
  auto make = [](std::string name, std::string about, State state, QSize size) {
    return Scenario{std::move(name), std::move(about), size, [state](Context& context) -> std::unique_ptr<QWidget> {
                      return std::make_unique<UpdateViewsWindow>(context, state);
                    }};
  };
  return {
      make("update-sheet-available-running", "the update sheet with a newer version while a session runs",
           State::sheetAvailableRunning, QSize(460, 360)),
      make("update-sheet-move", "the update sheet with the move to the development line prepared",
           State::sheetMove, QSize(460, 400)),
      make("update-sheet-failed", "the update sheet after a check that could not reach the server",
           State::sheetFailed, QSize(460, 360)),
      make("settings-update-status", "the settings window's update section with a newer version found",
           State::settingsStatus, QSize(720, 540)),
  };
}

}  // namespace quv::scenarios
