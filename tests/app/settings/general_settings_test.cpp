// The general page over the real app model and remote topic in a temporary home: the instruction file made
// once, exclusively and never through a link, then opened; the data folder revealed through a fake file
// manager on a private bus, or opened when none answers; the remote switch locked by the managed file, a
// managed-settings problem or the organisation key, its status line, its writes and a failed one; and the
// catalogue rows it lists.
#include "app/settings/general_settings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>

#include "app/model/remote/remote_model.h"
#include "app/settings/layered_settings.h"
#include "app/settings/settings_form.h"
#include "core/remote/remote_settings.h"
#include "core/remote/remote_status_text.h"
#include "core/settings/app_settings_file.h"
#include "engine/base/files.h"
#include "support/app/event_loop.h"
#include "support/app/fake_file_manager.h"
#include "support/app/recording_notifier.h"
#include "support/app/test_env.h"

namespace quv::app {
namespace {

using test::pumpTurns;
using test::pumpUntil;

const std::string firstLine = "# 모든 세션에 주는 지침\n";

// Builds the page over a temporary home. A test first plants the settings files it needs, then
// calls open, and only after that may it use page, remote or the switch and text helpers, which
// dereference page without a check.
struct GeneralRig {
  std::unique_ptr<test::TestEnv> t = test::makeTestEnv();
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  std::unique_ptr<AppModel> model;
  // Not owned: the model takes the topic over in open, so this pointer is good only from then
  // until the model is reset.
  RemoteModel* remote = nullptr;
  std::unique_ptr<GeneralSettings> page;

