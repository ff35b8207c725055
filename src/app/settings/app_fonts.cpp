#include "app/settings/app_fonts.h"

#include <QtCore/QCollator>
#include <QtGui/QFontDatabase>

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
  if (!family.isEmpty() && QFontDatabase::families().contains(family)) {
    font = QFont(family);
  } else {
    font = QFontDatabase::systemFont(area == Area::terminal ? QFontDatabase::FixedFont
                                                            : QFontDatabase::GeneralFont);
  }
  font.setWeight(QFont::Normal);
  font.setPixelSize(size);
  return font;
}

}  // namespace quv::app
