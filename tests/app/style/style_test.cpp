/*
 * Checks the named colours, the button and mark drawing, the title widget and the application
 * palette against fixed numbers. Most tests build an Appearance, hand it to a QuvStyle or a title,
 * and switch it between light and dark with report(); whatever draws afterwards has to pick up the
 * new scheme from that shared object. Widget tests render offscreen onto white through overWhite
 * and probe single pixels, using expectNear where edges or opacity are blended. The last test
 * drives the same path from a portal on a private D-Bus and waits in the event loop for each
 * change. A QApplication has to exist before the widget tests run.
 */
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyleFactory>

#include <cstdlib>

#include "app/style/quv_button.h"
#include "app/style/quv_colors.h"
#include "app/style/quv_mark.h"
#include "app/style/quv_style.h"
#include "app/platform/portal_appearance.h"
#include "support/app/event_loop.h"
#include "support/app/fake_portal.h"

namespace quv::app {
namespace {

// One palette entry, with both values written as 0xRRGGBB and no alpha; the test adds the opaque
// alpha byte itself.
struct Expected {
  std::string_view name;
  unsigned light;
  unsigned dark;
};

// The palette's binding values.
constexpr Expected kPalette[] = {
    {"amber", 0x8A5A12, 0xD4A95E},   {"red", 0xA5342D, 0xE58A84},    {"blue", 0x2F4A66, 0x9DB6CE},
    {"green", 0x2F6B4A, 0x7FC09A},   {"ink", 0x14171A, 0xEEF1F4},    {"paper", 0xFAFBFC, 0x0F1215},
    {"surface", 0xF1F3F5, 0x1A1E23}, {"chip", 0xE8ECF0, 0x2A3037},   {"chipHover", 0xDFE4E9, 0x343B43},
    {"field", 0xFFFFFF, 0x0A0D10},   {"border", 0x8A939C, 0x78828C}, {"pill", 0xE3E9F0, 0x27313B},
    {"muted", 0x565E66, 0xA3ABB3},   {"rail", 0xECEFF2, 0x1F242A},
};

TEST(QuvColors, EveryNamedPairResolvesInBothAppearances) {
  const auto table = QuvColors::table();
  // The loop indexes both tables together, so a length mismatch has to end the test here. Entries
  // are matched by position as well as by name, which means kPalette must keep the order of
  // QuvColors::table().
  ASSERT_EQ(table.size(), std::size(kPalette));
  Appearance appearance(ColorScheme::light);
  for (std::size_t index = 0; index < table.size(); ++index) {
    SCOPED_TRACE(std::string(kPalette[index].name));
    EXPECT_EQ(table[index].name, kPalette[index].name);
    appearance.report(ColorScheme::light);
    // rgba() carries alpha in its top byte, so amber's 0x8A5A12 is expected as 0xFF8A5A12. A named
    // colour that turned translucent would fail here too.
    EXPECT_EQ(appearance.resolve(table[index].pair).rgba(), 0xFF000000u | kPalette[index].light);
    appearance.report(ColorScheme::dark);
    EXPECT_EQ(appearance.resolve(table[index].pair).rgba(), 0xFF000000u | kPalette[index].dark);
  }
}

TEST(QuvColors, OnlyTheDarkSchemeGivesTheDarkValue) {
  // A scheme value that is neither light nor dark has to fall back to the light half of the pair.
  const auto unknown = static_cast<ColorScheme>(7);
  EXPECT_EQ(QuvColors::resolve(QuvColors::field, unknown).rgb(), 0xFFFFFFFFu);
  EXPECT_EQ(QuvColors::resolve(QuvColors::field, ColorScheme::dark).rgb(), 0xFF0A0D10u);
  // Swapped channels would show here: 0x010203 has to split into red 1, green 2, blue 3.
  EXPECT_EQ(QuvColors::dynamic(0x010203, 0x040506).light, QColor(1, 2, 3));
}

TEST(QuvColors, SecondaryAndTertiaryAreInkWithAlphaAndAliasesShareTheirPair) {
  for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
    const QColor ink = QuvColors::resolve(QuvColors::ink, scheme);
    const QColor secondary = QuvColors::resolve(QuvColors::secondary, scheme);
    const QColor tertiary = QuvColors::resolve(QuvColors::tertiary, scheme);
    // rgb() reports full alpha whatever the colour holds, so this compares the three channels
    // alone and leaves the alpha to the next check.
    EXPECT_EQ(secondary.rgb(), ink.rgb());
    // The tolerance leaves room for alpha held in 8 bits: 0.5 becomes 128/255, about 0.502.
    EXPECT_NEAR(secondary.alphaF(), 0.5, 0.005);
    EXPECT_EQ(tertiary.rgb(), ink.rgb());
    EXPECT_NEAR(tertiary.alphaF(), 0.26, 0.005);
  }
  // Comparing addresses proves that an alias is the same object as its pair. An equal copy would
  // fail, since it could drift when one of the two is edited.
  EXPECT_EQ(&QuvColors::warning, &QuvColors::amber);
  EXPECT_EQ(&QuvColors::danger, &QuvColors::red);
  EXPECT_EQ(&QuvColors::accent, &QuvColors::blue);
  EXPECT_EQ(&QuvColors::success, &QuvColors::green);
  EXPECT_EQ(&QuvColors::panel, &QuvColors::surface);
  EXPECT_EQ(&QuvColors::userBubble, &QuvColors::ink);
  EXPECT_EQ(&QuvColors::userText, &QuvColors::paper);
}

// The widget drawn over white, without its window background, so opacity shows in the pixels.
QImage overWhite(QWidget& widget) {
  // The image takes the widget's current size, so a widget without a layout must be resized before
  // it gets here.
  QImage image(widget.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// `colour` at `opacity` over white.
QColor blended(QColor colour, double opacity) {
  // Moves each channel from white towards the colour. With ink's red 0x14 (20) at 0.4 this gives
  // 255 - 235 * 0.4 = 161.
  const auto mix = [&](int channel) { return int(std::lround(255 + (channel - 255) * opacity)); };
  return QColor(mix(colour.red()), mix(colour.green()), mix(colour.blue()));
}

// Compares channel by channel and ignores alpha; the default tolerance of 3 absorbs rounding in
// the blend.
void expectNear(QColor actual, QColor expected, int tolerance = 3) {
  EXPECT_LE(std::abs(actual.red() - expected.red()), tolerance) << actual.name().toStdString() << " vs "
                                                                 << expected.name().toStdString();
  EXPECT_LE(std::abs(actual.green() - expected.green()), tolerance);
  EXPECT_LE(std::abs(actual.blue() - expected.blue()), tolerance);
}

// Holds a button with its own style and appearance. Members are destroyed in reverse order, so the
// button goes before the style it draws with, and the style before the appearance; setStyle takes
// no ownership, so this declaration order matters.
struct ButtonFixture {
  explicit ButtonFixture(QuvButton::Kind kind, QuvButton::Size size = QuvButton::Size::regular,
                         ColorScheme scheme = ColorScheme::light)
      : appearance(scheme), style(appearance), button(QStringLiteral("시작하기"), kind, size) {
    button.setStyle(&style);
    // No layout sizes the button, so it takes its hint here; the pixel positions probed by the
    // tests depend on that.
    button.resize(button.sizeHint());
  }
  Appearance appearance;
  QuvStyle style;
  QuvButton button;
};

TEST(QuvButton, SizesFollowTheKindAndSize) {
  struct Row {
    QuvButton::Kind kind;
    QuvButton::Size size;
    int minHeight;
    int inset;
  };
  // Size makes a difference for the outline kind alone: a primary button has the same height and
  // inset in both sizes.
  const Row rows[] = {
      {QuvButton::Kind::primary, QuvButton::Size::regular, 48, 24},
      {QuvButton::Kind::primary, QuvButton::Size::large, 48, 24},
      {QuvButton::Kind::outline, QuvButton::Size::large, 48, 24},
      {QuvButton::Kind::outline, QuvButton::Size::regular, 28, 12},
  };
  for (const auto& row : rows) {
    ButtonFixture fixture(row.kind, row.size);
    const QSize hint = fixture.button.sizeHint();
    const int text = fixture.button.fontMetrics().horizontalAdvance(fixture.button.text());
    EXPECT_GE(hint.height(), row.minHeight);
    // The height may exceed the minimum a little to fit the font, but by less than 8: a 28 high
    // button may measure 28 to 35.
    EXPECT_LT(hint.height(), row.minHeight + 8);
    // The inset counts once per side, so a regular outline button is its text width plus 24.
    EXPECT_EQ(hint.width(), text + 2 * row.inset);
  }
}

TEST(QuvButton, PrimaryOpacityFollowsEnabledAndPressed) {
  struct Row {
    bool enabled;
    bool pressed;
    double opacity;
  };
  // Disabled wins over pressed: the last row expects 0.4, not 0.4 multiplied by 0.85.
  const Row rows[] = {{true, false, 1.0}, {true, true, 0.85}, {false, false, 0.4}, {false, true, 0.4}};
  for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(testing::Message() << "enabled " << row.enabled << " pressed " << row.pressed);
      ButtonFixture fixture(QuvButton::Kind::primary, QuvButton::Size::regular, scheme);
      fixture.button.setEnabled(row.enabled);
      fixture.button.setDown(row.pressed);
      const QImage image = overWhite(fixture.button);
      // At mid-height, x 12 falls halfway into the 24 pixel inset, so the probe meets plain fill
      // and no glyph.
      const int middle = image.height() / 2;
      // Inside the capsule, left of the label.
      expectNear(image.pixelColor(12, middle), blended(QuvColors::resolve(QuvColors::ink, scheme), row.opacity));
      // Outside the capsule in the corner.
      EXPECT_EQ(image.pixelColor(0, 0).rgb(), QColor(Qt::white).rgb());
    }
  }
}

TEST(QuvButton, OutlineShowsTheChipFillOnlyWhilePressedInsideItsBorder) {
  for (bool pressed : {false, true}) {
    ButtonFixture fixture(QuvButton::Kind::outline);
    fixture.button.setDown(pressed);
    const QImage image = overWhite(fixture.button);
    const int middle = image.height() / 2;
    // x 8 lies past the border but inside the 12 pixel inset, clear of the label.
    const QColor inside = image.pixelColor(8, middle);
    if (pressed) expectNear(inside, QColor(0xE8ECF0));
    else expectNear(inside, Qt::white);
    // Row 0 must be border and row 1 already fill, which pins the border at one pixel. The wider
    // tolerance of 6 allows for antialiasing along the edge.
    expectNear(image.pixelColor(image.width() / 2, 0), QColor(0x8A939C), 6);
    expectNear(image.pixelColor(image.width() / 2, 1), pressed ? QColor(0xE8ECF0) : QColor(Qt::white), 6);
  }
  // A disabled button that is down keeps its chip fill, faded to 0.4: red 0xE8 (232) becomes 246
  // over white. That is far enough from 255 for the tolerance of 3 to tell it from no fill.
  ButtonFixture disabled(QuvButton::Kind::outline);
  disabled.button.setEnabled(false);
  disabled.button.setDown(true);
  const QImage image = overWhite(disabled.button);
  expectNear(image.pixelColor(8, image.height() / 2), blended(QColor(0xE8ECF0), 0.4));
}

TEST(QuvButton, OnlyTheCapsuleTakesClicks) {
  ButtonFixture fixture(QuvButton::Kind::outline, QuvButton::Size::large);
  fixture.button.show();
  QSignalSpy clicks(&fixture.button, &QPushButton::clicked);
  // Both points are inside the widget's rectangle but in its top corners, beyond the rounded ends,
  // so the button has to refuse them.
  QTest::mouseClick(&fixture.button, Qt::LeftButton, {}, QPoint(1, 1));
  QTest::mouseClick(&fixture.button, Qt::LeftButton, {}, QPoint(fixture.button.width() - 2, 1));
  EXPECT_EQ(clicks.count(), 0);
  QTest::mouseClick(&fixture.button, Qt::LeftButton, {}, fixture.button.rect().center());
  // Four pixels from the left edge at mid-height is already inside the capsule, though well
  // outside the label. The spy counts from its creation, so 2 means these two clicks and neither
  // of the corner ones.
  QTest::mouseClick(&fixture.button, Qt::LeftButton, {}, QPoint(4, fixture.button.height() / 2));
  EXPECT_EQ(clicks.count(), 2);
}

TEST(QuvButton, RepaintsInTheNewAppearanceWithoutBeingRebuilt) {
  ButtonFixture fixture(QuvButton::Kind::primary);
  const QuvButton* before = &fixture.button;
  // The scheme changes after the button was built and sized. The render below has to read the
  // colour at paint time; one cached at construction would still be the light ink.
  fixture.appearance.report(ColorScheme::dark);
  EXPECT_EQ(before, &fixture.button);
  expectNear(overWhite(fixture.button).pixelColor(12, fixture.button.height() / 2), QColor(0xEEF1F4));
}

TEST(QuvButton, TheInstalledAppStyleDrawsEveryQuvButton) {
  Appearance appearance(ColorScheme::dark);
  QuvStyle::install(appearance);
  // This button gets no style of its own, so its size and colours have to come from the
  // application style installed above.
  QuvButton button(QStringLiteral("x"), QuvButton::Kind::primary);
  button.resize(button.sizeHint());
  EXPECT_GE(button.height(), 48);
  expectNear(overWhite(button).pixelColor(12, button.height() / 2), QColor(0xEEF1F4));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));  // the app style goes before `appearance`
}

