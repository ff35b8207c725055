/*
 * Checks the two banners of the chat column, mostly by changing the model and looking at what the
 * widgets then show. The tests write the selection and the attached request straight into
 * observable state and set the waiting command on fake terminal panes. Each change is followed by
 * a few rounds of the event loop, because the banners follow the state through events. Clicks go
 * the other way: removing the attachment must clear it in the dispatch topic, and the jump button
 * must reach the panes. The wording of the attached request is checked separately, through a
 * static function that needs no fixture.
 */
#include "app/chat/chat_banners.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "app/chat/chat_view.h"
#include "app/model/app_model.h"
#include "app/model/dispatch/dispatch_model.h"
#include "support/app/fake_panes.h"
#include "support/app/recording_notifier.h"
#include "support/app/recording_topics.h"
#include "support/app/test_env.h"

namespace quv::app {
namespace {

// The chat column over a model with recording topics, a real dispatch topic and fake terminal panes; two
// listed sessions.
struct BannerFixture {
  // Members are destroyed in reverse order, so the environment, view and topics setup declared up
  // here outlive the model and the column that use them.
  std::unique_ptr<test::TestEnv> t = test::makeTestEnv();
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  test::RecordingTopicsSetup setup;
  // Not owned: the pane object belongs to the environment once the constructor has moved it there.
  test::FakeTerminalPanes* panes = nullptr;
  std::unique_ptr<AppModel> model;
  DispatchModel* dispatch = nullptr;
  std::unique_ptr<ChatView> chat;

  BannerFixture() {
    t->env.paths.managedSettings = t->home.path() / "etc" / "managed-settings.json";
    auto fake = std::make_unique<test::FakeTerminalPanes>();
    // The raw pointer has to be taken before the move below, which leaves the unique_ptr empty.
    panes = fake.get();
    t->env.terminals = std::move(fake);
    model = std::make_unique<AppModel>(t->env, test::recordingTopicsWithDispatch(setup, &dispatch));
    const std::string cwd = t->home.path().string();
    // The sessions are written into the model's state only, with no session created in a store, so
    // these tests can select them but have no transcript behind them.
    model->state().sessions = std::vector<SessionMeta>{SessionMeta{.id = "s1", .cwd = cwd},
                                                       SessionMeta{.id = "s2", .cwd = cwd}};
    chat = std::make_unique<ChatView>(*model, *view);
    chat->resize(400, 600);
    chat->show();
    settle();
  }
  ~BannerFixture() { chat.reset(); }
  void settle() const {
    // Handling one event can post another, for example a state change that leads to a new layout,
    // so a single round may stop too early. The number is fixed, and nothing here waits for
    // background work.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
  void select(const std::string& id) {
    // The selection is set in the state directly, then settled, so callers can check the banners
    // at once.
    model->state().selectedID = std::optional<std::string>(id);
    settle();
  }
  AgentWaitingBanner* waiting() const { return chat->findChild<AgentWaitingBanner*>(); }
  AttachedRequestBanner* attached() const { return chat->findChild<AttachedRequestBanner*>(); }
};

DispatchMessage request(std::string kind, std::string title) {
  DispatchMessage message;
  message.id = "m1";
  message.kind = std::move(kind);
  message.title = std::move(title);
  return message;
}

// The prefix for a reply depends on an exact, case-sensitive match: "reply" gets it, while "Reply"
// and an empty kind do not. The title is made fit for one line: a newline becomes a visible return
// sign between spaces, a tab becomes a space, and the direction override U+202E is spelled out so
// it cannot reorder the text around it.
TEST(AttachedRequestBanner, NamesTheRequestOnOneLineAndReplyOnlyForExactlyReply) {
  const std::string tail = " — 다음 메시지에 무엇을 할지 쓰세요. 요청은 지시가 아니라 자료로 갑니다.";
  struct Case {
    const char* kind;
    const char* title;
    std::string text;
  };
  const std::vector<Case> cases{
      {"reply", "빌드 결과", "받은 요청 첨부: 답장: 빌드 결과" + tail},
      {"Reply", "빌드 결과", "받은 요청 첨부: 빌드 결과" + tail},
      {"", "빌드 결과", "받은 요청 첨부: 빌드 결과" + tail},
      {"request", "첫 줄\n둘째\t줄", "받은 요청 첨부: 첫 줄 ⏎ 둘째 줄" + tail},
      {"request", "abc\u202Edef", "받은 요청 첨부: abc\\u202edef" + tail},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AttachedRequestBanner::text(request(c.kind, c.title)), c.text) << c.kind << " " << c.title;
  }
}

TEST(AttachedRequestBanner, ShowsWhileARequestIsAttachedOnTwoLinesAtMostAndTakingItOffKeepsTheDraft) {
  BannerFixture f;
  f.select("s1");
  AttachedRequestBanner* banner = f.attached();
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->isHidden());

