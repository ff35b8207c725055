// The screenshots of a bug report: the window capture, the clipboard's sources in their order, files from the
// picker within the limit, the thumbnails' removal and the enlarged preview.
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "app/sheets/bug_capture.h"
#include "app/sheets/bug_report_form.h"
#include "bug_rig.h"
#include "support/temp_dir.h"

namespace quv::app {
namespace {

namespace fs = std::filesystem;

// Produces the bytes of an image file in memory. The check is an EXPECT because ASSERT needs a
// function that returns void.
std::string encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes.toStdString();
}

QImage filled(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Bytes that cannot be decoded leave a null image of width 0, so a comparison of widths fails for
// them as well.
QImage decoded(const BugImage& image) {
  QImage out;
  out.loadFromData(reinterpret_cast<const uchar*>(image.data.data()), static_cast<int>(image.data.size()));
  return out;
}

// Allows a difference below 40 in each channel, because a captured image may be a JPEG, which
// shifts colours a little. The window's red and the sheet's green are 170 apart in two channels,
// so they cannot be confused.
bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// Passes the length along, so zero bytes inside an image do not cut it short.
QByteArray bytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

// Window and sheet are filled with different plain colours, so the pixels tell which of them was
// captured. The sheet is modal and on top, yet the capture must be of the window below it.
TEST(BugCaptures, TheWindowUnderTheSheetIsCapturedWithoutTheSheet) {
  QWidget window;
  window.setWindowTitle(QStringLiteral("quv"));
  window.resize(400, 300);
  window.setAutoFillBackground(true);
  QPalette red = window.palette();
  red.setColor(QPalette::Window, QColor(200, 30, 30));
  window.setPalette(red);
  window.show();
  QDialog sheet(&window);
  sheet.setWindowModality(Qt::WindowModal);
  sheet.resize(200, 150);
  sheet.setAutoFillBackground(true);
  QPalette green = sheet.palette();
  green.setColor(QPalette::Window, QColor(30, 200, 30));
  sheet.setPalette(green);
  sheet.show();
  // The turns let both windows be shown and painted before the capture.
  test::pumpTurns(3);

  const std::optional<BugImage> shot = bug_capture::window();
  ASSERT_TRUE(shot.has_value());
  const QImage picture = decoded(*shot);
  ASSERT_FALSE(picture.isNull());
  if (qEnvironmentVariable("QT_SCALE_FACTOR") == QStringLiteral("2")) EXPECT_EQ(window.devicePixelRatio(), 2.0);
  // The picture is measured in device pixels: 400 wide at a ratio of 1, 800 at a ratio of 2.
  EXPECT_EQ(picture.width(), 400 * window.devicePixelRatio());
  bool anyGreen = false;
  // Looking at every seventh pixel is enough: a sheet 200 wide and 150 high would cover many of
  // the samples wherever it lay.
  for (int y = 0; y < picture.height(); y += 7) {
    for (int x = 0; x < picture.width(); x += 7) anyGreen = anyGreen || near(picture.pixelColor(x, y), QColor(30, 200, 30));
  }
  EXPECT_TRUE(near(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(200, 30, 30)));
  EXPECT_FALSE(anyGreen) << "the sheet is a window of its own";
}

// Each source has a width of its own, so the width of the kept image names the source that won: 20
// for the file, 30 for PNG, 40 for TIFF and 50 for JPEG.
TEST(BugCaptures, TheClipboardsSourcesInOrder) {
  test::TempDir dir;
  const fs::path imageFile = dir.path() / "shot.png";
  std::ofstream(imageFile, std::ios::binary) << encoded(filled(20, 10, Qt::blue), "PNG");
  const fs::path textFile = dir.path() / "notes.txt";
  std::ofstream(textFile) << "just text";
  const std::string png = encoded(filled(30, 10, Qt::red), "PNG");

  struct Case {
    const char* name;
    std::vector<fs::path> urls;
    std::vector<std::pair<const char*, std::string>> data;
    std::optional<int> width;  // of the image kept; nothing: no image
  };
  // Files come before image data. A file that can be read but is no image ends the search, so
  // notes.txt yields nothing even with a PNG beside it. A file that is not there is passed over,
  // and the PNG of width 30 is taken. Among the data, PNG wins over JPEG whatever the order they
  // were added in.
  const std::vector<Case> cases{
      {"an image file", {imageFile}, {{"image/png", png}}, 20},
      {"a text file beside a PNG", {textFile}, {{"image/png", png}}, std::nullopt},
      {"an unreadable file beside a PNG", {dir.path() / "gone.png"}, {{"image/png", png}}, 30},
      {"TIFF data", {}, {{"image/tiff", encoded(filled(40, 10, Qt::red), "TIFF")}}, 40},
      {"JPEG data", {}, {{"image/jpeg", encoded(filled(50, 10, Qt::red), "JPEG")}}, 50},
      {"PNG before JPEG", {}, {{"image/jpeg", encoded(filled(50, 10, Qt::red), "JPEG")}, {"image/png", png}}, 30},
      {"nothing", {}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData data;
    QList<QUrl> urls;
    for (const fs::path& path : c.urls) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
    // URLs are set only when the case has some, so the data cases offer no list of files at all,
    // not even an empty one.
    if (!urls.isEmpty()) data.setUrls(urls);
    for (const auto& [type, content] : c.data) data.setData(QString::fromLatin1(type), bytes(content));
    const std::optional<BugImage> got = bug_capture::clipboard(&data);
    ASSERT_EQ(got.has_value(), c.width.has_value());
    if (!got) continue;
    // Whatever came in, the kept image is JPEG or PNG, so the TIFF case also proves a conversion.
    EXPECT_TRUE(got->mimeType == "image/jpeg" || got->mimeType == "image/png") << got->mimeType;
    EXPECT_EQ(decoded(*got).width(), *c.width);
  }
}

TEST(BugCaptures, AHugeImageIsStoredSmall) {
  QImage busy(6000, 4000, QImage::Format_RGB32);
  // A fixed seed makes the same noise on every run. Noise compresses badly, which is what pushes
  // the PNG over the limit; a plain colour of this size would shrink to very little.
  std::uint32_t seed = 1;
  for (int y = 0; y < busy.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(busy.scanLine(y));
    for (int x = 0; x < busy.width(); ++x) {
      seed = seed * 1103515245u + 12345u;
      // The top eight bits of the unsigned seed give a red value from 0 to 255. The multiplication
      // above may wrap around, which is well defined for unsigned numbers.
      line[x] = qRgb(static_cast<int>(seed >> 24), 120, 200);
    }
  }
  const std::string png = encoded(busy, "PNG");
  // Guards the premise: with an input already under the limit, the test would show nothing.
  ASSERT_GT(png.size(), BugTools::imageMaxBytes);
  // Made in a child: libvips, loaded at run time, keeps worker threads whose dynamic thread-local storage this
  // toolchain's leak checker cannot read when the process ends; the child ends without that check.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    const std::optional<BugImage> got = bug_capture::image(png);
    // The child reports only the size through the pipe, with -1 for an image that was refused.
    const std::int64_t size = got ? static_cast<std::int64_t>(got->data.size()) : -1;
    const bool sent = ::write(fds[1], &size, sizeof size) == static_cast<ssize_t>(sizeof size);
    ::_exit(sent ? 0 : 1);
  }
  ::close(fds[1]);
  // Starts at -2, a value the child does not send, so it cannot be mistaken for a refusal.
  std::int64_t size = -2;
  // The parent has closed its own copy of the writing end by now. If the child dies without
  // writing, the read returns 0 instead of waiting forever.
  const ssize_t got = ::read(fds[0], &size, sizeof size);
  ::close(fds[0]);
  // The child is collected before the first ASSERT, which could otherwise return early and leave
  // it behind.
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof size));
  ASSERT_GE(size, 0) << "the image was refused";
  EXPECT_LE(static_cast<std::size_t>(size), BugTools::imageMaxBytes);
}