// The threshold on red keeps the mark's tinted dot, whose red is 221, from passing as white.
bool isWhite(QColor colour) { return colour.alpha() == 255 && colour.red() > 245 && colour.blue() > 245; }
// Blue must lead both other channels by more than 60, which rules out white and the tinted dot,
// where it leads by 34 at most. Full alpha is required, so a half-covered edge pixel does not
// count as tile.
bool isTile(QColor colour) {
  return colour.alpha() == 255 && colour.blue() > colour.red() + 60 && colour.blue() > colour.green() + 60;
}

TEST(QuvStyle, AToolbarsOverflowButtonShowsTheAppsChevrons) {
  Appearance appearance(ColorScheme::light);
  QuvStyle style(appearance);
  const QImage right = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16, 16).toImage();
  const QImage down = style.standardIcon(QStyle::SP_ToolBarVerticalExtensionButton).pixmap(16, 16).toImage();
  for (const QImage* image : {&right, &down}) {
    ASSERT_FALSE(image->isNull());
    bool drawn = false;
    // A pixmap can be non-null and still fully transparent, so at least one pixel must have some
    // alpha.
    for (int y = 0; y < image->height(); ++y) {
      for (int x = 0; x < image->width(); ++x) drawn = drawn || qAlpha(image->pixel(x, y)) > 0;
    }
    EXPECT_TRUE(drawn);
  }
  // The two directions need different pictures; one icon returned for both would pass every check
  // above.
  EXPECT_NE(right, down);
}

