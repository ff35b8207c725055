#include "app/platform/fonts.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtGui/QGuiApplication>

#include <array>

namespace quv::app {
namespace {

// The desktop sizes of the named styles, in points (one point is one device-independent pixel).
constexpr std::array<TextStyleRow, 11> kStyles{{
    {TextStyle::largeTitle, "largeTitle", 26, QFont::Normal},
    {TextStyle::title, "title", 22, QFont::Normal},
    {TextStyle::title2, "title2", 17, QFont::Normal},
    {TextStyle::title3, "title3", 15, QFont::Normal},
    {TextStyle::headline, "headline", 13, QFont::Bold},
    {TextStyle::body, "body", 13, QFont::Normal},
    {TextStyle::callout, "callout", 12, QFont::Normal},
    {TextStyle::subheadline, "subheadline", 11, QFont::Normal},
    {TextStyle::footnote, "footnote", 10, QFont::Normal},
    {TextStyle::caption, "caption", 10, QFont::Normal},
    {TextStyle::caption2, "caption2", 10, QFont::Medium},
}};

}  // namespace

const TextStyleRow& textStyleRow(TextStyle style) { return kStyles.at(static_cast<std::size_t>(style)); }

std::optional<TextStyle> textStyleNamed(std::string_view name) {
  for (const auto& row : kStyles) {
    if (row.name == name) return row.style;
  }
  return std::nullopt;
}

const QString& Fonts::koreanFamily() {
  static const QString family = QStringLiteral("Noto Sans CJK KR");
  return family;
}

const QString& Fonts::koreanFixedFamily() {
  static const QString family = QStringLiteral("Noto Sans Mono CJK KR");
  return family;
}

Fonts::Fonts(QString family, QString fixedFamily) : family_(std::move(family)), fixedFamily_(std::move(fixedFamily)) {}

const QString& Fonts::face() const {
  if (!face_) face_ = resolved(family_);
  return *face_;
}

const QString& Fonts::fixedFace() const {
  if (!fixedFace_) fixedFace_ = fixedFamily_.isEmpty() ? systemFixedFace() : resolved(fixedFamily_, QFont::Monospace);
  return *fixedFace_;
}

QString Fonts::systemFixedFace() {
  static const QString face = [] {
    // The CJK monospace face declares "dual" spacing, which the toolkit does not count as fixed pitch, yet
    // its Latin letters are one column and its Hangul two: code with Korean comments lines up in it.
    if (QFontDatabase::hasFamily(koreanFixedFamily()) && resolved(koreanFixedFamily(), QFont::Monospace) == koreanFixedFamily()) {
      return koreanFixedFamily();
    }
    // Fontconfig's "monospace" (and so the system's fixed font) can be a family that declares no spacing,
    // such as Noto Sans Mono, which the toolkit then draws as proportional: the face is the first candidate
    // that really resolves to a fixed-pitch font.
    const QString system = resolved(QFontDatabase::systemFont(QFontDatabase::FixedFont).family(), QFont::Monospace);
    QStringList candidates{system};
    for (const char* known : {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "Nimbus Mono PS", "Courier New",
                              "FreeMono", "Monospace"}) {
      candidates.append(QString::fromLatin1(known));
    }
    for (const QString& candidate : candidates) {
      QFont probe(candidate);
      probe.setStyleHint(QFont::Monospace);
      const QFontInfo info(probe);
      if (info.fixedPitch()) return info.family();
    }
    return system;
  }();
  return face;
}

QStringList Fonts::fixedFamilies(const QString& chosen) {
  const bool installed = !chosen.isEmpty() && QFontDatabase::hasFamily(chosen);
  QStringList families{installed ? chosen : systemFixedFace()};
  for (const QString& fallback : {koreanFixedFamily(), koreanFamily()}) {
    if (!families.contains(fallback)) families.append(fallback);
  }
  return families;
}

QString Fonts::resolved(const QString& family, QFont::StyleHint hint) {
  // The system's proportional font is asked for as the widgets use it (menus, plain labels), so that the
  // answer comes from the font they load anyway instead of a font of its own.
  if (family.isEmpty() && hint == QFont::SansSerif) return QFontInfo(QGuiApplication::font()).family();
  QFont probe(family);
  probe.setStyleHint(hint);
  return QFontInfo(probe).family();
}

QFont Fonts::ofFace(const QString& face, int points, QFont::Weight weight) {
  QFont font;
  font.setFamilies({face, koreanFamily()});
  font.setPixelSize(points);
  font.setWeight(weight);
  return font;
}

QFont Fonts::sized(const QString& family, int points, QFont::Weight weight) const {
  return ofFace(family.isEmpty() ? face() : resolved(family), points, weight);
}

QFont Fonts::font(TextStyle style) const { return font(style, textStyleRow(style).weight); }

QFont Fonts::font(TextStyle style, QFont::Weight weight) const {
  return ofFace(face(), textStyleRow(style).points, weight);
}

QFont Fonts::fixed(TextStyle style) const {
  const auto& row = textStyleRow(style);
  QFont font = ofFace(fixedFace(), row.points, row.weight);
  font.setFamilies(fixedFamilies(fixedFace()));
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  return font;
}

}  // namespace quv::app
