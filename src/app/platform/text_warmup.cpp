#include "app/platform/text_warmup.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>

#include "app/platform/fonts.h"

namespace quv::app {

TextWarmup::TextWarmup()
    : thread_([] {
        // The listing of the faces, with no font loaded yet.
        (void)QFontDatabase::families();
        // A Latin letter and a Hangul syllable: shaping them asks for the face and then for its fallbacks. The
        // fallback lists are kept by family and style, not by size or weight, so one size of each font will do:
        // the widgets' own font and the views' text styles.
        const QString sample = QStringLiteral("A\uD55C");
        const Fonts fonts;
        for (const QFont& font : {QGuiApplication::font(), fonts.font(TextStyle::body)}) {
          (void)QFontMetrics(font).horizontalAdvance(sample);
        }
      }) {}

TextWarmup::~TextWarmup() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace quv::app
