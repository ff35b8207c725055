/*
 * Writes sessions into a store in the temporary home, opens an app model with a stub account over
 * the same data root, and lays the session list out at the left with room for a dialog or menu at
 * the right. The sessions come before the model, so it starts with them on disk. The states then
 * pick rows by their index in the vector of created sessions, which makes the creation order part
 * of each picture.
 */
#include "session_list_window.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <chrono>
#include <fstream>

#include "app/controls/mode_menu.h"
#include "app/controls/model_menu.h"
#include "app/model/app_model.h"
#include "app/sidebar/session_list.h"
#include "app/sidebar/session_list_texts.h"
#include "engine/session/session_store.h"

namespace quv::scenarios {

namespace {

using namespace std::chrono_literals;

// A stub account with fixed answers and mostly empty actions, so the model runs without a real
// sign-in. The model list is a public member because the window fills it after the model has taken
// ownership.
class Offered final : public app::AccountTopic {
 public:
  OrgKeyState orgKeyState(const BuildSettings&, WallTime) override { return {}; }
  // Signed in, so the list shows (the signed-out state says otherwise through the feed).
  bool hasAccount() const override { return true; }
  void restoreAccount() override {}
  void startKeyRead(GatedSecretStore& store) override { store.warm({}); }
  void warmWrapper() override {}
  void refreshUsage() override {}
  void renewUsageToken() override {}
  void addLiveUsage(const std::string&) override {}
  void detectWindow(const std::optional<std::string>&) override {}
  std::optional<std::string> defaultModel() const override { return std::nullopt; }
  const std::vector<QuvModel>& models() const override { return models_; }
  bool modelListsLoading() const override { return false; }
  std::vector<QuvModel> models_;
};

// Declines every question at once, so no modal dialog can stop the scenario and wait for a click.
class NoConfirmer final : public app::Confirmer {
 public:
  bool confirm(QWidget*, const app::Confirmation&) override { return false; }
};

// Sessions take these folders in turn through i % 5: session 7 goes to work/billing.
const char* kProjects[] = {"src/quv", "src/website", "work/billing", "notes", "src/quv-linux"};

// A menu drawn as a plain child widget, so the window's grab shows it open.
void embed(QMenu* menu, QLayout* layout) {
  // Clears the popup window type, without which the menu would open as a window of its own.
  // Changing the flags hides a widget, so show() has to come last.
  menu->setWindowFlags(Qt::Widget);
  layout->addWidget(menu);
  menu->show();
}

}  // namespace

struct SessionListWindow::Parts {
  NoConfirmer confirmer;
  std::unique_ptr<app::AppModel> model;
};

SessionListWindow::SessionListWindow(Context& context, State state, QWidget* parent)
    : QWidget(parent), parts_(std::make_unique<Parts>()) {
  test::TestEnv& t = context.model;
  SessionStore store(t.env.paths.dataRoot);
  const WallTime now = t.clock->now();
  const int count = state == State::empty ? 0 : state == State::busy ? 1000 : 40;
  std::vector<SessionMeta> made;
  for (int i = 0; i < count; ++i) {
    const auto folder = t.home.path() / kProjects[i % 5];
    std::filesystem::create_directories(folder);
    // Spread over today, yesterday, the week, the month and older.
    const Duration ago = i < 6 ? std::chrono::minutes(i * 37 + 2) : std::chrono::hours(i * i / 40 + 20);
    // Integer division shapes the ages: session 5 is 187 minutes old, session 6 is 36 / 40 + 20 =
    // 20 hours, session 39 is 58 hours and session 999 is 24,970 hours, close to three years. With
    // 40 sessions nothing is older than three days; only the busy state fills the older groups.
    auto meta = *store.create(folder.string(), i % 2 ? "claude-sonnet" : "gpt-oss:20b", "default", now - ago);
    // Sessions 4, 13, 22 and so on have no title. Title and fork are set after create(), so
    // writeMeta has to save them.
    meta.title = i % 9 == 4 ? std::nullopt : std::optional<std::string>("세션 " + std::to_string(i) + ": 목록 다듬기");
    // Session 0 is already in the vector by the fourth pass, so front() is valid here.
    if (i == 3) meta.forkedFrom = made.front().id;
    (void)store.writeMeta(meta);
    made.push_back(meta);
  }
  // The policy must be on disk before the model is built below. The stream is a temporary, so the
  // file is flushed and closed when its statement ends.
  if (state == State::modeMenu) {
    std::filesystem::create_directories(t.home.path() / "etc");
    t.env.paths.managedSettings = t.home.path() / "etc" / "managed-settings.json";
    std::ofstream(t.env.paths.managedSettings) << R"({"permissions": {"disableBypassPermissionsMode": "disable"}})";
  }
  // A plain pointer to the account that the model will own; it is good only while the model lives.
  Offered* offered = nullptr;
  parts_->model = std::make_unique<app::AppModel>(t.env, [&](app::AppModel&) {
    app::ModelTopics topics;
    auto account = std::make_unique<Offered>();
    offered = account.get();
    topics.account = std::move(account);
    return topics;
  });
  app::AppModel& model = *parts_->model;

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* list = new app::SessionList(model, context.view, parts_->confirmer, "Asia/Seoul", this);
  list->setFixedWidth(260);
  layout->addWidget(list);
  auto* side = new QVBoxLayout();
  layout->addLayout(side, 1);

  if (state == State::signedOut) {
    // The stub account still reports an account, so the feed's own check is replaced, and
    // refresh() makes the list ask it.
    list->feed().signedIn = [] { return false; };
    list->feed().refresh();
  }
  if (state == State::busy) {
    // Open: a running one, one waiting for an approval, one idle with 3 unread requests.
    for (int i : {0, 1, 2}) model.openSession(made[static_cast<std::size_t>(i)].id);
    // Only the keys matter here: the values are null, with no run object behind them. Session 1 is
    // also put among the waiting ones below, so it is both running and waiting.
    model.state().runs.modify([&](auto& runs) {
      runs[made[0].id] = nullptr;
      runs[made[1].id] = nullptr;
    });
    model.state().waitingIDs = app::StringSet{made[1].id};
    // Session 5 is in use without being one of the three opened above.
    model.state().sessionsInUse = app::StringSet{made[5].id};
    // The id is copied into the closure because the vector ends with the constructor, while the
    // feed keeps the function.
    const std::string unread = made[2].id;
    list->feed().unread = [unread] { return std::map<std::string, int, std::less<>>{{unread, 3}}; };
    model.setSelectedID(made[2].id);
    list->feed().refresh();
  }
  if (state == State::deleting) {
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(app::session_list_texts::deleteTitle.data()),
                                QString(), QMessageBox::NoButton, this);
    // Reading the title without a check holds because 0 % 9 is not 4, so session 0 has one.
    box->setInformativeText(QString::fromStdString(*made[0].title) +
                            QString::fromUtf8(app::session_list_texts::deleteMessage.data()));
    box->addButton(QString::fromUtf8(app::session_list_texts::moveToTrash.data()), QMessageBox::DestructiveRole);
    box->addButton(QString::fromUtf8(app::session_list_texts::cancel.data()), QMessageBox::RejectRole);
    // Makes the box an ordinary child in the layout; it is never run with exec(), so the
    // constructor goes on.
    box->setWindowFlags(Qt::Widget);
    side->addWidget(box, 0, Qt::AlignTop);
  }
  if (state == State::modelMenu || state == State::modeMenu) {
    model.setSelectedID(made[0].id);
    QuvModel mine;
    mine.id = "qwen3-coder:30b";
    // Only this model carries a row, even an empty one, which sets it apart from the two others.
    mine.row = UserModelRow{};
    QuvModel theirs;
    theirs.id = "claude-sonnet";
    QuvModel other;
    other.id = "gpt-oss:20b";
    offered->models_ = {theirs, mine, other};
    // The cast gives both branches of the conditional one type, since the two menu classes are
    // unrelated pointers otherwise.
    app::ChipMenu* chip = state == State::modelMenu ? static_cast<app::ChipMenu*>(new app::ModelMenu(model, context.view))
                                                    : new app::ModeMenu(model, context.view);
    chip->setParent(this);
    // The models were filled in after the account was handed over, so the model menu has to read
    // them again; for a mode menu the cast gives null.
    if (auto* models = dynamic_cast<app::ModelMenu*>(chip)) models->refresh();
    side->addWidget(chip, 0, Qt::AlignLeft);
    // Fills the popup before it is embedded, as no click opens it here.
    chip->rebuild();
    embed(chip->popup(), side);
  }
  side->addStretch(1);
}

// Defaulted where Parts is complete, as its unique_ptr needs.
SessionListWindow::~SessionListWindow() = default;

}  // namespace quv::scenarios