TEST(QuvMark, At880EveryDesignCoordinateMovesUpAndLeftBy72) {
  const QImage image = quvMarkImage(880);
  // The tile spans 28 to 852.
  EXPECT_EQ(image.pixelColor(26, 440).alpha(), 0);
  // The probes sit 2 pixels to either side of each tile edge: 26 is clear and 30 is tile, 850 is
  // tile and 854 is clear.
  EXPECT_TRUE(isTile(image.pixelColor(30, 440)));
  EXPECT_TRUE(isTile(image.pixelColor(850, 440)));
  EXPECT_EQ(image.pixelColor(854, 440).alpha(), 0);
  EXPECT_EQ(image.pixelColor(440, 26).alpha(), 0);
  EXPECT_TRUE(isTile(image.pixelColor(440, 30)));
  // The window outline's frame is 154...726 by 190...690, stroked 56 wide about it.
  struct Probe {
    int x, y;
    bool white;
  };
  // Half the stroke, 28, lies on each side of the frame line. The left edge at 154 therefore
  // covers 126 to 182, and the probes stand 2 pixels inside and outside both limits. A false entry
  // expects opaque tile, not merely something other than white.
  const Probe probes[] = {
      {124, 440, false}, {128, 440, true}, {180, 440, true}, {184, 440, false},  // left edge
      {696, 440, false}, {700, 440, true}, {752, 440, true}, {756, 440, false},  // right edge
      {500, 160, false}, {500, 164, true}, {500, 216, true}, {500, 220, false},  // top edge
      {500, 660, false}, {500, 664, true}, {500, 716, true}, {500, 720, false},  // bottom edge
  };
  for (const auto& probe : probes) {
    SCOPED_TRACE(testing::Message() << probe.x << "," << probe.y);
    const QColor colour = image.pixelColor(probe.x, probe.y);
    EXPECT_TRUE(probe.white ? isWhite(colour) : isTile(colour)) << colour.name().toStdString();
  }
  // The middle dot is tinted, the outer ones white; the dots' centres sit at design y 327.
  EXPECT_TRUE(isWhite(image.pixelColor(300 - 72, 327 - 72)));
  EXPECT_EQ(image.pixelColor(370 - 72, 327 - 72).rgb(), QColor(221, 226, 255).rgb());
  EXPECT_TRUE(isWhite(image.pixelColor(440 - 72, 327 - 72)));
  // The text lines, with round caps beyond their ends.
  EXPECT_TRUE(isWhite(image.pixelColor(560 - 72 + 15, 520 - 72)));
  // The line ends at 560 - 72 = 488. It is still white at 503 and tile again at 518, so the cap
  // reaches between 15 and 30 pixels past the end.
  EXPECT_TRUE(isTile(image.pixelColor(560 - 72 + 30, 520 - 72)));
  EXPECT_TRUE(isWhite(image.pixelColor(400, 630 - 72)));
  EXPECT_TRUE(isTile(image.pixelColor(470 - 72 + 30, 630 - 72)));
}