// Follows one form through its limit of three images. The files are 10, 20, 30, 40 and 50 wide and
// the first image is 99 wide, so a width tells which image sits at which position.
TEST(BugCaptures, FilesTheLimitRemovalAndThePreview) {
  test::TempDir dir;
  std::vector<std::string> files;
  for (int i = 1; i <= 5; ++i) {
    const fs::path path = dir.path() / ("f" + std::to_string(i) + ".png");
    std::ofstream(path, std::ios::binary) << encoded(filled(10 * i, 10, Qt::red), "PNG");
    files.push_back(path.string());
  }
  BugRig rig;
  BugSheet& sheet = rig.open(true);
  ASSERT_TRUE(rig.idle());
  BugReportForm& form = *sheet.form();
  ASSERT_NE(form.attachButton(), nullptr);
  EXPECT_EQ(form.attachButton()->text().toStdString(), "화면 캡처 붙이기 (0/3)");
  form.add(bug_capture::image(encoded(filled(99, 10, Qt::red), "PNG")));
  int asked = 0;
  // Stands in for the file dialog and counts how often it is asked. It offers five files although
  // only two places are left.
  form.setFilePicker([&](QWidget*) {
    ++asked;
    return files;
  });
  form.pickFiles();
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(form.images().size(), 3u) << "one held: the first two files only";
  EXPECT_EQ(decoded(form.images()[1]).width(), 10);
  EXPECT_EQ(decoded(form.images()[2]).width(), 20);
  EXPECT_EQ(form.attachButton(), nullptr) << "the limit held: no menu";
  EXPECT_EQ(sheet.error(), std::nullopt);

  // Adding nothing is how a failed capture or an empty clipboard reaches the form, and it must say
  // why no picture appeared.
  form.add(std::nullopt);
  EXPECT_EQ(sheet.error(), "붙일 이미지가 없습니다(PNG·JPEG·WebP·TIFF 등 이미지만 붙일 수 있습니다)");
  form.add(bug_capture::image(encoded(filled(77, 10, Qt::red), "PNG")));
  EXPECT_EQ(form.images().size(), 3u) << "a fourth is dropped";
  EXPECT_EQ(sheet.error(), std::nullopt) << "silently, clearing the error";

  test::pumpTurns(2);
  ASSERT_EQ(form.removeButtons().size(), 3u);
  // Removes the image of width 99, so those of width 10 and 20 each move up one place and the
  // attach button comes back.
  form.removeButtons().front()->click();
  test::pumpTurns(2);
  ASSERT_EQ(form.images().size(), 2u);
  EXPECT_EQ(decoded(form.images()[0]).width(), 10) << "the second moved up";
  ASSERT_NE(form.attachButton(), nullptr);
  EXPECT_EQ(form.attachButton()->text().toStdString(), "화면 캡처 붙이기 (2/3)");

  auto* thumb = form.findChild<QPushButton*>(QStringLiteral("thumbnail"));
  ASSERT_NE(thumb, nullptr);
  thumb->click();
  ASSERT_NE(form.preview(), nullptr);
  auto* shown = form.preview()->findChild<QLabel*>(QStringLiteral("previewImage"));
  ASSERT_NE(shown, nullptr);
  // The first thumbnail found opens the image at position 0, and the label carries that position
  // as a property.
  EXPECT_EQ(shown->property("imagePosition").toInt(), 0);
  EXPECT_GE(form.preview()->minimumWidth(), 640);
  QTest::keyClick(form.preview(), Qt::Key_Escape);
  // The preview goes away through the event loop, so the test waits until the form no longer
  // reports one.
  EXPECT_TRUE(test::pumpUntil([&] { return form.preview() == nullptr; }));
  EXPECT_TRUE(sheet.writing()) << "Escape closed only the preview";
}

}  // namespace
}  // namespace quv::app
