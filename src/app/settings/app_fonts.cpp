#include "app/settings/app_fonts.h"

#include <QtCore/QCollator>
#include <QtGui/QFontDatabase>

#include "app/platform/fonts.h"

#include <algorithm>

namespace quv::app {

namespace {

bool offered(const QString& family) {
  static const QStringList generic{QStringLiteral("Sans Serif"), QStringLiteral("Serif"),
                                   QStringLiteral("Monospace")};
  return !family.startsWith(u'.') && !generic.contains(family, Qt::CaseInsensitive);
}

}  // namespace

QStringList AppFonts::families(Area area) {
  QStringList out;
  for (const QString& family : QFontDatabase::families()) {
    if (!offered(family)) continue;
    if (area == Area::terminal && !QFontDatabase::isFixedPitch(family)) continue;
    if (!out.contains(family)) out.push_back(family);
  }
  if (area == Area::terminal) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::ranges::stable_sort(out, [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  }
  return out;
}

QFont AppFonts::resolve(Area area, const QString& family, int size) {
  QFont font;
  if (area == Area::terminal) {
    // The face and fallbacks the terminal and the code blocks draw with.
    font.setFamilies(Fonts::fixedFamilies(QFontDatabase::families().contains(family) ? family : QString()));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
  } else {
    QString face = family;
    if (family.isEmpty() || !QFontDatabase::families().contains(family)) {
      font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
      // The system font may be a generic name, which a family list would skip.
      face = Fonts::resolved(font.family(), QFont::SansSerif);
    }
    // Hangul the face lacks comes from the app's Korean face, as everywhere else in the app.
    font.setFamilies({face, Fonts::koreanFamily()});
  }
  font.setWeight(QFont::Normal);
  font.setPixelSize(size);
  return font;
}

}  // namespace quv::app
