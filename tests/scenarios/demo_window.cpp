/*
 * Paints the whole sample page by hand in paintEvent, with no child widgets. Text styles, a
 * fixed-pitch line and colour swatches run down the left from x 24, and the icon table fills
 * columns from x 840. Colours are resolved on every paint, so a repaint is all a scheme change
 * needs.
 */
#include "demo_window.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

#include <array>

namespace quv::scenarios {
namespace {

// A pair holds the light colour first and the dark one second: near-white paper under near-black
// ink, and the reverse.
const app::ColorPair kPaper{QColor(0xFAFBFC), QColor(0x1C1F22)};
const app::ColorPair kInk{QColor(0x14171A), QColor(0xEEF1F4)};
const app::ColorPair kSecondary{QColor(0x565E66), QColor(0xA3ABB3)};

struct Named {
  const char* name;
  app::ColorPair pair;
};
// Objects in one source file are initialised from top to bottom, so kInk must stay defined above
// this table that copies it.
const std::array<Named, 5> kColours{{
    {"danger", {QColor(0xA5342D), QColor(0xE58A84)}},
    {"success", {QColor(0x2F6B4A), QColor(0x7FC09A)}},
    {"warning", {QColor(0x8A5A12), QColor(0xD4A95E)}},
    {"accent", {QColor(0x2F4A66), QColor(0x9DB6CE)}},
    {"ink", kInk},
}};

constexpr std::array<app::TextStyle, 11> kStyles{
    app::TextStyle::largeTitle, app::TextStyle::title,    app::TextStyle::title2,      app::TextStyle::title3,
    app::TextStyle::headline,   app::TextStyle::body,     app::TextStyle::callout,     app::TextStyle::subheadline,
    app::TextStyle::footnote,   app::TextStyle::caption,  app::TextStyle::caption2,
};

}  // namespace

DemoWindow::DemoWindow(app::ViewEnv& view, QWidget* parent) : QWidget(parent), view_(view) {
  setObjectName(QStringLiteral("demo"));
  setWindowTitle(QStringLiteral("quv — 화면 점검"));
  // Passing this as the context object ends the connection when the window is destroyed.
  connect(view_.appearance.get(), &app::Appearance::schemeChanged, this, [this] { update(); });
}

void DemoWindow::paintEvent(QPaintEvent*) {
  const app::Appearance& look = *view_.appearance;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), look.resolve(kPaper));

  // Left column: the text styles.
  int y = 24;
  for (app::TextStyle style : kStyles) {
    const auto& row = app::textStyleRow(style);
    const QFont font = view_.fonts.font(style);
    painter.setFont(font);
    painter.setPen(look.resolve(kInk));
    // The name is converted with its explicit length, so it need not end in a null character.
    const QString line = QString::fromUtf8(row.name.data(), static_cast<qsizetype>(row.name.size())) +
                         QStringLiteral(" %1 — 세션을 열고 대화를 시작하세요. Start a session.").arg(row.points);
    const QFontMetrics metrics(font);
    // drawText takes a baseline, while y holds the top of the line. With y at 24, an ascent of 30
    // and a descent of 8, the text sits at 54 and the next line starts at 70.
    y += metrics.ascent();
    painter.drawText(24, y, line);
    y += metrics.descent() + 8;
  }
  const QFont fixed = view_.fonts.fixed(app::TextStyle::body);
  painter.setFont(fixed);
  painter.setPen(look.resolve(kSecondary));
  y += QFontMetrics(fixed).ascent() + 4;
  painter.drawText(24, y, QStringLiteral("$ git status  # 작업 폴더 깨끗함 0123456789"));

  // Colours.
  y += 28;
  painter.setFont(view_.fonts.font(app::TextStyle::caption));
  int x = 24;
  // Swatches are 90 wide and 104 apart, leaving gaps of 14. The fifth spans x 440 to 530, well
  // short of the icons.
  for (const auto& [name, pair] : kColours) {
    painter.fillRect(QRect(x, y, 90, 36), look.resolve(pair));
    painter.setPen(look.resolve(kSecondary));
    painter.drawText(QRect(x, y + 40, 90, 16), Qt::AlignHCenter, QString::fromLatin1(name));
    x += 104;
  }

  // Right column: every icon with its name.
  const auto names = app::BundledIcons::names();
  const int left = 840;
  const int columnWidth = 236;
  const int rowHeight = 24;
  // Leaves a margin of 24 above and below; a height of 768 gives 30 rows.
  const int rows = (height() - 48) / rowHeight;
  painter.setFont(view_.fonts.font(app::TextStyle::caption));
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Icons fill downwards, then to the right. With 30 rows, index 30 goes to column 1, row 0, at
    // x 1076 and y 24.
    const int column = static_cast<int>(i) / rows;
    const int row = static_cast<int>(i) % rows;
    const QPoint at(left + column * columnWidth, 24 + row * rowHeight);
    // The size is in logical pixels; the device pixel ratio is passed along so the icon can be
    // sharp on a dense screen.
    const QPixmap icon = view_.icons->pixmap(names[i], QSize(16, 16), look.resolve(kInk), devicePixelRatioF());
    painter.drawPixmap(at, icon);
    painter.setPen(look.resolve(kSecondary));
    // The name starts 8 pixels after the 16-pixel icon and is 208 wide, which ends it 4 pixels
    // before the next column.
    painter.drawText(QRect(at + QPoint(24, 0), QSize(columnWidth - 28, 16)), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdString(names[i]));
  }
}

}  // namespace quv::scenarios
