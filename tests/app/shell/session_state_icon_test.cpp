#include "app/shell/session_state_icon.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtTest/QTest>

#include <cstdlib>
#include <memory>

#include "app/shell/spinner_clock.h"
#include "app/style/quv_colors.h"

namespace quv::app {
namespace {

using open_sessions::rowState;

bool near(QColor actual, QColor expected, int tolerance = 4) {
  return std::abs(actual.red() - expected.red()) <= tolerance &&
         std::abs(actual.green() - expected.green()) <= tolerance &&
         std::abs(actual.blue() - expected.blue()) <= tolerance;
}

struct Fixture {
  explicit Fixture(RowState state) : appearance(ColorScheme::light), icon(state, appearance, icons) {
    QFont font = icon.font();
    font.setPixelSize(26);  // large enough to probe the bubble and the badge apart
    icon.setFont(font);
    icon.resize(40, 40);
  }
  // The icon over a background that is none of the glyph's colours.
  QImage grab() {
    QImage image(icon.size(), QImage::Format_ARGB32);
    image.fill(QColor(0x808080));
    icon.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  }
  QColor at(const QImage& image, QPointF point) { return image.pixelColor(point.toPoint()); }

  BundledIcons icons;
  Appearance appearance;
  SessionStateIcon icon;
};

struct Probe {
  QColor bubble;  // the middle of the bubble
  QColor badge;   // the middle of the dot or spinner frame
};

Probe probe(Fixture& fixture) {
  const QImage image = fixture.grab();
  const QRectF bubble = fixture.icon.bubbleRect();
  const QPointF badge = fixture.icon.state() == RowState::running ? sessionSpinnerRect(bubble).center()
                                                                  : sessionDotRect(bubble).center();
  return {fixture.at(image, bubble.center() - QPointF(0, bubble.height() / 8)),
          fixture.at(image, badge - QPointF(0.5, 0.5))};
}

TEST(SessionStateIcon, TheListsFlagsGiveOneGlyphEach) {
  struct Row {
    bool open, running, waiting;
    RowState state;
  };
  // A closed session stays closed even with a run or a wait still held for it; waiting wins over running.
  const Row rows[] = {
      {false, true, true, RowState::closed},
      {true, false, false, RowState::open},
      {true, true, false, RowState::running},
      {true, true, true, RowState::waiting},
  };
  for (const auto& row : rows) EXPECT_EQ(rowState(row.open, row.running, row.waiting), row.state);
}

TEST(SessionStateIcon, ColoursOfEveryStateInBothAppearances) {
  const QColor grey(0x808080);
  for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
    SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
    const QColor blue = QuvColors::resolve(QuvColors::blue, scheme);
    struct Row {
      RowState state;
      QColor bubble;
      std::optional<QColor> dot;
    };
    const Row rows[] = {
        {RowState::closed, grey, std::nullopt},
        {RowState::open, blue, QuvColors::resolve(QuvColors::green, scheme)},
        {RowState::waiting, blue, QuvColors::resolve(QuvColors::amber, scheme)},
    };
    for (const auto& row : rows) {
      Fixture fixture(row.state);
      fixture.appearance.report(scheme);
      const Probe seen = probe(fixture);
      EXPECT_TRUE(near(seen.bubble, row.bubble)) << int(row.state) << " " << seen.bubble.name().toStdString();
      if (row.dot) {
        EXPECT_TRUE(near(seen.badge, *row.dot)) << seen.badge.name().toStdString();
        // The ring: the dot's top edge is paper.
        const QImage image = fixture.grab();
        const QRectF dot = sessionDotRect(fixture.icon.bubbleRect());
        const QColor ring = image.pixelColor(QPointF(dot.center().x(), dot.top()).toPoint());
        EXPECT_TRUE(near(ring, QuvColors::resolve(QuvColors::paper, scheme), 40)) << ring.name().toStdString();
      } else {
        // No badge: where a dot would be is still the bubble's outline area or the background, never a colour.
        EXPECT_LT(std::abs(seen.badge.red() - seen.badge.blue()), 8);
      }
    }
  }
}

TEST(SessionStateIcon, FollowsTheAppearanceWithoutBeingRebuilt) {
  Fixture fixture(RowState::open);
  fixture.icon.show();
  const SessionStateIcon* before = &fixture.icon;
  EXPECT_TRUE(near(probe(fixture).badge, QColor(0x2F6B4A)));
  fixture.appearance.report(ColorScheme::dark);
  EXPECT_EQ(&fixture.icon, before);
  const Probe seen = probe(fixture);
  EXPECT_TRUE(near(seen.badge, QColor(0x7FC09A)));
  EXPECT_TRUE(near(seen.bubble, QColor(0x9DB6CE)));
}

TEST(SessionStateIcon, TheSharedSpinnerRunsOnlyWhileASpinnerIsVisible) {
  SpinnerClock& clock = SpinnerClock::shared();
  ASSERT_FALSE(clock.running());
  Fixture running(RowState::running);
  EXPECT_FALSE(clock.running()) << "not on screen yet";
  running.icon.show();
  EXPECT_TRUE(clock.running());
  {
    // A second spinner shares the timer; its going keeps the first turning.
    auto other = std::make_unique<Fixture>(RowState::running);
    other->icon.show();
    EXPECT_TRUE(clock.running());
  }
  EXPECT_TRUE(clock.running());
  // The run ends: the spinner gives way to the green dot and the timer stops.
  running.icon.setState(RowState::open);
  EXPECT_FALSE(clock.running());
  EXPECT_TRUE(near(probe(running).badge, QColor(0x2F6B4A)));
  running.icon.setState(RowState::running);
  EXPECT_TRUE(clock.running());
  running.icon.hide();
  EXPECT_FALSE(clock.running());
  // Waiting shows the amber dot and no spinner.
  running.icon.show();
  running.icon.setState(RowState::waiting);
  EXPECT_FALSE(clock.running());
  EXPECT_TRUE(near(probe(running).badge, QColor(0x8A5A12)));
}

TEST(SessionStateIcon, TheSpinnerTurns) {
  Fixture fixture(RowState::running);
  fixture.icon.show();
  const QImage first = fixture.grab();
  const int step = SpinnerClock::shared().step();
  ASSERT_TRUE(QTest::qWaitFor([&] { return SpinnerClock::shared().step() != step; }, 5000));
  EXPECT_NE(fixture.grab(), first);
}

}  // namespace
}  // namespace quv::app
