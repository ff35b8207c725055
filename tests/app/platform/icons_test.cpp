/*
 * Draws bundled symbols and judges the pictures by their pixels, so an empty picture, a wrong
 * colour or a mistaken cache hit shows without stored reference images. A name list from the test
 * data drives the broad check, in which inkOf reduces each picture to its covered pixels,
 * off-colour pixels and strongest alpha. The other tests take a few names through refusal,
 * scaling, the disabled look, translucent colours and redrawing after the pixmap cache is emptied.
 */
#include "app/platform/icons.h"

#include <gtest/gtest.h>

#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPixmapCache>

#include <fstream>
#include <string>
#include <vector>

namespace quv::app {
namespace {

// A file that cannot be opened gives an empty list, not an error, so the caller must refuse an
// empty list or its loop would pass without checking anything.
std::vector<std::string> symbolNames() {
  std::ifstream in(QUV_TESTDATA_DIR "/symbols/names.txt");
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') names.push_back(line);
  }
  return names;
}

struct Ink {
  int pixels = 0;       // pixels with any coverage
  int offColour = 0;    // of them, pixels whose colour is not the one asked
  int strongest = 0;    // the highest alpha
};

// Each channel may stray by 8 from the colour asked: for a red of 0x2F, which is 47, values from
// 39 to 55 pass. A null pixmap has no rows to scan and gives all zeros.
Ink inkOf(const QPixmap& pixmap, const QColor& colour) {
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  Ink ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.alpha() == 0) continue;
      ++ink.pixels;
      ink.strongest = std::max(ink.strongest, pixel.alpha());
      // Antialiased edges round the colour a little when their alpha is low.
      if (pixel.alpha() > 128 && (std::abs(pixel.red() - colour.red()) > 8 ||
                                  std::abs(pixel.green() - colour.green()) > 8 ||
                                  std::abs(pixel.blue() - colour.blue()) > 8)) {
        ++ink.offColour;
      }
    }
  }
  return ink;
}

TEST(BundledIcons, EverySymbolTheViewsNameIsDrawnInTheColourAsked) {
  const auto names = symbolNames();
  ASSERT_FALSE(names.empty());
  BundledIcons icons;
  const QColor colour(0x2F, 0x6B, 0x4A);
  std::vector<std::string> missing;
  std::vector<std::string> blank;
  std::vector<std::string> untinted;
  for (const auto& name : names) {
    if (!icons.has(name)) {
      missing.push_back(name);
      // A missing name is not drawn, which keeps it out of the blank list as well.
      continue;
    }
    const Ink ink = inkOf(icons.pixmap(name, QSize(32, 32), colour), colour);
    if (ink.pixels < 16) blank.push_back(name);
    if (ink.offColour > 0) untinted.push_back(name);
  }
  EXPECT_EQ(missing, std::vector<std::string>{}) << "symbols without an icon in icons/symbols.tsv";
  EXPECT_EQ(blank, std::vector<std::string>{}) << "icons that draw nothing";
  EXPECT_EQ(untinted, std::vector<std::string>{}) << "icons drawn in another colour";
}

TEST(BundledIcons, AnUnknownNameGivesNothingRatherThanAStandIn) {
  BundledIcons icons;
  // A path must be refused even when it ends in the name of a real symbol such as gearshape.
  for (const char* name : {"no.such.symbol", "", "../platform/icons/gearshape", "LICENSE"}) {
    EXPECT_FALSE(icons.has(name)) << name;
    EXPECT_TRUE(icons.icon(name, Qt::black).isNull()) << name;
    EXPECT_TRUE(icons.pixmap(name, QSize(16, 16), Qt::black).isNull()) << name;
  }
}

TEST(BundledIcons, DrawsAtTheScaleAskedAndDimsWhenDisabled) {
  BundledIcons icons;
  const QColor colour(0x2F, 0x4A, 0x66);
  const QPixmap sharp = icons.pixmap("gearshape", QSize(16, 16), colour, 2.0);
  // 16 units at scale 2 make 32 device pixels, while the size used for layout stays 16.
  EXPECT_EQ(sharp.size(), QSize(32, 32));
  EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(16, 16));

  const QIcon icon = icons.icon("stop.fill", colour);
  const Ink normal = inkOf(icon.pixmap(QSize(24, 24)), colour);
  const Ink disabled = inkOf(icon.pixmap(QSize(24, 24), QIcon::Disabled), colour);
  EXPECT_EQ(normal.strongest, 255);
  // Half of 255 is 127.5, hence 128 with a little room for rounding; below, a quarter is 63.75,
  // hence 64.
  EXPECT_NEAR(disabled.strongest, 128, 2);

  // A colour's own alpha carries into the picture.
  QColor faint = colour;
  faint.setAlphaF(0.25);
  EXPECT_NEAR(inkOf(icons.pixmap("stop.fill", QSize(24, 24), faint), faint).strongest, 64, 2);
}

// Pictures of one symbol that differ in colour, size, mode or scale are each drawn for themselves, not taken
// from the cache for another: asked again in the other order with the cache emptied, each is the same.
TEST(BundledIcons, EachPictureAskedForIsItsOwn) {
  BundledIcons icons;
  struct Ask {
    QColor colour;
    QSize size;
    QIcon::Mode mode;
    double scale;
  };
  QColor faint(0x2F, 0x4A, 0x66);
  faint.setAlphaF(0.5);
  // Every entry after the first differs from it in one trait only, so a trait left out of a cache
  // key would make two entries share a picture.
  const std::vector<Ask> asks = {
      {QColor(0x2F, 0x4A, 0x66), QSize(16, 16), QIcon::Normal, 1.0}, {faint, QSize(16, 16), QIcon::Normal, 1.0},
      {QColor(0x66, 0x4A, 0x2F), QSize(16, 16), QIcon::Normal, 1.0}, {QColor(0x2F, 0x4A, 0x66), QSize(16, 24), QIcon::Normal, 1.0},
      {QColor(0x2F, 0x4A, 0x66), QSize(24, 16), QIcon::Normal, 1.0}, {QColor(0x2F, 0x4A, 0x66), QSize(16, 16), QIcon::Disabled, 1.0},
      {QColor(0x2F, 0x4A, 0x66), QSize(16, 16), QIcon::Normal, 2.0}, {QColor(0x2F, 0x4A, 0x66), QSize(16, 16), QIcon::Normal, 1.5},
  };
  const auto draw = [&](const Ask& ask) {
    const QIcon icon = icons.icon("gearshape", ask.colour);
    return icon.pixmap(ask.size, ask.scale, ask.mode).toImage();
  };
  std::vector<QImage> first;
  for (const Ask& ask : asks) first.push_back(draw(ask));
  QPixmapCache::clear();
  // Reversing the order exposes a shared key: if entries 0 and 2 shared one, the first pass would
  // give both the colour of 0, but this pass draws 2 first and no longer matches first[2].
  for (std::size_t i = asks.size(); i-- > 0;) EXPECT_EQ(draw(asks[i]), first[i]) << i;
}

}  // namespace
}  // namespace quv::app
