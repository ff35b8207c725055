// Build-time tool: writes the mark as the hicolor theme's application icons and the desktop entry that names
// them, for `cmake --install`.
//
//   quv_mark_icons OUTPUT_FOLDER
//
// makes OUTPUT_FOLDER/hicolor/<n>x<n>/apps/quv.png for each icon size and OUTPUT_FOLDER/quv.desktop.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QGuiApplication>

#include <cstdio>

#include "app/style/quv_mark.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: quv_mark_icons OUTPUT_FOLDER\n", stderr);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  for (int pixels : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    const QString folder = QStringLiteral("hicolor/%1x%1/apps").arg(pixels);
    if (!out.mkpath(folder) || !quv::app::quvMarkImage(pixels).save(out.filePath(folder + "/quv.png"), "PNG")) {
      std::fprintf(stderr, "cannot write the %dx%d icon under %s\n", pixels, pixels, argv[1]);
      return 1;
    }
  }
  QFile entry(out.filePath(QStringLiteral("quv.desktop")));
  if (!entry.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(entry.fileName()));
    return 1;
  }
  entry.write(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=quv\n"
      "Comment=A workbench for AI coding agents\n"
      "Exec=quv\n"
      "Icon=quv\n"
      "Terminal=false\n"
      "Categories=Development;IDE;\n");
  return entry.error() == QFileDevice::NoError ? 0 : 1;
}
