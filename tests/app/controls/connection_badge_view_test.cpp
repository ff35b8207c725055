/*
 * Checks when the connection badge is shown and which text and colours it has, by driving a real
 * ConnectionStatus in fake time and drawing the view into an image. Each case moves the clock and
 * the "models" connection until the wanted badge is reached, then looks for the expected colours
 * among the pixels of the text and of the separator, in light and dark.
 */
#include "app/controls/connection_badge_view.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtWidgets/QLabel>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/style/quv_colors.h"
#include "support/app/event_loop.h"
#include "support/app/fake_desktop.h"
#include "support/app/fake_time.h"
#include "support/app/test_env.h"

namespace quv::app {
namespace {

// Sum of the differences in red, green and blue, from 0 to 765. Alpha is ignored, so translucent
// colours have to be flattened first.
int distance(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// A colour drawn with its alpha over `background`.
QColor over(QColor colour, QColor background) {
  // For example, black at alpha 0.5 over white gives 0.5 in each channel.
  const double a = colour.alphaF();
  return QColor::fromRgbF(colour.redF() * a + background.redF() * (1 - a),
                          colour.greenF() * a + background.greenF() * (1 - a),
                          colour.blueF() * a + background.blueF() * (1 - a));
}

// The pixel inside `area` nearest to `colour`, as a distance.
int nearest(const QImage& image, QRect area, QColor colour) {
  // The greatest possible distance, which is also the result for an empty area, so a label without
  // size fails the "drawn in" checks.
  int best = 3 * 255;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) best = std::min(best, distance(image.pixelColor(x, y), colour));
  }
  return best;
}

// The app's connection status in fake time, and the view over it.
struct Rig {
  std::unique_ptr<test::TestEnv> env = test::makeTestEnv();
  test::FakeTime time;
  test::FakeNetworkMonitor network{*env->env.reachability};
  ConnectionStatus status{*env->env.connectionEvents, time.timers()};
  Appearance appearance;
  // Declared before view, its child. The view is then destroyed first and leaves its parent; the
  // other way round, bar would try to delete a member.
  QWidget bar;  // the status bar that places the badge
  ConnectionBadgeView view{status, appearance, &bar};

  Rig() {
    env->env.connectionEvents->startIfNeeded();
    QFont font = view.font();
    font.setPixelSize(28);  // glyph stems wide enough to hold their full colour
    view.setFont(font);
  }
  // Times are absolute points on the fake clock, not steps from the last call.
  void lose(double at) {
    time.advanceTo(at);
    status.set("models", false);
  }
  void restore(double at) {
    time.advanceTo(at);
    status.set("models", true);
  }
  QImage grab(QColor background) {
    // Gives the labels their final geometry, which the test reads after this call to know where to
    // look.
    view.adjustSize();
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(background);
    // Only the children are drawn, so the view's own background does not cover the fill.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  }
};

TEST(ConnectionBadgeView, EachBadgeShowsItsTextInItsColourInBothAppearances) {
  struct Row {
    ConnectionBadge badge;
    std::string text;
    std::function<void(Rig&)> reach;
    unsigned light, dark;
  };
  const Row rows[] = {
      {ConnectionBadge::connecting, "연결 중…", [](Rig& rig) {
         rig.lose(0);
         rig.time.advanceTo(2.1);
       }, 0x8A5A12,
       0xD4A95E},
      {ConnectionBadge::reconnecting, "연결이 끊겨 다시 연결하는 중…",
       [](Rig& rig) {
         // The restore at 1 is what separates this from connecting: the loss at 3 follows a
         // connection that had worked. The check comes 2.1 s after that loss, as in the first row.
         rig.lose(0);
         rig.restore(1);
         rig.lose(3);
         rig.time.advanceTo(5.1);
       },
       0x8A5A12, 0xD4A95E},
      {ConnectionBadge::offline, "인터넷 연결 없음 — 연결되면 자동으로 이어집니다",
       [](Rig& rig) {
         rig.network.set(false);
         // The monitor's change arrives through the event loop, so it is awaited before the fake
         // clock moves on.
         ASSERT_TRUE(test::pumpUntil([&] { return rig.env->env.connectionEvents->isOffline(); }));
         rig.lose(0);
         rig.time.advanceTo(2.1);
       },
       0x8A5A12, 0xD4A95E},
      {ConnectionBadge::connected, "연결됨",
       [](Rig& rig) {
         rig.lose(0);
         // Restored at 2.5, later than the 2.1 at which the first row already shows its badge, so
         // the connected flash has a visible badge to replace.
         rig.restore(2.5);
       },
       0x2F6B4A, 0x7FC09A},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    Rig rig;
    EXPECT_TRUE(rig.view.isHidden()) << "nothing while the badge is hidden";
    row.reach(rig);
    ASSERT_EQ(rig.status.badge(), row.badge);
    EXPECT_FALSE(rig.view.isHidden());
    EXPECT_EQ(rig.view.separator()->text(), QStringLiteral(" | "));
    EXPECT_EQ(rig.view.text()->text().toStdString(), row.text);
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
      SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
      rig.appearance.report(scheme);
      const QColor paper = QuvColors::resolve(QuvColors::paper, scheme);
      const QColor colour(scheme == ColorScheme::dark ? row.dark : row.light);
      const QImage image = rig.grab(paper);
      const QRect text = rig.view.text()->geometry();
      const QRect separator = rig.view.separator()->geometry();
      // Edge pixels blend with the paper, so one pixel close to the full colour is enough.
      EXPECT_LE(nearest(image, text, colour), 12) << "the text is drawn in " << colour.name().toStdString();
      // Amber for the connected badge, green for the others. The two are far apart: in light,
      // 0x8A5A12 and 0x2F6B4A differ by 91 + 17 + 56 = 164, well above the limit of 60.
      const QColor other(row.badge == ConnectionBadge::connected ? (scheme == ColorScheme::dark ? 0xD4A95E : 0x8A5A12)
                                                                 : (scheme == ColorScheme::dark ? 0x7FC09A : 0x2F6B4A));
      EXPECT_GT(nearest(image, text, other), 60) << "and not in the other badge colour";
      // Flattened over the paper, because the image holds the blended result.
      const QColor tertiary = over(QuvColors::resolve(QuvColors::tertiary, scheme), paper);
      EXPECT_LE(nearest(image, separator, tertiary), 12) << "the bar is tertiary";
      EXPECT_GT(nearest(image, separator, colour), 60) << "the bar is not in the badge colour";
    }
  }
}

TEST(ConnectionBadgeView, HidesAgainWhenTheConnectedFlashEnds) {
  Rig rig;
  rig.lose(0);
  rig.restore(2.5);
  EXPECT_FALSE(rig.view.isHidden());
  // 1.1 s after the restore, by which time the flash must be over.
  rig.time.advanceTo(3.6);
  EXPECT_EQ(rig.status.badge(), ConnectionBadge::hidden);
  EXPECT_TRUE(rig.view.isHidden());
}

}  // namespace
}  // namespace quv::app
