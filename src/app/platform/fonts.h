// The text styles the views name (body, headline, callout, caption, …) as fonts. A size in the views' points is
// the same number of device-independent pixels (setPixelSize), so text keeps its size on any screen scale.
// Korean falls to Noto Sans CJK KR, named after the base family so that Hangul never takes another CJK face;
// in fixed-pitch text it falls first to Noto Sans Mono CJK KR, whose Hangul is two columns wide.
#pragma once

#include <QtGui/QFont>

#include <optional>
#include <string_view>

namespace quv::app {

enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, subheadline, footnote, caption, caption2 };

struct TextStyleRow {
  TextStyle style;
  std::string_view name;
  int points;
  QFont::Weight weight;
};

// One row per style, in the order of the enumeration.
const TextStyleRow& textStyleRow(TextStyle style);
std::optional<TextStyle> textStyleNamed(std::string_view name);

class Fonts {
 public:
  // An empty family is the system's proportional (or, for `fixed`, fixed-pitch) font. Generic names
  // ("Sans Serif", "monospace") are resolved to the face the font configuration gives them, since a font's
  // family list skips a name that is no face and would otherwise draw Latin text in the Korean face. Each face
  // is resolved when first asked for: the fixed-pitch one is in most windows never, and the proportional one
  // not before the first view is built, which leaves the font database to be filled off the main thread.
  explicit Fonts(QString family = {}, QString fixedFamily = {});

  QFont font(TextStyle style) const;
  QFont font(TextStyle style, QFont::Weight weight) const;
  // The fixed-pitch face at the style's size (monospaced digits and code).
  QFont fixed(TextStyle style) const;
  // A font of `family` (empty: the system's) at `points`, with the Korean fallback.
  QFont sized(const QString& family, int points, QFont::Weight weight = QFont::Normal) const;
  // The face a family name (empty: the system's) resolves to.
  static QString resolved(const QString& family, QFont::StyleHint hint = QFont::SansSerif);
  // The fixed-pitch face of every fixed-pitch view without a family of its own: a CJK monospace face whose
  // Hangul is exactly two columns wide where one is installed, else the system's fixed font or the first
  // known monospace family that resolves to a fixed-pitch face. Probed once.
  static QString systemFixedFace();
  // The family list of fixed-pitch text in `chosen` (empty or not installed: systemFixedFace()), with the
  // Korean fallbacks, as the terminal, the code blocks and the font settings' preview draw it.
  static QStringList fixedFamilies(const QString& chosen = {});

  static const QString& koreanFamily();
  // The CJK monospace face: Latin half as wide as Hangul.
  static const QString& koreanFixedFamily();

 private:
  // A font of the face `family` already resolved to, with the Korean fallback.
  static QFont ofFace(const QString& face, int points, QFont::Weight weight);
  const QString& face() const;
  const QString& fixedFace() const;

  QString family_;                        // as asked for; empty: the system's proportional font
  QString fixedFamily_;                   // as asked for; empty: the system's fixed-pitch font
  mutable std::optional<QString> face_;
  mutable std::optional<QString> fixedFace_;
};

}  // namespace quv::app