  // Points the managed file into the temporary home, where a test can plant one and the machine's
  // own file plays no part.
  GeneralRig() { t->env.paths.managedSettings = t->home.path() / "etc" / "managed-settings.json"; }
  // The page was built over the model, so it goes first. The turns then let queued events run
  // while the environment and the view still exist.
  ~GeneralRig() {
    page.reset();
    model.reset();
    pumpTurns(3);
  }
  // Call it once per rig: it replaces the model before the page, so a second call would take the
  // model away from under the first page. An empty bus is enough for tests that do not press the
  // reveal button.
  GeneralSettings& open(FolderReveal::Bus bus = {}) {
    model = std::make_unique<AppModel>(t->env, [this](AppModel& m) {
      ModelTopics topics;
      auto made = std::make_unique<RemoteModel>(m);
      // The address is taken before the move, which leaves the unique_ptr empty.
      remote = made.get();
      topics.remote = std::move(made);
      return topics;
    });
    page = std::make_unique<GeneralSettings>(*model, *view, nullptr, std::move(bus));
    page->resize(640, 900);
    page->show();
    pumpTurns(2);
    return *page;
  }
  // The assertion ends only this helper. The test is marked as failed but carries on, so later
  // failures may stem from a write that did not land.
  void write(const std::filesystem::path& path, std::string_view text) const {
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(files::writeAtomically(path, text, 0644));
  }
  static std::string read(const std::filesystem::path& path) {
    auto text = files::readRegularFile(path);
    return text ? *text : std::string("<none>");
  }
  std::filesystem::path instructions() const { return t->env.paths.dataRoot / "QUV.md"; }
  // Goes through QUrl so that characters needing escapes in the temporary path come out as they do
  // in a Qt file URL.
  static std::string fileURL(const std::filesystem::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString();
  }
  bool switchOn() const { return page->remoteSwitch()->isChecked(); }
  bool switchEnabled() const { return page->remoteSwitch()->isEnabled(); }
  std::string status() const { return page->remoteStatus()->text().toStdString(); }
  std::string footer() const { return page->remoteFooter()->text().toStdString(); }
};

TEST(GeneralInstructions, WithoutTheDataFolderBothAreMadeAndTheFileOpened) {
  GeneralRig rig;
  rig.open();
  // The data folder goes, with the folder above it: "열기" makes them again, then the file.
  const std::filesystem::path data = rig.t->env.paths.dataRoot;
  std::filesystem::remove_all(data.parent_path());
  QTest::mouseClick(rig.page->instructionsButton(), Qt::LeftButton);
  EXPECT_EQ(GeneralRig::read(rig.instructions()), firstLine);
  // Counts UTF-8 bytes: nine Korean syllables of three bytes make 27, and the hash, four spaces
  // and the newline add six.
  EXPECT_EQ(firstLine.size(), 33u);
  struct stat info {};
  ASSERT_EQ(::stat(data.c_str(), &info), 0);
  // The mask leaves the permission bits alone; 0700 means that the new data folder is open to its
  // owner only.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(rig.t->opener->urls, std::vector<std::string>{GeneralRig::fileURL(rig.instructions())});
}

TEST(GeneralInstructions, WhatIsAtThePathIsNeverChangedAndTheOpenerIsStillAsked) {
  GeneralRig rig;
  rig.open();
  const auto folder = rig.t->home.path() / "cases";
  // The cases call openInstructions directly with a path of their own, so each can arrange a
  // different obstacle without touching the page's real file.
  struct Case {
    std::string name;
    // Runs inside the loop and not while the table is built, so a case's files appear just before
    // its own call.
    std::function<std::filesystem::path()> plant;  // gives the file path asked for
    std::function<void(const std::filesystem::path&)> check;
  };
  const std::vector<Case> cases{
      {"an existing file",
       [&] {
         // The mixed line ending and the missing final newline would expose a rewrite that
         // normalises the text.
         rig.write(folder / "a" / "QUV.md", "내 지침\r\nno newline");
         return folder / "a" / "QUV.md";
       },
       [](const std::filesystem::path& file) { EXPECT_EQ(GeneralRig::read(file), "내 지침\r\nno newline"); }},
      {"a dangling link",
       [&] {
         std::filesystem::create_directories(folder / "b");
         // The target does not exist. A plain create would follow the link and make elsewhere.md,
         // so the check wants the link still there and the target still absent.
         std::filesystem::create_symlink(folder / "b" / "elsewhere.md", folder / "b" / "QUV.md");
         return folder / "b" / "QUV.md";
       },
       [&](const std::filesystem::path& file) {
         EXPECT_TRUE(std::filesystem::is_symlink(file));
         EXPECT_FALSE(std::filesystem::exists(folder / "b" / "elsewhere.md"));
       }},
      {"a file where the folder goes",
       [&] {
         // A regular file stands where the parent folder is needed, so neither the folder nor the
         // instruction file can be made, and the obstacle must keep its content.
         rig.write(folder / "c", "not a folder");
         return folder / "c" / "QUV.md";
       },
       [&](const std::filesystem::path&) { EXPECT_EQ(GeneralRig::read(folder / "c"), "not a folder"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = c.plant();
    GeneralSettings::openInstructions(file, *rig.t->env.opener);
    c.check(file);
    // The opener is shared by the cases and collects every request, so only the last entry belongs
    // to this one.
    EXPECT_EQ(rig.t->opener->urls.back(), GeneralRig::fileURL(file));
  }
}

TEST(GeneralReveal, TheFileManagerIsAskedToShowTheDataFolderItself) {
  QUV_SKIP_DBUS_UNDER_TSAN();
  test::PrivateBus bus;
  if (!bus.problem().empty()) GTEST_SKIP() << bus.problem();
  test::FakeFileManager manager(bus);
  ASSERT_TRUE(manager.ready());
  GeneralRig rig;
  const QDBusConnection app = bus.connect(QStringLiteral("quv"));
  rig.open([app] { return app; });
  EXPECT_EQ(rig.page->revealButton()->text().toStdString(), "파일 관리자에서 보기");
  bool answered = false;
  // Connected before the click, so that an early answer cannot be missed.
  QObject::connect(&rig.page->folderReveal(), &FolderReveal::done, [&](bool yes) { answered = yes; });
  QTest::mouseClick(rig.page->revealButton(), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return !manager.shown().empty(); }));
  // One call with one URL, the data folder's own and not that of its parent or of a file in it.
  EXPECT_EQ(manager.shown(), std::vector<QStringList>{
                                 {QString::fromStdString(GeneralRig::fileURL(rig.t->env.paths.dataRoot))}});
  EXPECT_EQ(manager.lastStartupId(), QString());
  // The manager records the request before the page hears the reply. Looking for the fallback
  // sooner would prove nothing, since it could still come.
  ASSERT_TRUE(pumpUntil([&] { return answered; }));
  EXPECT_TRUE(rig.t->opener->folders.empty());
}

TEST(GeneralReveal, WithoutAFileManagerTheFolderIsOpened) {
  QUV_SKIP_DBUS_UNDER_TSAN();
  test::PrivateBus bus;
  if (!bus.problem().empty()) GTEST_SKIP() << bus.problem();
  GeneralRig rig;
  const QDBusConnection app = bus.connect(QStringLiteral("quv"));
  rig.open([app] { return app; });
  QTest::mouseClick(rig.page->revealButton(), Qt::LeftButton);
  // No file manager was started on this bus, so the request goes unanswered and the folder reaches
  // the opener, as a path and not as a URL.
  ASSERT_TRUE(pumpUntil([&] { return !rig.t->opener->folders.empty(); }));
  EXPECT_EQ(rig.t->opener->folders, std::vector<std::filesystem::path>{rig.t->env.paths.dataRoot});
}

TEST(GeneralRemote, AManagedValueShowsLockedWithTheManagedSentence) {
  GeneralRig rig;
  // The two files disagree on purpose: a switch that is on can only come from the managed file, as
  // the user's says false.
  rig.write(rig.t->env.paths.managedSettings, R"({"remote":{"enabled":true}})");
  rig.write(AppSettingsFile(rig.t->env.paths.dataRoot).url(), R"({"remote":{"enabled":false}})");
  rig.open();
  EXPECT_TRUE(rig.switchOn());
  EXPECT_FALSE(rig.switchEnabled());
  const std::string managed = " 관리자 설정(managed)이 정한 값이라 바꿀 수 없습니다";
  // The footer must be longer than the managed sentence, which shows that the sentence was added
  // to the usual note and did not replace it.
  ASSERT_GT(rig.footer().size(), managed.size());
  EXPECT_TRUE(rig.footer().ends_with(managed)) << rig.footer();
  EXPECT_TRUE(rig.footer().starts_with(std::string(RemoteStatusText::note)));
  // Its reads are samples of the settings load.
  rig.t->env.timing->flush({"settings.load"});
  EXPECT_TRUE(rig.t->timingLines().back().starts_with("timing: settings.load n=")) << rig.t->timingLines().back();
}

TEST(GeneralRemote, TheSwitchIsLockedByAProblemOrTheOrganisationKey) {
  GeneralRig rig;
  // The user file turns remote on and stays that way, so whatever locks the switch below comes
  // from the model's state alone.
  rig.write(AppSettingsFile(rig.t->env.paths.dataRoot).url(), R"({"remote":{"enabled":true}})");
  rig.open();
  EXPECT_TRUE(rig.switchOn());
  EXPECT_TRUE(rig.switchEnabled());
  EXPECT_EQ(rig.footer(), RemoteStatusText::note);

  // The problem is put straight into the model's state; the turns give the page time to react
  // before the switch is read.
  rig.model->state().managedProblem = std::string("managed-settings.json: 1번째 줄");
  pumpTurns(2);
  EXPECT_FALSE(rig.switchEnabled());
  rig.model->state().managedProblem = std::nullopt;
  pumpTurns(2);
  EXPECT_TRUE(rig.switchEnabled());

  OrgKeyFile withoutRemote;
  withoutRemote.org = "hanbit";
  // An imported key that says nothing about remote and a broken key have the same effect: the
  // switch locks and the status reads as off, although the user file still says true.
  for (const OrgKeyState& key : {OrgKeyState{OrgKeyState::Imported{withoutRemote, {}}},
                                 OrgKeyState{OrgKeyState::Broken{"서명이 맞지 않습니다"}}}) {
    rig.model->setOrgKey(key);
    pumpTurns(2);
    EXPECT_FALSE(rig.switchEnabled());
    EXPECT_EQ(rig.status(), RemotePolicy::offText);
  }
  OrgKeyFile withRemote = withoutRemote;
  // The same page goes on to a key that allows remote, which shows that the lock is lifted again
  // and does not stick.
  withRemote.remoteEnabled = true;
  rig.model->setOrgKey(OrgKeyState{OrgKeyState::Imported{withRemote, {}}});
  pumpTurns(2);
  EXPECT_TRUE(rig.switchEnabled());
  EXPECT_NE(rig.status(), RemotePolicy::offText);
}

TEST(GeneralRemote, WithoutAKeyTheStatusLineFollowsTheLink) {
  GeneralRig rig;
  rig.open();
  struct Case {
    RemoteLinkState state;
    std::string line;
  };
  for (const Case& c : std::vector<Case>{
           {{RemoteLinkState::Connected{3}}, "연결됨 · 올린 세션 3개"},
           {{RemoteLinkState::Off{}}, "꺼짐"},
           {{RemoteLinkState::NoHost{}}, "호스트 없음: quv remote serve가 떠 있지 않습니다. 뜨면 2초 안에 붙습니다"},
       }) {
    // The link state is set on the topic itself, so no host is needed; Connected{3}, for instance,
    // must read as three sessions.
    rig.remote->remoteState = c.state;
    pumpTurns(2);
    EXPECT_EQ(rig.status(), c.line);
  }
}

TEST(GeneralRemote, TogglingWritesTheUserFileAndAFailedWriteShowsWhatIsRead) {
  GeneralRig rig;
  rig.open();
  // With no settings file at all, remote starts out off.
  EXPECT_FALSE(rig.switchOn());
  rig.page->remoteSwitch()->click();
  const auto object = AppSettingsFile(rig.t->env.paths.dataRoot).load();
  ASSERT_TRUE(object);
  const JSONValue* stored = LoadedSettings::find(GeneralSettings::remoteKey, *object);
  ASSERT_NE(stored, nullptr);
  // Read from the disk and not from the model. A bare true means a JSON boolean; a string would
  // come with its quotes.
  EXPECT_EQ(stored->jsonString(), "true");
  EXPECT_TRUE(rig.switchOn());
  rig.page->remoteSwitch()->click();
  EXPECT_EQ(LoadedSettings::find(GeneralSettings::remoteKey, *AppSettingsFile(rig.t->env.paths.dataRoot).load())
                ->jsonString(),
            "false");

  // The user file cannot be written: the notice says so and the switch shows what the files hold.
  const auto user = AppSettingsFile(rig.t->env.paths.dataRoot).url();
  std::filesystem::remove(user);
  // A folder in the file's place makes the write fail, since a file cannot replace it.
  std::filesystem::create_directories(user);
  rig.page->remoteSwitch()->click();
  // The first dereference reads the state's value, the second the optional inside it, so this must
  // hold before the text is looked at.
  ASSERT_TRUE(*rig.model->state().notice);
  EXPECT_TRUE((*rig.model->state().notice)->starts_with("설정을 저장하지 못했습니다: ")) << **rig.model->state().notice;
  // Checked before any event loop turn, so the click itself has to put the switch back; the second
  // check makes sure that a later refresh does not turn it on.
  EXPECT_FALSE(rig.switchOn());
  pumpTurns(2);
  EXPECT_FALSE(rig.switchOn());
}

TEST(GeneralPage, ListsTheGeneralCatalogueWithoutTheUpdateItems) {
  GeneralRig rig;
  rig.open();
  LayeredSettings* layered = rig.page->layered();
  for (const char* id : {"ui.autoUpdateDownload", "ui.autoUpdateInstall", "ui.updateNotice"}) {
    EXPECT_EQ(layered->row(id), nullptr) << id;
  }
  for (const char* id : {"permissionMode", "autoCompact.threshold", "ui.thinking", "session_remote"}) {
    EXPECT_NE(layered->row(id), nullptr) << id;
  }
  // A page with the rows alone has no footer, so a footer here tells the two forms apart.
  EXPECT_NE(layered->footer(), nullptr) << "the full page, not the rows alone";
  EXPECT_EQ(rig.page->instructionsButton()->text().toStdString(), "열기");
}

}  // namespace
}  // namespace quv::app
