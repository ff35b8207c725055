#include "app/platform/fonts.h"
#include "app/platform/text_warmup.h"

#include <gtest/gtest.h>

#include <QtGui/QFontMetricsF>

#include <QtGui/QFontInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QGlyphRun>
#include <QtGui/QRawFont>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <string>
#include <vector>

namespace quv::app {
namespace {

TEST(Fonts, EachTextStyleIsItsPointsInDeviceIndependentPixels) {
  struct Case {
    std::string_view name;
    int pixels;
    QFont::Weight weight;
  };
  const std::vector<Case> cases{
      {"largeTitle", 26, QFont::Normal}, {"title", 22, QFont::Normal},   {"title2", 17, QFont::Normal},
      {"title3", 15, QFont::Normal},     {"headline", 13, QFont::Bold},  {"body", 13, QFont::Normal},
      {"callout", 12, QFont::Normal},    {"subheadline", 11, QFont::Normal}, {"footnote", 10, QFont::Normal},
      {"caption", 10, QFont::Normal},    {"caption2", 10, QFont::Medium},
  };
  Fonts fonts;
  for (const auto& c : cases) {
    const auto style = textStyleNamed(c.name);
    ASSERT_TRUE(style) << c.name;
    const QFont font = fonts.font(*style);
    EXPECT_EQ(font.pixelSize(), c.pixels) << c.name;
    EXPECT_EQ(font.pointSize(), -1) << c.name << ": a point size would scale with the screen's dots per inch";
    EXPECT_EQ(font.weight(), c.weight) << c.name;
    EXPECT_EQ(fonts.fixed(*style).pixelSize(), c.pixels) << c.name;
  }
  EXPECT_FALSE(textStyleNamed("title4"));
  EXPECT_EQ(fonts.font(TextStyle::title3, QFont::DemiBold).weight(), QFont::DemiBold);
}

// The faces a line of text is actually drawn with, one per run of glyphs.
std::vector<QString> facesDrawing(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  std::vector<QString> faces;
  for (const QGlyphRun& run : layout.glyphRuns()) faces.push_back(run.rawFont().familyName());
  return faces;
}

TEST(Fonts, HangulIsDrawnInTheKoreanFaceBesideTheBaseFamily) {
  Fonts fonts;
  ASSERT_TRUE(QRawFont::fromFont(QFont(Fonts::koreanFamily())).supportsCharacter(U'한'))
      << "Noto Sans CJK KR is missing (scripts/setup installs fonts-noto-cjk)";
  // The fixed face may be the CJK monospace face itself, whose Hangul takes two columns.
  const QString fixedKorean =
      Fonts::systemFixedFace() == Fonts::koreanFixedFamily() ? Fonts::koreanFixedFamily() : Fonts::koreanFamily();
  for (const auto& [font, korean] : {std::pair{fonts.font(TextStyle::body), Fonts::koreanFamily()},
                                     std::pair{fonts.fixed(TextStyle::callout), fixedKorean}}) {
    const auto faces = facesDrawing(QStringLiteral("세션닫기"), font);
    ASSERT_FALSE(faces.empty());
    for (const auto& face : faces) EXPECT_EQ(face, korean) << font.family().toStdString();
  }
  // Latin text stays in the base family.
  const auto latin = facesDrawing(QStringLiteral("Settings"), fonts.font(TextStyle::body));
  ASSERT_EQ(latin.size(), 1u);
  EXPECT_NE(latin.front(), Fonts::koreanFamily());
}

// The launch fills the font database and the fallback lists on a thread of its own while the main thread
// builds its first views: the text drawn meanwhile, and after, takes the same faces as without it (Latin in the
// base family, Hangul in the Korean face).
TEST(Fonts, TextDrawnWhileTheWarmupRunsTakesTheSameFaces) {
  const QString mixed = QStringLiteral("Settings 세션");
  const auto facesOf = [&](const QFont& font) {
    std::vector<QString> faces = facesDrawing(mixed, font);
    std::sort(faces.begin(), faces.end());
    return faces;
  };
  const auto fontsOf = [](const Fonts& fonts) {
    return std::vector<QFont>{QGuiApplication::font(), fonts.font(TextStyle::body), fonts.font(TextStyle::headline)};
  };
  std::vector<std::vector<QString>> during;
  {
    const TextWarmup warmup;
    for (const QFont& font : fontsOf(Fonts())) during.push_back(facesOf(font));
  }
  const std::vector<QFont> after = fontsOf(Fonts());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(during[i], facesOf(after[i])) << i;
  for (std::size_t i = 1; i < after.size(); ++i) {
    ASSERT_EQ(during[i].size(), 2u) << i;
    EXPECT_EQ(std::count(during[i].begin(), during[i].end(), Fonts::koreanFamily()), 1) << i;
  }
}

TEST(Fonts, TheFixedFaceIsFixedPitch) {
  Fonts fonts;
  // Every letter of the fixed face takes one column (a CJK monospace face declares "dual" spacing, which the
  // toolkit does not call fixed pitch); the body face is proportional.
  const QFontMetricsF fixed(fonts.fixed(TextStyle::body));
  EXPECT_EQ(fixed.horizontalAdvance(QLatin1Char('i')), fixed.horizontalAdvance(QLatin1Char('M')));
  EXPECT_EQ(fixed.horizontalAdvance(QLatin1Char('.')), fixed.horizontalAdvance(QLatin1Char('W')));
  const QFontMetricsF body(fonts.font(TextStyle::body));
  EXPECT_NE(body.horizontalAdvance(QLatin1Char('i')), body.horizontalAdvance(QLatin1Char('M')));
}

}  // namespace
}  // namespace quv::app
