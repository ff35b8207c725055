/*
 * Drives a real Composer over a temporary git repository with key presses and direct edits, then
 * checks the menu's rows, the message text and the caret. The file index is listed on a worker
 * thread, so a test types an @ to start the listing and calls built() before it reads rows. The
 * fixture wraps the lister to count its runs, and a manual clock ages the index without real
 * waiting. Rows are compared as strings, with the highlighted one in square brackets.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <latch>

#include "app/composer/at_index_builder.h"
#include "app/composer/at_menu.h"
#include "app/composer/composer.h"
#include "app/composer/menu_row.h"
#include "app/platform/view_env.h"
#include "recording_composer_model.h"
#include "support/app/recording_notifier.h"
#include "support/app/test_env.h"
#include "support/temp_dir.h"

namespace quv::app {
namespace {

// A git repository: tracked files, an untracked one, ignored ones, a name with a space and a Korean name.
struct Repository {
  test::TempDir dir;
  Repository() {
    dir.write(".gitignore", "build/\nnode_modules/\n");
    dir.write("src/main.cpp", "int main() {}\n");
    dir.write("src/app/app.cpp", "\n");
    dir.write("README.md", "# r\n");
    dir.write("a b.txt", "space\n");
    dir.write("한글.txt", "k\n");
    dir.write("build/out.o", "o");
    dir.write("node_modules/x/index.js", "x");
    const std::string git = "git -C '" + dir.path().string() + "' ";
    // The commit carries its own user name and mail, because git may refuse to commit without an
    // identity and a test machine may have none set. 한글.txt is left out of the add, so it is
    // untracked like notes.txt. A constructor cannot use ASSERT, hence EXPECT.
    EXPECT_EQ(std::system((git + "init -q && " + git + "add src README.md 'a b.txt' .gitignore && " + git +
                           "-c user.email=t@t -c user.name=t commit -qm init").c_str()),
              0);
    dir.write("notes.txt", "untracked\n");
  }
};

struct Fixture {
  std::unique_ptr<test::TestEnv> env = test::makeTestEnv();
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  Repository repo;
  test::RecordingComposerModel model;
  ComposerDraft draft;
  std::unique_ptr<Composer> composer;
  // Atomic because the lister raises it on a worker while the test thread reads it.
  std::atomic<int> listings{0};

  Fixture() {
    model.folder = repo.dir.path().string();
    composer = std::make_unique<Composer>(model, draft, *view);
    composer->useAtIndex(*env->env.workers, env->clock);
    auto list = composer->atIndex()->lister;
    composer->atIndex()->lister = [this, list](const std::filesystem::path& folder) {
      ++listings;
      return list(folder);
    };
    composer->resize(720, 400);
    composer->show();
  }
  MessageInput& input() const { return composer->input(); }
  AtMenu& menu() const { return *composer->findChild<AtMenu*>("atMenu"); }
  // Polls while the event loop runs, then handles what is still queued so the rows are up to date.
  // A timeout here fails the test but returns only from this helper, so the caller's next lines
  // still run.
  void built() const {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !composer->atIndex()->loading(); }, 20000));
    QApplication::processEvents();
  }
  // Empty both for a hidden menu and for an open one that shows just its status line, so tests
  // that must tell these apart also check the menu or the line.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    if (menu().isHidden()) return out;
    for (auto* row : menu().shownRows()) {
      const std::string text = row->main().toStdString();
      out.push_back(row->highlighted() ? "[" + text + "]" : text);
    }
    return out;
  }
};

TEST(AtMenu, ListsTheRepositoryAfterTheLoadingLine) {
  Fixture f;
  QTest::keyClicks(&f.input(), "@");
  EXPECT_TRUE(f.menu().isVisible());
  EXPECT_EQ(f.menu().statusLine()->text(), QStringLiteral("@ 파일 목록을 만드는 중…"));
  f.built();
  // Folders first, then files, shallowest first, in byte order; ignored files and node_modules left out.
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"[@src/]", "@.gitignore", "@README.md", "@a b.txt", "@notes.txt",
                                                "@한글.txt", "@src/app/", "@src/main.cpp"}));
  // The index holds nine entries and the list above shows eight; src/app/app.cpp appears only once
  // the query narrows the hits.
  QTest::keyClicks(&f.input(), "src/");
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"[@src/app/]", "@src/main.cpp", "@src/app/app.cpp"}));
}

TEST(AtMenu, PicksFoldersAndFilesAndEscapedSpaces) {
  Fixture f;
  QTest::keyClicks(&f.input(), "see @sr");
  f.built();
  QTest::keyClick(&f.input(), Qt::Key_Tab);
  EXPECT_EQ(f.input().text(), "see @src/");  // a folder: no space, the menu stays open
  EXPECT_FALSE(f.menu().isHidden());
  QTest::keyClicks(&f.input(), "mai");
  QTest::keyClick(&f.input(), Qt::Key_Return);
  EXPECT_EQ(f.input().text(), "see @src/main.cpp ");
  EXPECT_TRUE(f.menu().isHidden());

  // The caret 5 is the end of the text. The backslash keeps the space inside the mention, so the
  // query is still open there.
  f.input().applyEdit("@a\\ b", 5);
  EXPECT_EQ(f.rows().front(), "[@a b.txt]");
  f.menu().shownRows().front()->click();
  EXPECT_EQ(f.input().text(), "@a\\ b.txt ");
  EXPECT_EQ(f.input().caret(), 10u);

  // A click on a row inside the text: the caret stays right after the inserted mention.
  f.input().applyEdit("see @REA and more", 8);
  f.menu().shownRows().front()->click();
  // The space already there serves as the separator and no second one is added: 4 characters
  // before the mention plus 10 of @README.md put the caret at 14.
  EXPECT_EQ(f.input().text(), "see @README.md and more");
  EXPECT_EQ(f.input().caret(), 14u);
  EXPECT_EQ(f.composer->controller().caret(), 14u);

  // Carets count characters, not bytes: 4 is the end of this text, which takes 8 bytes in UTF-8.
  f.input().applyEdit("한 @한", 4);
  EXPECT_EQ(f.rows(), std::vector<std::string>{"[@한글.txt]"});
}

TEST(AtMenu, NoMenuBeforeTheAtOrInsideAWordAndEscapeUntilTheNextCharacter) {
  Fixture f;
  QTest::keyClicks(&f.input(), "@");
  f.built();
  f.input().applyEdit("@src", 0);
  EXPECT_TRUE(f.rows().empty());
  f.input().applyEdit("x@y", 3);
  EXPECT_TRUE(f.rows().empty());
  f.input().applyEdit("@R", 2);
  EXPECT_EQ(f.rows().front(), "[@README.md]");
  QTest::keyClick(&f.input(), Qt::Key_Escape);
  EXPECT_TRUE(f.rows().empty());
  QTest::keyClicks(&f.input(), "E");
  EXPECT_FALSE(f.rows().empty());

  // With no hits, Return is not taken: the message goes.
  f.input().applyEdit("@zzzz", 5);
  EXPECT_EQ(f.menu().statusLine()->text(), QStringLiteral("@ 맞는 파일이 없습니다 · Esc로 닫기"));
  QTest::keyClick(&f.input(), Qt::Key_Return);
  EXPECT_NE(std::ranges::find(f.model.calls, "send @zzzz"), f.model.calls.end());
}

TEST(AtMenu, KeepsItsHeightWhileOpenSoTheInputStaysPut) {
  Fixture f;
  QTest::keyClicks(&f.input(), "@");
  f.built();
  const int tall = f.menu().height();
  const QPoint inputAt = f.input().mapTo(f.composer.get(), QPoint());
  // The rows give way to the no-match line, then to one row: neither the menu nor the input moves.
  f.input().applyEdit("@zzzz", 5);
  QApplication::processEvents();
  EXPECT_TRUE(f.menu().shownRows().empty());
  EXPECT_FALSE(f.menu().statusLine()->isHidden());
  EXPECT_EQ(f.menu().height(), tall);
  EXPECT_EQ(f.input().mapTo(f.composer.get(), QPoint()), inputAt);
  EXPECT_EQ(f.menu().statusLine()->y(), 0);
  f.input().applyEdit("@README", 7);
  QApplication::processEvents();
  EXPECT_EQ(f.rows(), std::vector<std::string>{"[@README.md]"});
  EXPECT_EQ(f.menu().height(), tall);
  EXPECT_EQ(f.menu().shownRows().front()->y(), 0);
  // Closed and opened again on one row, it starts from that row's height.
  f.input().applyEdit("", 0);
  f.input().applyEdit("@README", 7);
  QApplication::processEvents();
  EXPECT_LT(f.menu().height(), tall);
  EXPECT_EQ(f.menu().shownRows().size(), 1u);
}

TEST(AtMenu, ASelectionBeyondTheHitsHighlightsTheLast) {
  Fixture f;
  QTest::keyClicks(&f.input(), "@src/");
  f.built();
  // Three hits have indexes 0 to 2, so 5 falls back to 2. Up then moves from 2 to 1; counting down
  // from 5 would leave the highlight on the last row.
  f.composer->controller().setAtSelected(5);
  f.composer->refresh();
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"@src/app/", "@src/main.cpp", "[@src/app/app.cpp]"}));
  QTest::keyClick(&f.input(), Qt::Key_Up);
  EXPECT_EQ(f.rows()[1], "[@src/main.cpp]");
}

TEST(AtMenu, ReusesTheIndexFor30SecondsAndRebuildsForAnotherFolder) {
  Fixture f;
  QTest::keyClicks(&f.input(), "@");
  f.built();
  EXPECT_EQ(f.listings, 1);
  // Exactly 30 seconds still reuses the index; the one second added below makes 31, and the next
  // key starts a new listing.
  f.env->manualClock().advance(std::chrono::seconds(30));
  QTest::keyClicks(&f.input(), "R");
  f.built();
  EXPECT_EQ(f.listings, 1);
  f.env->manualClock().advance(std::chrono::seconds(1));
  QTest::keyClicks(&f.input(), "E");
  f.built();
  EXPECT_EQ(f.listings, 2);

  test::TempDir other;
  other.write("x.txt", "x");
  f.model.folder = other.path().string();
  f.composer->refresh();
  EXPECT_EQ(f.menu().statusLine()->text(), QStringLiteral("@ 파일 목록을 만드는 중…"));
  QTest::keyClicks(&f.input(), "x");
  f.built();
  EXPECT_EQ(f.listings, 3);
}

TEST(AtMenu, AComposerDestroyedMidBuildDropsTheResult) {
  auto f = std::make_unique<Fixture>();
  std::latch release(1);
  std::atomic<bool> done{false};
  // Captures only locals of the test, not the composer, so it can finish after the composer is
  // gone. The latch holds the listing until the composer has been destroyed.
  f->composer->atIndex()->lister = [&](const std::filesystem::path& folder) {
    release.wait();
    auto listed = at_files::list(folder);
    done = true;
    return listed;
  };
  QTest::keyClicks(&f->input(), "@");
  f->composer.reset();
  release.count_down();
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000));
  // The listing is finished, yet its result may still be on the way to this thread. The pause runs
  // the event loop so that a late delivery would touch the destroyed composer now, inside the
  // test.
  QTest::qWait(50);
}

}  // namespace
}  // namespace quv::app
