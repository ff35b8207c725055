/*
 * Builds a real folder with more files than the "@" index may hold, types "@" into a shown
 * composer and waits for the index to load. It then checks that the list stops at the cap, that
 * the menu says so in a note under its rows, and that the note remains when a query finds nothing.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <fstream>
#include <string>

#include "app/composer/at_index_builder.h"
#include "app/composer/at_menu.h"
#include "app/composer/composer.h"
#include "app/composer/menu_row.h"
#include "app/platform/view_env.h"
#include "../recording_composer_model.h"
#include "support/app/recording_notifier.h"
#include "support/app/test_env.h"
#include "support/temp_dir.h"

namespace quv::app {
namespace {

// 70,000 files (no repository: the folder is walked) in 70 folders under "deep/", beside "top.txt".
TEST(AtMenuLargeFolder, SeventyThousandFilesShowThePartialNoteUnderTheRows) {
  test::TempDir dir;
  dir.write("top.txt", "t");
  for (int folder = 0; folder < 70; ++folder) {
    // Starting at 100, and at 1000 for the files, keeps the names equally long (d100 to d169,
    // f1000 to f1999), so sorting by text and by number agree.
    const auto path = dir.path() / "deep" / ("d" + std::to_string(100 + folder));
    std::filesystem::create_directories(path);
    // Each temporary stream creates an empty file and closes it at once. The folder must exist
    // first, because a stream does not create one.
    for (int file = 0; file < 1000; ++file) std::ofstream(path / ("f" + std::to_string(1000 + file) + ".txt"));
  }
  auto env = test::makeTestEnv();
  auto view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  test::RecordingComposerModel model;
  model.folder = dir.path().string();
  ComposerDraft draft;
  Composer composer(model, draft, *view);
  composer.useAtIndex(*env->env.workers, env->clock);
  composer.resize(720, 400);
  composer.show();

  QTest::keyClicks(&composer.input(), "@");
  // The walk runs on workers, so this wait keeps the event loop turning, for up to four minutes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !composer.atIndex()->loading(); }, 240000));
  QApplication::processEvents();
  auto* menu = composer.findChild<AtMenu*>("atMenu");
  ASSERT_TRUE(menu->isVisible());
  EXPECT_EQ(composer.atIndex()->index()->paths().size(), at_files::maxPaths);
  auto* note = menu->findChild<QLabel*>("atMenuPartial");
  ASSERT_TRUE(note->isVisible());
  EXPECT_EQ(note->text(), QStringLiteral("부분 목록: 처음 60000개 경로만 보이고 가장 깊은 경로는 뺐습니다"));
  const auto rows = menu->shownRows();
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows.front()->main(), QStringLiteral("@deep/"));
  EXPECT_LT(rows.back()->y(), note->y()) << "the note stands under the rows";

  // The note stays with a query that has no hits.
  QTest::keyClicks(&composer.input(), "zzz");
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(menu->statusLine()->text(), QStringLiteral("@ 맞는 파일이 없습니다 · Esc로 닫기"));
}

}  // namespace
}  // namespace quv::app