TEST(QuvMark, At44TheRuleIsTwoPixelsAndTheTile41Point2) {
  const QImage image = quvMarkImage(44);
  // The rule lies on rows 15 and 16 (y 16, 2 px wide); the column at x 22 misses the dots.
  EXPECT_TRUE(isWhite(image.pixelColor(22, 15)));
  // Both rows must be fully white with tile directly above and below, so a rule shifted by half a
  // pixel, which would smear over three rows, fails.
  EXPECT_TRUE(isWhite(image.pixelColor(22, 16)));
  EXPECT_TRUE(isTile(image.pixelColor(22, 14)));
  EXPECT_TRUE(isTile(image.pixelColor(22, 17)));
  // Coverage across the middle row adds up to the tile's width.
  double covered = 0;
  // Partly covered edge pixels add their fraction. At a twentieth of the 880 size the tile runs
  // from 1.4 to 42.6, so 40 full pixels and two of about 0.6 make 41.2.
  for (int x = 0; x < image.width(); ++x) covered += image.pixelColor(x, 30).alphaF();
  EXPECT_NEAR(covered, 41.2, 0.3);
}

TEST(QuvMark, LooksTheSameInBothAppearancesAndIsNamed) {
  Appearance appearance(ColorScheme::light);
  QuvStyle style(appearance);
  QuvMark mark(72);
  mark.setStyle(&style);
  EXPECT_EQ(mark.accessibleName(), QStringLiteral("quv"));
  EXPECT_EQ(mark.size(), QSize(72, 72));
  const QImage light = overWhite(mark);
  appearance.report(ColorScheme::dark);
  // The images must match exactly, with no tolerance, so nothing in the mark may depend on the
  // scheme.
  EXPECT_EQ(overWhite(mark), light);
  EXPECT_FALSE(quvWindowIcon().availableSizes().isEmpty());
}