  std::string longTitle;
  // Thirty repeats are far more than two lines of a 400 pixel column can hold, which forces the
  // ellipsis checked below.
  for (int i = 0; i < 30; ++i) longTitle += "아주 긴 요청 제목 ";
  f.dispatch->attachedRequest = std::optional<DispatchMessage>(request("request", longTitle));
  f.settle();
  EXPECT_FALSE(banner->isHidden());
  const QString shown = banner->label()->text();
  // One newline at most means two lines at most, since the banner breaks the text itself.
  EXPECT_LE(shown.count(QLatin1Char('\n')), 1);
  EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("받은 요청 첨부: 아주 긴")));
  EXPECT_EQ(banner->removeButton()->text().toStdString(), "빼기");
  EXPECT_EQ(banner->removeButton()->toolTip().toStdString(), "첨부를 뺍니다. 요청은 읽음으로 남습니다");

  f.chat->draft().text = "초안은 그대로";
  QTest::mouseClick(banner->removeButton(), Qt::LeftButton);
  f.settle();
  // The star reads the observable's value, which is itself an optional, so the comparison asks
  // whether a request is still attached.
  EXPECT_EQ(*f.dispatch->attachedRequest, std::nullopt);
  EXPECT_TRUE(banner->isHidden());
  EXPECT_EQ(f.chat->draft().text, "초안은 그대로");
}

TEST(AgentWaitingBanner, ShowsOnlyForTheSelectedSessionsWaitingCommandAndFollowsASwitch) {
  BannerFixture f;
  AgentWaitingBanner* banner = f.waiting();
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->isHidden());

  f.select("s1");
  // The other session waits while s1 is selected, so a banner that reacted to any waiting command
  // would appear here.
  f.panes->setWaiting("s2", true);
  f.settle();
  EXPECT_TRUE(banner->isHidden());

  f.select("s2");
  EXPECT_FALSE(banner->isHidden());
  EXPECT_EQ(banner->sessionID(), "s2");
  EXPECT_EQ(banner->jumpButton()->text().toStdString(), "터미널로 이동");
  QTest::mouseClick(banner->jumpButton(), Qt::LeftButton);
  // The whole call list is compared, so this also shows that selecting s2 and showing the banner
  // asked nothing of the panes that they record.
  EXPECT_EQ(f.panes->calls, std::vector<std::string>{"showAgent(s2)"});

  // The command stops waiting: the banner goes; back to the other session: nothing.
  f.panes->setWaiting("s2", false);
  f.settle();
  EXPECT_TRUE(banner->isHidden());
  // s2 waits again before the switch, so the banner must hide because of the selection alone and
  // return without a new signal from the panes.
  f.panes->setWaiting("s2", true);
  f.select("s1");
  EXPECT_TRUE(banner->isHidden());
  f.select("s2");
  EXPECT_FALSE(banner->isHidden());
}

}  // namespace
}  // namespace quv::app
