/*
 * Runs a SheetRig with its own dispatch server and brings one of the dispatch sheets to the
 * requested state. Devices, messages and workgroups are put on the server first, then the sheet is
 * embedded and the event loop pumped until it has loaded. After that the sheet is driven as a user
 * would: pick, type, send or read. All of this happens inside the constructor, which therefore
 * shows the window before it returns.
 */
#include "dispatch_sheets_window.h"

#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

#include "app/dispatch/dispatch_sessions_sheet.h"
#include "app/dispatch/inbox_sheet.h"
#include "app/dispatch/sheet_rig.h"
#include "app/dispatch/workgroup_sheet.h"
#include "app/model/workgroups/loops_model.h"

namespace quv::scenarios {

namespace {

using test::pumpUntil;

// A request from `from` to the app's session; gives the stored id.
std::string request(app::SheetRig& rig, test::Device& from, const std::string& title, const std::string& body) {
  // The recipient is the app's own session, named by client kind and session id, so the request
  // lands in the inbox being shown.
  JSONObject arguments{{"kind", "request"},
                       {"to", JSONObject{{"kind", "session"}, {"client_kind", "quv-mac"}, {"session_id", rig.self}}},
                       {"title", title},
                       {"body", body}};
  (void)from.tools().sendMessage(arguments);
  // The id is read from the newest stored message, so this relies on the send having stored its
  // message by now and on no other sender coming in between.
  return *rig.server.service().stored().back().at("id").asString();
}

// The sheet as a plain child of the window, shown with it.
template <class Sheet>
Sheet* embed(QWidget* window, Sheet* sheet) {
  // Removes the window flag, which would otherwise keep the sheet a separate window. The sheet's
  // own type is returned so that callers can go on to use its particular methods.
  sheet->setWindowFlags(Qt::Widget);
  window->layout()->addWidget(sheet);
  return sheet;
}

}  // namespace

DispatchSheetsWindow::DispatchSheetsWindow(Context& context, State state, QWidget* parent)
    : QWidget(parent), rig_(std::make_unique<app::SheetRig>()) {
  app::SheetRig& rig = *rig_;
  // Set before start(), so that the loops topic is in place by the time a sheet uses the model.
  rig.adjust = [](app::AppModel& m, app::ModelTopics& topics) {
    topics.loops = std::make_unique<app::LoopsModel>(m);
  };
  rig.clockAtNow();
  rig.start();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  const auto device = [&](const std::string& id, const std::string& agent, const std::string& workspace) {
    // devices_ keeps the devices alive for the window's life. The raw pointers handed out stay
    // valid when the vector grows, since just the owning pointers move.
    devices_.push_back(rig.device(id, agent, workspace));
    return devices_.back().get();
  };
  const auto settle = [&](const std::function<bool()>& done) {
    // The sheet is shown along with its window, so the window is shown before the wait begins.
    show();
    (void)pumpUntil(done);
  };

  switch (state) {
    case State::inboxList:
    case State::inboxDetail: {
      test::Device* b = device("SB", "beta", "api-server");
      test::Device* c = device("SC", "gamma", "web-client");
      request(rig, *b, "로그인 API 응답 형식 확인", "응답의 token 필드가 바뀌었는지 봐 주세요.");
      const std::string id = request(rig, *c, "빌드가 깨졌습니다",
                                     "\nmain 브랜치에서 npm run build가 실패합니다.\n오류 로그를 붙입니다.\n\n");
      request(rig, *b, "리뷰 부탁드립니다", "PR 42");
      // The service stamps one an hour off the sender's seal: opening it warns about the sender's key.
      rig.server.service().edit(id, [](JSONObject& message) {
        // Index 11 is the tens digit of the hour in a stamp of the form YYYY-MM-DDThh:mm. A 0
        // becomes 1 and anything else becomes 0, so 09:15 turns into 19:15 and 14:15 into 04:15;
        // the rest of the stamp is kept.
        const std::string at = *message.at("created_at").asString();
        message.insert_or_assign("created_at", at.substr(0, 11) + (at[11] == '0' ? "1" : "0") + at.substr(12));
      });
      auto* sheet = embed(this, new app::InboxSheet(*rig.model, context.view, rig.options()));
      sheet_ = sheet;
      // Waits for both the list and an idle sheet, so that the pick below finds its row.
      settle([sheet] { return sheet->inbox().has_value() && !sheet->busy(); });
      sheet->pick(id);
      // Both inbox states select the altered message; the detail state also opens it, which takes
      // a second wait.
      if (state == State::inboxDetail) {
        sheet->read();
        (void)pumpUntil([sheet] { return sheet->reading().has_value() && !sheet->busy(); });
      }
      break;
    }
    case State::inboxRetrying: {
      // Twenty error answers are queued, many more than the two loads awaited below, so a retry
      // meets the same error as the first load.
      for (int i = 0; i < 20; ++i) {
        rig.server.service().script("dispatch_inbox", {MCPToolAnswer{R"({"error":"unavailable","message":"점검 중"})", true}});
      }
      auto* sheet = embed(this, new app::InboxSheet(*rig.model, context.view, rig.options()));
      sheet_ = sheet;
      // A count of two means at least one retry has been made after the first load.
      settle([sheet] { return sheet->driver().loads() >= 2 && !sheet->busy(); });
      break;
    }
    case State::sessions: {
      device("SB", "beta", "api-server");
      device("SC", "gamma", "web-client");
      auto* sheet = embed(this, new app::DispatchSessionsSheet(*rig.model, context.view, rig.options()));
      sheet_ = sheet;
      settle([sheet] { return sheet->sessions().has_value() && !sheet->busy(); });
      // The key joins client kind and session id with a slash.
      sheet->pick("quv-mac/SB");
      sheet->editor()->setPlainText("로그인 API 응답 형식 확인\n응답의 token 필드가 바뀌었는지 봐 주세요.");
      sheet->send();
      (void)pumpUntil([sheet] { return sheet->doneText().has_value() && !sheet->busy(); });
      break;
    }
    case State::workgroup: {
      device("SB", "beta", "api-server");
      device("SC", "gamma", "web-client");
      // The app's session gets the persona "lead", the same word its entry ends with in both
      // groups below.
      rig.s().personas.modify([&](auto& personas) { personas[rig.self] = "lead"; });
      rig.server.service().addWorkgroup("g1", {{"lead", "quv-mac", rig.self, "lead"},
                                               {"api", "quv-mac", "SB", "reviewer"},
                                               {"web", "quv-mac", "SC", "coder"}});
      rig.server.service().addWorkgroup("g2", {{"me", "quv-mac", rig.self, "lead"}, {"api", "quv-mac", "SB", "reviewer"}});
      auto* sheet = embed(this, new app::WorkgroupSheet(*rig.model, context.view, rig.options()));
      sheet_ = sheet;
      settle([sheet] { return !sheet->sessions().empty() && !sheet->busy(); });
      // "reviewer" is what SB is listed as in both g1 and g2, while "coder" appears in g1 alone.
      sheet->setRecipient("reviewer");
      sheet->editor()->setPlainText("로그인 API 리뷰\n변경된 응답 형식을 봐 주세요.");
      sheet->send();
      (void)pumpUntil([sheet] { return sheet->doneText().has_value() && !sheet->busy(); });
      break;
    }
    // No devices or groups are added here, yet the wait still expects a session in the list.
    case State::workgroupEmpty: {
      auto* sheet = embed(this, new app::WorkgroupSheet(*rig.model, context.view, rig.options()));
      sheet_ = sheet;
      settle([sheet] { return !sheet->sessions().empty() && !sheet->busy(); });
      break;
    }
  }
}

// rig_ is destroyed after this body, so the sheet has to be deleted by hand. Deleting it also
// takes it off the window's child list, so Qt does not delete it again.
DispatchSheetsWindow::~DispatchSheetsWindow() {
  // The sheet goes before the model it watches.
  delete sheet_;
}

}  // namespace quv::scenarios