TEST(QuvTitle, WithoutASubtitleHoldsOnlyTheMark) {
  Appearance appearance;
  QuvTitle title(appearance, 72);
  EXPECT_EQ(title.subtitle(), nullptr);
  // findChildren searches the whole tree, so even an empty subtitle label or a wrapper widget
  // would raise the count.
  EXPECT_EQ(title.findChildren<QWidget*>().size(), 1);
  EXPECT_EQ(title.findChildren<QWidget*>().front(), title.mark());
}

TEST(QuvTitle, ALongSubtitleWrapsCentredInTheSecondaryColour) {
  Appearance appearance;
  QuvTitle title(appearance, 72,
                 QStringLiteral("에이전트와 함께 코드를 쓰는 작업대. A workbench where agents write code with you."));
  QLabel* subtitle = title.subtitle();
  ASSERT_NE(subtitle, nullptr);
  // Plain text keeps a subtitle containing markup characters from being read as rich text, which
  // QLabel would otherwise detect by itself.
  EXPECT_EQ(subtitle->textFormat(), Qt::PlainText);
  EXPECT_TRUE(subtitle->wordWrap());
  EXPECT_TRUE(subtitle->alignment() & Qt::AlignHCenter);
  // Needing more than two line heights at a width of 160 shows that the text really wraps there.
  EXPECT_GT(subtitle->heightForWidth(160), 2 * subtitle->fontMetrics().height());
  EXPECT_EQ(subtitle->palette().color(QPalette::WindowText), appearance.resolve(QuvColors::secondary));
  appearance.report(ColorScheme::dark);
  // The label must follow the change at once: no events are processed between report() and this
  // check. The expected value comes straight from the pair's dark half, without going through
  // resolve().
  EXPECT_EQ(subtitle->palette().color(QPalette::WindowText), QuvColors::secondary.dark);
  EXPECT_EQ(title.subtitle(), subtitle);
}

