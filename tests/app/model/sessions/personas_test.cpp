// The session's persona and the /persona command, and the images the shown session may attach.
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <filesystem>
#include <fstream>

#include "../send_rig.h"
#include "core/composer/image_attachments.h"
#include "core/composer/slash_replies.h"
#include "core/composer/slash_texts.h"
#include "engine/policy/prompts/persona.h"

namespace quv::app {
namespace {

using test::SendRig;

std::size_t personaEvents(SendRig& r) {
  std::size_t n = 0;
  const auto events = SessionStore(r.f.t->env.paths.dataRoot).read(r.id);
  if (!events) return 0;
  for (const auto& event : *events) {
    n += event.type == SessionEvent::Kind::persona ? 1 : 0;
  }
  return n;
}

TEST(Personas, TheCommandListsSetsAndClears) {
  SendRig r;
  const std::string known = persona::all().front().name;
  AppModel& model = r.model();

  EXPECT_EQ(model.personaCommand(std::nullopt, "not-open", false), slash_commands::noSession);
  EXPECT_EQ(model.personaCommand(std::nullopt, r.id, false), slash_commands::personaList(""));
  EXPECT_EQ(model.personaCommand(std::nullopt, r.id, true), "");
  EXPECT_TRUE(*r.f.s().showPersona);
  EXPECT_EQ(model.personaCommand("", r.id, false), slash_commands::personaNone);
  EXPECT_EQ(model.personaCommand("no-such-role", r.id, false), slash_commands::unknownPersona("no-such-role"));
  EXPECT_EQ(personaEvents(r), 0u) << "nothing recorded so far";
  EXPECT_EQ(model.persona(r.id), "");

  r.f.setup.log->clear();
  EXPECT_EQ(model.personaCommand(known, r.id, false), "페르소나: " + known + " (다음 메시지부터)");
  EXPECT_EQ(model.persona(r.id), known);
  EXPECT_EQ(personaEvents(r), 1u);
  EXPECT_EQ(r.f.setup.log->only({"dispatch.updateDispatchSession"}).size(), 1u);
  EXPECT_EQ(model.personaCommand(std::nullopt, r.id, false), slash_commands::personaList(known));

  EXPECT_EQ(model.personaCommand("", r.id, false), slash_commands::personaCleared);
  EXPECT_EQ(model.persona(r.id), "");
  EXPECT_EQ(personaEvents(r), 2u);
}

TEST(Personas, ASessionsPersonaIsReadOnce) {
  SendRig r;
  EXPECT_EQ(r.model().persona(r.id), "");
  // Written behind the model's back: the persona read first stays.
  ASSERT_TRUE(SessionStore(r.f.t->env.paths.dataRoot).append(SessionEvent::persona(persona::all().front().name), r.id));
  EXPECT_EQ(r.model().persona(r.id), "");
}

constexpr char kPNGBytes[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
    "\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63\x64\x60\xf8\x5f"
    "\x0f\x00\x02\x87\x01\x80\xeb\x47\xba\x92\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
// The bytes hold NULs: the view takes the array's length, not the text's.
constexpr std::string_view kPNG(kPNGBytes, sizeof(kPNGBytes) - 1);

std::optional<PreparedImage> prepared(AppModel& model, const std::filesystem::path& file) {
  return QCoro::waitFor(model.prepareImage(file.string()));
}

TEST(AttachedImages, ReadRulesCoverTheFileAndWhereItsLinkLeads) {
  SendRig r;
  const std::filesystem::path folder = r.meta().cwd;
  std::filesystem::create_directories(folder / "secret");
  std::ofstream(folder / "secret" / "shot.png", std::ios::binary) << kPNG;
  std::ofstream(folder / "open.png", std::ios::binary) << kPNG;
  std::filesystem::create_symlink(folder / "secret" / "shot.png", folder / "link.png");
  r.f.s().sessionRules.modify([&](auto& rules) { rules[r.id] = PermissionRules{{}, {}, {"Read(secret/**)"}}; });

  EXPECT_TRUE(r.model().readDenied((folder / "secret" / "shot.png").string()));
  EXPECT_FALSE(r.model().readDenied((folder / "open.png").string()));

  const struct {
    std::string file;
    bool ok;
    std::string notice;
  } cases[] = {
      {"secret/shot.png", false, "Read 거절 규칙에 맞는 파일이라 붙이지 않았습니다: shot.png"},
      {"link.png", false, "Read 거절 규칙에 맞는 파일이라 붙이지 않았습니다: link.png"},
      {"missing.png", false, "이미지를 붙이지 못했습니다(missing.png): "},
      {"open.png", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    r.model().setNotice(std::nullopt);
    const auto image = prepared(r.model(), folder / c.file);
    EXPECT_EQ(image.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(image->width, 1);
      EXPECT_EQ(*r.f.s().notice, std::nullopt);
      continue;
    }
    ASSERT_TRUE(*r.f.s().notice);
    EXPECT_TRUE((*r.f.s().notice)->starts_with(c.notice)) << **r.f.s().notice;
  }
}

TEST(AttachedImages, TheCallReturnsBeforeTheDecodeAndTheImageComesBackThroughTheEventLoop) {
  SendRig r;
  const std::filesystem::path folder = r.meta().cwd;
  std::ofstream(folder / "open.png", std::ios::binary) << kPNG;
  std::ofstream(folder / "bad.png", std::ios::binary) << "\x89PNG not really";
  for (const char* name : {"open.png", "bad.png"}) {
    SCOPED_TRACE(name);
    r.model().setNotice(std::nullopt);
    auto task = r.model().prepareImage((folder / name).string());
    // Decoded on a worker: nothing is there yet, and nothing said, until the main thread hears back.
    EXPECT_FALSE(task.isReady());
    EXPECT_EQ(*r.f.s().notice, std::nullopt);
    const auto image = QCoro::waitFor(std::move(task));
    EXPECT_EQ(image.has_value(), std::string(name) == "open.png");
    EXPECT_EQ(r.f.s().notice->has_value(), !image.has_value());
  }
  // A denied file is refused at once, before any worker.
  r.f.s().sessionRules.modify([&](auto& rules) { rules[r.id] = PermissionRules{{}, {}, {"Read(open.png)"}}; });
  auto denied = r.model().prepareImage((folder / "open.png").string());
  EXPECT_TRUE(denied.isReady());
  EXPECT_FALSE(QCoro::waitFor(std::move(denied)));
}

TEST(AttachedImages, WithoutAShownSessionNothingIsDenied) {
  test::ModelFixture f;
  AppModel& model = f.make();
  EXPECT_FALSE(model.readDenied("/etc/passwd"));
}

}  // namespace
}  // namespace quv::app
