// Images and files reaching the draft: what a paste or drop offers (over real encoded bytes), attaching them
// through the app model (real image preparation and a real settings file's Read rules), the attachment strip,
// adding files and folders as mentions, the paperclip's picker, and drops on the input.
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <filesystem>
#include <fstream>

#include "app/composer/attachment_strip.h"
#include "app/composer/app_model_composer.h"
#include "app/composer/composer.h"
#include "app/composer/image_adds.h"
#include "app/composer/file_picker.h"
#include "app/composer/pasted_image_reader.h"
#include "app/model/app_model.h"
#include "app/platform/view_env.h"
#include "core/settings/app_settings_file.h"
#include "engine/base/files.h"
#include "engine/foundation/path_resolution.h"
#include "engine/tools/image_prep.h"
#include "recording_composer_model.h"
#include "support/app/event_loop.h"
#include "support/app/recording_notifier.h"
#include "support/app/test_env.h"
#include "support/temp_dir.h"

namespace quv::app {
namespace {

namespace fs = std::filesystem;

// Gives a one-colour picture as real file bytes of the format named. Qt writes some formats
// through plugins, so a missing TIFF or WEBP plugin is reported here with the format's name and
// not just later as a puzzling mismatch.
QByteArray encoded(int width, int height, const char* format) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(40, 120, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return bytes;
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the file can
// be read as soon as this returns.
void writeFile(const fs::path& path, const QByteArray& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
}

QUrl fileURL(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

// Leaves out pasted data and returns an empty list for no value at all, so an empty result alone
// does not tell which of the two it was.
std::vector<std::string> files(const std::optional<PastedImages>& pasted) {
  std::vector<std::string> out;
  if (!pasted) return out;
  for (const auto& item : pasted->items) {
    if (const auto* file = std::get_if<PastedImage::File>(&item.kind)) out.push_back(file->path);
  }
  return out;
}

TEST(PastedImageRead, FirstMatchWins) {
  const QByteArray png = encoded(4, 3, "PNG");
  {
    QMimeData mime;
    mime.setData("image/png", png);
    mime.setText("also text");
    const auto pasted = readPastedImages(mime);
    ASSERT_TRUE(pasted);
    ASSERT_EQ(pasted->items.size(), 1u);
    EXPECT_EQ(pasted->items[0], PastedImage::data(png.toStdString(), "붙여넣은 이미지"));
    EXPECT_FALSE(pasted->fromText);
  }
  {
    QMimeData mime;
    // TIFF data comes back re-encoded as PNG, so the test checks the header of the new bytes and
    // the kept width instead of comparing bytes.
    mime.setData("image/tiff", encoded(5, 2, "TIFF"));
    const auto pasted = readPastedImages(mime);
    ASSERT_TRUE(pasted) << "TIFF only";
    const auto& data = std::get<PastedImage::Data>(pasted->items.at(0).kind);
    EXPECT_EQ(data.name, "붙여넣은 이미지");
    const auto header = image_prep::header(data.bytes);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->format, "png");
    EXPECT_EQ(header->width, 5);
  }
  {
    QMimeData mime;
    // The extension is matched without regard to case, and the paths are taken by name: nothing in
    // the test creates these files.
    mime.setUrls({fileURL("/tmp/b.PNG"), QUrl("https://example.com/x"), fileURL("/tmp/a.webp")});
    EXPECT_EQ(files(readPastedImages(mime)), (std::vector<std::string>{"/tmp/b.PNG", "/tmp/a.webp"}))
        << "both, in order; other URLs do not count";
  }
  {
    QMimeData mime;
    // One local file that is not an image turns down the whole paste, even with image data offered
    // beside it.
    mime.setUrls({fileURL("/tmp/b.png"), fileURL("/tmp/notes.txt")});
    mime.setData("image/png", png);
    EXPECT_FALSE(readPastedImages(mime)) << "an image with a text file: none, the paste goes on as usual";
  }
  const std::string home = path_resolution::currentHome();
  // Pasted text on the left, the path it must give on the right. Quotes, a file URL with percent
  // codes, a leading ~ and a backslash before a space are each undone; nullopt marks text that
  // must give no image, such as two paths on two lines.
  const std::vector<std::pair<std::string, std::optional<std::string>>> texts = {
      {"\"/tmp/a b.png\"", "/tmp/a b.png"},
      {"file:///tmp/a%20b.png", "/tmp/a b.png"},
      {"~/x.png", home + "/x.png"},
      {"/tmp/a\\ b.png", "/tmp/a b.png"},
      {"/tmp/a.png\n/tmp/b.png", std::nullopt},
      {"http://example.com/a.png", std::nullopt},
  };
  for (const auto& [text, path] : texts) {
    QMimeData mime;
    mime.setText(QString::fromStdString(text));
    const auto pasted = readPastedImages(mime);
    if (!path) {
      EXPECT_FALSE(pasted) << text;
      continue;
    }
    EXPECT_EQ(files(pasted), std::vector<std::string>{*path}) << text;
    EXPECT_TRUE(pasted && pasted->fromText) << text;
  }
}

// A real app model with one listed session in `proj`, selected.
struct ModelFixture {
  std::unique_ptr<test::TestEnv> t = test::makeTestEnv();
  std::unique_ptr<AppModel> model;
  SessionMeta meta;
  fs::path folder;

  ModelFixture() {
    // Points the managed settings into the temporary home, so a file installed on the machine
    // cannot add Read rules to these tests.
    t->env.paths.managedSettings = t->home.path() / "etc" / "managed-settings.json";
    folder = t->home.path() / "proj";
    fs::create_directories(folder);
    // The session must be on disk before the model is built, because the model finds it there when
    // it loads its list.
    SessionStore store(t->env.paths.dataRoot);
    meta = *store.create(folder.string(), "model", "default", t->clock->now());
    model = std::make_unique<AppModel>(t->env);
    // Loading goes through the event loop. The wait lasts about 400 × 5 ms = 2 s at most and then
    // ends without a failure, so a missing session shows only later, as in the selectedMeta()
    // check below.
    for (int i = 0; i < 400 && model->state().sessions->empty(); ++i) QTest::qWait(5);
    model->setSelectedID(meta.id);
  }
  std::optional<std::string> notice() const { return *model->state().notice; }
  // Adds the items to a draft through the app's composer port, as a paste or drop does, and waits until
  // they are in; the marks they made.
  std::string attach(const std::vector<PastedImage>& items, ImageAttachments& images) {
    AppModelComposer port(*model);
    // The draft works on a copy of the images, so numbering carries on from earlier calls; the
    // copy goes back to the caller below, once the adds are done.
    ComposerDraft draft{"", images, {}};
    std::string marks;
    addImagesInOrder(port, draft, items, [&](ComposerDraft& target, std::vector<NamedImage> prepared) {
      marks = addImages(std::move(prepared), target.images);
    });
    // The callback writes to locals by reference, so the adds have to finish before this method
    // returns.
    EXPECT_TRUE(test::pumpUntil([&] { return draft.adds->idle(); }));
    images = draft.images;
    return marks;
  }
};

TEST(AppModelAttach, PreparesDataAndFilesAndNamesWhatFailed) {
  ModelFixture f;
  ASSERT_TRUE(f.model->selectedMeta());
  const fs::path a = f.folder / "a.png", bad = f.folder / "bad.png", c = f.folder / "c.jpg";
  writeFile(a, encoded(30, 20, "PNG"));
  // Starts with the PNG signature but has no picture behind it, so neither its name nor its first
  // bytes give it away.
  writeFile(bad, "\x89PNG\r\n\x1a\n not really");
  writeFile(c, encoded(10, 10, "JPEG"));
  const std::string reason = image_prep::prepareFile(bad).error().message;

  int notices = 0;
  // Counts changes of the notice, because its final text alone would not show whether the failure
  // was reported once or several times.
  QObject::connect(&f.model->publisher(), &Publisher::changed, [&](Field field) {
    notices += field.is(SessionsField::notice) ? 1 : 0;
  });
  ImageAttachments images;
  EXPECT_EQ(f.attach({PastedImage::file(a.string()), PastedImage::file(bad.string()), PastedImage::file(c.string())},
                            images),
            "[Image #1] [Image #2] ");
  EXPECT_EQ(f.notice(), "이미지를 붙이지 못했습니다(bad.png): " + reason);
  EXPECT_EQ(notices, 1);
  ASSERT_EQ(images.items().size(), 2u);
  EXPECT_EQ(images.items()[0].name, "a.png");
  EXPECT_EQ(images.items()[1].name, "c.jpg");
  EXPECT_EQ(images.items()[1].image.mediaType, "image/jpeg");

  // Pasted data goes through the same preparation, under its name; broken data names it.
  EXPECT_EQ(f.attach({PastedImage::data(encoded(1200, 800, "PNG").toStdString())}, images), "[Image #3] ");
  EXPECT_EQ(images.items()[2].name, "붙여넣은 이미지");
  EXPECT_EQ(f.attach({PastedImage::data("nope")}, images), "");
  EXPECT_EQ(f.notice(), "이미지를 붙이지 못했습니다(붙여넣은 이미지): " + image_prep::prepare("nope").error().message);

  // WebP attaches as it is.
  const fs::path webp = f.folder / "w.webp";
  writeFile(webp, encoded(16, 9, "WEBP"));
  EXPECT_EQ(f.attach({PastedImage::file(webp.string())}, images), "[Image #4] ");
  EXPECT_EQ(images.items()[3].image.mediaType, "image/webp");

  // A 60 MB file is refused before it is read.
  const fs::path big = f.folder / "big.png";
  writeFile(big, "\x89PNG");
  // Grows the file to 62,914,560 bytes without writing them, so the test stays quick; only the
  // size has to be over the limit.
  fs::resize_file(big, 60u << 20);
  EXPECT_EQ(f.attach({PastedImage::file(big.string())}, images), "");
  ASSERT_TRUE(f.notice());
  EXPECT_TRUE(f.notice()->ends_with("larger than 50 MB")) << *f.notice();
  // Four images went in and three failed (bad.png, the broken data and big.png), so the next
  // number is 5, not 8.
  EXPECT_EQ(images.next(), 5) << "failed items take no number";
}

TEST(AppModelAttach, ReadDenyRulesOfTheSettingsFileAlsoThroughLinks) {
  ModelFixture f;
  // The raw string needs its own delimiter, because the JSON contains )" and would end a plain one
  // too early. The rule's path is relative and here matches from the session folder.
  ASSERT_TRUE(files::writeAtomically(AppSettingsFile(f.t->env.paths.dataRoot).url(),
                                     R"json({"permissions": {"deny": ["Read(secret/**)"]}})json", 0600));
  f.model->settingsChanged();
  const fs::path secret = f.folder / "secret" / "x.png";
  writeFile(secret, encoded(8, 8, "PNG"));
  fs::create_directories(f.folder / "pub");
  // The link lies in a folder that no rule names; the check has to follow it to the file in
  // secret.
  fs::create_symlink(secret, f.folder / "pub" / "x.png");
  writeFile(f.folder / "pub" / "y.png", encoded(8, 8, "PNG"));

  EXPECT_TRUE(f.model->readDenied(secret.string()));
  EXPECT_FALSE(f.model->readDenied((f.folder / "pub" / "y.png").string()));
  for (const fs::path& path : {secret, f.folder / "pub" / "x.png"}) {
    // Clears the first round's notice, which has the same text as the second's; otherwise a second
    // round that reported nothing would still pass.
    f.model->setNotice(std::nullopt);
    ImageAttachments images;
    EXPECT_EQ(f.attach({PastedImage::file(path.string())}, images), "") << path;
    EXPECT_EQ(f.notice(), "Read 거절 규칙에 맞는 파일이라 붙이지 않았습니다: x.png") << path;
  }
  ImageAttachments images;
  EXPECT_EQ(f.attach({PastedImage::file((f.folder / "pub" / "y.png").string())}, images), "[Image #1] ");

  // Without a selected session nothing is denied.
  f.model->setSelectedID(std::nullopt);
  EXPECT_FALSE(f.model->readDenied(secret.string()));
}

// A composer over a recording model whose folder is a temporary one.
struct ComposerFixture {
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  test::TempDir dir;
  test::RecordingComposerModel model;
  ComposerDraft draft;
  std::unique_ptr<Composer> composer;
  fs::path root;

  ComposerFixture() {
    root = dir.path() / "work";
    fs::create_directories(root / "src");
    dir.write("work/src/a.txt", "a");
    dir.write("work/a b.txt", "a");
    dir.write("outside.txt", "o");
    model.folder = root.string();
    composer = std::make_unique<Composer>(model, draft, *view);
    composer->resize(700, 240);
    composer->show();
  }
  // Builds a path without creating anything. Several tests attach images such as one.png that are
  // never written, since the recording model needs no real file to prepare them.
  std::string at(const std::string& relative) const { return (root / relative).string(); }
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    for (const auto& call : model.calls) {
      if (call.starts_with("notice ")) out.push_back(call.substr(7));
    }
    return out;
  }
  AttachmentStrip* strip() const { return composer->findChild<AttachmentStrip*>("attachmentStrip"); }
};

TEST(ComposerAddFiles, ImagesFirstThenMentionsInsideTheFolder) {
  {
    ComposerFixture f;
    f.composer->addFiles({f.at("one.png"), f.at("src/a.txt"), f.at("two.JPG")});
    EXPECT_EQ(f.draft.text, "[Image #1] [Image #2] @src/a.txt ");
    EXPECT_EQ(f.composer->input().text(), f.draft.text);
    EXPECT_TRUE(f.notices().empty());
  }
  struct Case {
    std::string draft;
    std::vector<std::string> paths;
    std::string want;
  };
  ComposerFixture f;
  // A space goes in only when the draft ends in something other than white space: "look at" gains
  // one, the same text with a line break or a space behind it does not. A folder ends in exactly
  // one slash, whether the path given had one (src/) or not (src).
  const std::vector<Case> cases = {
      {"look at", {f.at("src/a.txt")}, "look at @src/a.txt "},
      {"look at\n", {f.at("src/a.txt")}, "look at\n@src/a.txt "},
      {"look at ", {f.at("src")}, "look at @src/ "},
      {"", {f.at("a b.txt"), f.at("src/")}, "@a\\ b.txt @src/ "},
  };
  for (const auto& c : cases) {
    ComposerDraft draft{c.draft, {}, {}};
    Composer::addFiles(c.paths, f.model, draft);
    EXPECT_EQ(draft.text, c.want) << c.draft;
  }
  EXPECT_TRUE(f.notices().empty());
}

TEST(ComposerAddFiles, RefusesTheFolderItselfAndWhatLiesOutsideInOneNotice) {
  ComposerFixture f;
  // link.txt lies inside the folder by name, but its target does not, and the target decides.
  fs::create_symlink(f.dir.path() / "outside.txt", f.root / "link.txt");
  f.composer->addFiles({f.root.string(), f.at("link.txt"), (f.dir.path() / "outside.txt").string(), f.at("src/a.txt")});
  EXPECT_EQ(f.draft.text, "@src/a.txt ");
  EXPECT_EQ(f.notices(), std::vector<std::string>{"작업 폴더 밖 파일은 붙일 수 없습니다: work, link.txt, outside.txt\n"
                                                  "세션 작업 폴더 안의 파일만 @경로로 붙습니다(quv CLI와 같음)."});

  // No session: images still attach, everything else is refused.
  ComposerFixture none;
  // With no folder even a file that exists in work counts as outside, while an image needs no
  // folder because it goes in as a numbered mark and not as a path.
  none.model.folder.reset();
  none.composer->addFiles({none.at("src/a.txt"), none.at("shot.png")});
  EXPECT_EQ(none.draft.text, "[Image #1] ");
  EXPECT_EQ(none.notices(), std::vector<std::string>{"작업 폴더 밖 파일은 붙일 수 없습니다: a.txt\n"
                                                     "세션 작업 폴더 안의 파일만 @경로로 붙습니다(quv CLI와 같음)."});
}

TEST(ComposerAddFiles, QuickAddsLandInTheOrderTheyWereMadeWhicheverIsPreparedFirst) {
  ComposerFixture f;
  // Preparing one.png stops at this gate until open() is called. The model keeps just a pointer,
  // so the gate has to live until the adds are idle.
  test::Gate first;
  f.model.gated["one.png"] = &first;
  f.composer->addFiles({f.at("one.png")});
  // The column's drop takes the same draft's turn behind the composer's own add.
  Composer::addFiles({f.at("two.png"), f.at("src/a.txt")}, f.model, f.draft);
  // two.png has no gate and could be ready at once, yet neither it nor the mention may overtake
  // one.png; otherwise two.png would become Image #1.
  EXPECT_EQ(f.draft.text, "") << "the second add waits for the first";
  first.open();
  ASSERT_TRUE(test::pumpUntil([&] { return f.draft.adds->idle(); }));
  EXPECT_EQ(f.draft.text, "[Image #1] [Image #2] @src/a.txt ");
  ASSERT_EQ(f.draft.images.items().size(), 2u);
  EXPECT_EQ(f.draft.images.items()[0].name, "one.png");
  EXPECT_EQ(f.draft.images.items()[1].name, "two.png");
  EXPECT_EQ(f.composer->input().text(), f.draft.text);

  // A held add that fails in the end still lets the later ones in, in order.
  test::Gate broken;
  // Replaces the whole map, so only bad.png waits now and three.png is held back by its place in
  // the queue alone.
  f.model.gated = {{"bad.png", &broken}};
  f.model.brokenImages = {"bad.png"};
  f.composer->addFiles({f.at("bad.png")});
  f.composer->addFiles({f.at("three.png")});
  broken.open();
  ASSERT_TRUE(test::pumpUntil([&] { return f.draft.adds->idle(); }));
  EXPECT_EQ(f.draft.text, "[Image #1] [Image #2] @src/a.txt [Image #3] ");
  EXPECT_EQ(f.notices(), std::vector<std::string>{"이미지를 붙이지 못했습니다(bad.png): broken"});
}

TEST(ComposerSend, AnImageMentionIsPreparedBeforeTheSendAndASecondReturnWaits) {
  ComposerFixture f;
  f.dir.write("work/shot.png", "png");
  test::Gate gate;
  f.model.gated["shot.png"] = &gate;
  f.composer->input().applyEdit("look @shot.png", 14);
  f.composer->controller().send(false);
  // Comes while the first send is still waiting on the gate and must neither send the bare text
  // nor queue a second message.
  f.composer->controller().send(false);
  EXPECT_TRUE(f.model.sentImages.empty()) << "nothing goes before the image is prepared";
  gate.open();
  ASSERT_TRUE(test::pumpUntil([&] { return !f.model.sentImages.empty(); }));
  // Runs the loop a few more turns, so that a second send still queued would be counted below.
  test::pumpTurns(3);
  ASSERT_EQ(f.model.sentImages.size(), 1u) << "one send";
  EXPECT_EQ(f.model.sentImages[0], std::vector<std::int64_t>{1});
  EXPECT_EQ(f.draft.text, "");
}

TEST(AttachmentStrip, TilesFollowTheImagesAndNumbersOnlyGrow) {
  ComposerFixture f;
  EXPECT_FALSE(f.strip()->isVisible());
  // A screenshot pasted through the clipboard: a real picture of its prepared size.
  auto* mime = new QMimeData;
  mime->setData("image/png", encoded(1200, 800, "PNG"));
  QApplication::clipboard()->setMimeData(mime);
  f.composer->input().setFocus();
  f.composer->input().paste();
  EXPECT_EQ(f.draft.text, "[Image #1] ");
  ASSERT_TRUE(f.strip()->isVisible());
  // Kept to compare addresses later: removing tile 2 must not rebuild this one.
  QWidget* pasted = f.strip()->tile(1);
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->findChild<QLabel*>("attachmentSize")->text(), QStringLiteral("붙여넣은 이미지 · 1200×800"));
  EXPECT_EQ(pasted->findChild<QLabel*>("attachmentMark")->text(), QStringLiteral("[Image #1]"));
  EXPECT_NE(pasted->findChild<QLabel*>("attachmentThumbnail"), nullptr);
  auto* remove = pasted->findChild<QToolButton*>("attachmentRemove");
  EXPECT_EQ(remove->toolTip(), QStringLiteral("이 이미지 빼기"));

  // Two files whose data does not decode for display: tiles without a picture.
  f.composer->addFiles({f.at("a.png"), f.at("b.png")});
  EXPECT_EQ(f.draft.text, "[Image #1] [Image #2] [Image #3] ");
  ASSERT_NE(f.strip()->tile(3), nullptr);
  EXPECT_EQ(f.strip()->tile(3)->findChild<QLabel*>("attachmentThumbnail"), nullptr);

  // The button removes the image, its tile and its mark in the text together; 2 is not given out
  // again, so c.png below becomes 4.
  f.strip()->tile(2)->findChild<QToolButton*>("attachmentRemove")->click();
  EXPECT_EQ(f.draft.text, "[Image #1] [Image #3] ");
  EXPECT_EQ(f.composer->input().text(), f.draft.text);
  EXPECT_EQ(f.strip()->tile(2), nullptr);
  EXPECT_EQ(f.strip()->tile(1), pasted) << "tiles are kept by number";
  f.composer->addFiles({f.at("c.png")});
  EXPECT_EQ(f.draft.text, "[Image #1] [Image #3] [Image #4] ");

  for (const std::int64_t number : {1, 3, 4}) {
    f.strip()->tile(number)->findChild<QToolButton*>("attachmentRemove")->click();
  }
  EXPECT_EQ(f.draft.text, "");
  EXPECT_FALSE(f.strip()->isVisible());
  // Even an emptied draft goes on counting: 1 to 4 are used up, so d.png becomes 5.
  f.composer->addFiles({f.at("d.png")});
  EXPECT_EQ(f.draft.text, "[Image #5] ");
}

TEST(ComposerPaste, AMissingImagePathKeepsTheNoticeAndPastesTheText) {
  ComposerFixture f;
  f.model.brokenImages = {"gone.png"};
  QApplication::clipboard()->setText(QStringLiteral("/nowhere/gone.png"));
  f.composer->input().setFocus();
  f.composer->input().paste();
  EXPECT_EQ(f.draft.text, "/nowhere/gone.png");
  EXPECT_EQ(f.notices(), std::vector<std::string>{"이미지를 붙이지 못했습니다(gone.png): broken"});
  EXPECT_TRUE(f.draft.images.isEmpty());

  // A readable one attaches instead of going in as text.
  QApplication::clipboard()->setText(QStringLiteral("'/somewhere/shot.png'"));
  f.composer->input().paste();
  // The mark goes in right at the caret with no space before it, unlike addFiles, which adds one
  // after a word.
  EXPECT_EQ(f.draft.text, "/nowhere/gone.png[Image #1] ");
}

TEST(FilePicker, AcceptedFilesAndFoldersFollowTheOrderRulesAndCancelChangesNothing) {
  ComposerFixture f;
  // The picker takes only files that exist, so this image has to be on disk, unlike one.png above.
  f.dir.write("work/shot.png", "png");
  auto* paperclip = f.composer->findChild<QToolButton*>("composerAttach");
  EXPECT_EQ(paperclip->toolTip(), QStringLiteral("파일 첨부: 이미지는 이미지로, 그 밖은 @경로로 (붙여넣기·끌어 놓기도 됩니다)"));
  EXPECT_EQ(paperclip->accessibleName(), QStringLiteral("파일 첨부"));
  paperclip->click();
  FilePicker* picker = f.composer->picker();
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(picker->isVisible());
  EXPECT_EQ(picker->fileMode(), QFileDialog::ExistingFiles);
  EXPECT_EQ(fs::path(picker->directory().absolutePath().toStdString()), f.root);
  EXPECT_EQ(picker->findChild<QLabel*>("filePickerMessage")->text().toStdString(),
            "메시지에 붙일 파일을 고르세요. 이미지는 이미지로, 그 밖의 파일은 @경로로 붙습니다 (작업 폴더 안만).");
  picker->reject();
  QCoreApplication::processEvents();
  EXPECT_EQ(f.draft.text, "");

  f.composer->input().applyEdit("see", 3);
  paperclip->click();
  // Fetched again after the click instead of using the pointer to the rejected picker, which may
  // be gone.
  picker = f.composer->picker();
  ASSERT_NE(picker, nullptr);
  // This is the name field of Qt's own dialog; a native system dialog has no such child widget.
  auto* name = picker->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  // Several names go into the field in quotes with spaces between them, the form QFileDialog
  // splits into separate files.
  name->setText(QStringLiteral("\"src\" \"shot.png\" \"a b.txt\""));
  picker->accept();
  QCoreApplication::processEvents();
  EXPECT_EQ(f.draft.text, "see [Image #1] @src/ @a\\ b.txt ") << "a folder is taken, not entered";
  EXPECT_EQ(f.composer->input().text(), f.draft.text);
}

// Stands for the chat column around the input: takes the drags the input leaves.
class DropHost final : public QWidget {
 public:
  // Without this Qt passes over the widget and entered would stay 0.
  DropHost() { setAcceptDrops(true); }
  int entered = 0;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    ++entered;
    event->acceptProposedAction();
  }
};

TEST(ComposerDrops, TheInputTakesImagesAndLeavesOtherFilesToTheColumn) {
  ComposerFixture f;
  // Declared after f, so the host is destroyed first and takes the composer with it while the
  // model and draft it refers to are still alive.
  DropHost host;
  Composer* composer = f.composer.release();  // the host owns it now
  composer->setParent(&host);
  host.resize(700, 240);
  host.show();
  // Keyboard focus needs an active window; without one the hasFocus() check at the end could not
  // hold.
  QApplication::setActiveWindow(&host);
  QWidget* viewport = composer->input().viewport();
  const QPoint inside = viewport->rect().center();

  auto enter = [&](const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent event(inside, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Qt offers an ignored drag enter to the parents in turn, which is how an event sent to the
    // viewport can reach the host.
    QApplication::sendEvent(viewport, &event);
    return event.isAccepted();
  };
  // Both drags come back accepted, so the return value cannot tell who took them; only the host's
  // counter does.
  const int before = host.entered;
  EXPECT_TRUE(enter({fileURL(f.at("src/a.txt"))}));
  EXPECT_EQ(host.entered, before + 1) << "a text file passes to the column";
  EXPECT_TRUE(enter({fileURL(f.at("shot.png"))}));
  EXPECT_EQ(host.entered, before + 1) << "an image is the input's";

  // An image dropped on the input goes in at the selection and takes the focus.
  composer->input().applyEdit("ab", 1);
  composer->input().clearFocus();
  QMimeData mime;
  mime.setUrls({fileURL(f.at("shot.png"))});
  QDropEvent drop(inside, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
  EXPECT_EQ(f.draft.text, "a[Image #1] b");
  EXPECT_TRUE(composer->input().hasFocus());
}

}  // namespace
}  // namespace quv::app