// A desktop that prefers dark, told through the portal's signal: the toolkit's own palette turns dark with the
// named colours, so a plain label or field draws light text on a dark ground, and back again.
TEST(QuvStyle, ThePaletteFollowsThePortalsColourScheme) {
  QUV_SKIP_DBUS_UNDER_TSAN();
  test::PrivateBus bus;
  if (!bus.problem().empty()) GTEST_SKIP() << bus.problem();
  // The portal starts at 2, which stands for light; 1, sent further down, stands for dark.
  test::FakePortal portal(bus, 2);
  ASSERT_TRUE(portal.ready());
  static Appearance appearance;  // the application's style outlives the test
  PortalAppearance source(appearance, bus.connect(QStringLiteral("style")), [] { return ColorScheme::light; });
  QuvStyle::install(appearance);
  QLabel label(QStringLiteral("answer"));
  label.show();

  // Both lambdas read the label's palette anew on each call, so they show the colours after each
  // switch.
  const auto ground = [&] { return label.palette().color(QPalette::Window); };
  const auto text = [&] { return label.palette().color(QPalette::WindowText); };
  ASSERT_TRUE(test::pumpUntil([&] { return appearance.scheme() == ColorScheme::light; }));
  EXPECT_EQ(ground(), QColor(0xFAFBFC));
  EXPECT_EQ(text(), QColor(0x14171A));

  portal.setColorScheme(1);
  // The change arrives through the event loop, so the test has to pump before it looks. The
  // colours are read without further pumping, so the palette must have followed by the time the
  // scheme reads dark.
  ASSERT_TRUE(test::pumpUntil([&] { return appearance.dark(); }));
  EXPECT_EQ(ground(), QColor(0x0F1215));
  EXPECT_EQ(text(), QColor(0xEEF1F4));
  // Base is the ground of text fields and takes the `field` colour, not the `paper` one used for
  // windows.
  EXPECT_EQ(QApplication::palette().color(QPalette::Base), QColor(0x0A0D10));
  EXPECT_LT(ground().lightness(), 64);
  EXPECT_GT(text().lightness(), 192);

  // Going back to light shows that the dark palette does not stick after the first switch.
  portal.setColorScheme(2);
  ASSERT_TRUE(test::pumpUntil([&] { return !appearance.dark(); }));
  EXPECT_EQ(ground(), QColor(0xFAFBFC));
}

}  // namespace
}  // namespace quv::app
