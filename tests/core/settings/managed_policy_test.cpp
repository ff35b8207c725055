// The managed settings check, byte for byte, on real files: missing, unreadable (as another user), a folder,
// empty, not an object, not UTF-8, and each kind of "permissionMode"; and the fixed notices.
#include "core/settings/managed_policy.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/settings/login_screen.h"
#include "core/settings/settings_stack.h"
#include "support/as_nobody.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

TEST(ManagedPolicy, Problems) {
  const std::string modes = "default|acceptEdits|plan|auto";
  const std::string mustBe = "permissionMode in managed settings must be one of " + modes + ", got ";
  const struct {
    std::string content;
    std::optional<std::string> problem;  // with {} for the path
  } cases[] = {
      {"", "config: invalid JSON in managed settings {}"},
      {"{", "config: invalid JSON in managed settings {}"},
      {"[1]", "config: managed settings {} must be a JSON object"},
      {"null", "config: managed settings {} must be a JSON object"},
      {"{}", std::nullopt},
      {R"({"model": 3, "hooks": "anything"})", std::nullopt},
      {R"({"permissionMode": "plan"})", std::nullopt},
      {R"({"permissionMode": "PLAN"})", std::nullopt},
      {R"({"permissionMode": "accept-edits"})", std::nullopt},
      {R"({"permissionMode": "bypassPermissions"})",
       "permissionMode in managed settings cannot be bypassPermissions: no settings file can start quv with every "
       "check off — start it with --yolo"},
      {R"({"permissionMode": "yolo mode"})",
       "permissionMode in managed settings cannot be bypassPermissions: no settings file can start quv with every "
       "check off — start it with --yolo"},
      {R"({"permissionMode": "nonsense"})",
       "permissionMode \"nonsense\" in managed settings is not a permission mode (want " + modes +
           "; case, spaces and -/_ are ignored)"},
      {R"({"permissionMode": 3})", mustBe + "3"},
      {R"({"permissionMode": 2.5})", mustBe + "2.5"},
      {R"({"permissionMode": null})", mustBe + "<nil>"},
      {R"({"permissionMode": "  "})", mustBe + "  "},
      {R"({"permissionMode": " \t"})", mustBe + " \t"},
      {R"({"permissionMode": ""})", mustBe},
      {R"({"permissionMode": ["plan"]})", mustBe + R"(["plan"])"},
      {R"({"permissionMode": {"b": 1, "a": "x"}})", mustBe + R"({"a":"x","b":1})"},
      // Bytes that are not UTF-8 are replaced, and the file still parses.
      {"{\"note\": \"\xff\xfe\", \"permissionMode\": \"plan\"}", std::nullopt},
      {"{\"permissionMode\": \"pl\xff" "an\"}",
       "permissionMode \"pl\xEF\xBF\xBD" "an\" in managed settings is not a permission mode (want " + modes +
           "; case, spaces and -/_ are ignored)"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const fs::path file = dir.write("managed-settings.json", c.content);
    std::optional<std::string> expected = c.problem;
    if (expected) {
      if (const auto at = expected->find("{}"); at != std::string::npos) expected->replace(at, 2, file.string());
    }
    EXPECT_EQ(managed_policy::problem(file), expected) << c.content;
  }
}

TEST(ManagedPolicy, MissingFolderAndEmptyFile) {
  test::TempDir dir;
  EXPECT_EQ(managed_policy::problem(dir.path() / "missing.json"), std::nullopt);
  EXPECT_EQ(managed_policy::problem(dir.path() / "missing" / "managed.json"), std::nullopt);
  // A folder opens, and then reading it fails.
  const fs::path folder = dir.path() / "managed-settings.json";
  fs::create_directory(folder);
  EXPECT_EQ(managed_policy::problem(folder),
            "config: cannot read managed settings " + folder.string() + ": read failed");
  // An empty file is invalid JSON here, while the settings stack reads it as an empty layer.
  const fs::path empty = dir.write("empty.json", "");
  EXPECT_EQ(managed_policy::problem(empty), "config: invalid JSON in managed settings " + empty.string());
  const LoadedSettings loaded = SettingsStack{dir.path() / "settings.json", std::nullopt, empty}.load();
  EXPECT_TRUE(loaded.problems.empty());
  EXPECT_EQ(loaded.layers.at(SettingsLayer::managed), JSONObject{});
}

TEST(ManagedPolicy, UnreadableFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
  // A folder of its own under /tmp, which the other user can pass through.
  char pattern[] = "/tmp/quv-managed-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path base = pattern;
  ::chmod(base.c_str(), 0711);
  const fs::path file = base / "managed-settings.json";
  std::ofstream(file) << "{}";
  ::chmod(file.c_str(), 0600);
  const std::string expected =
      "config: cannot read managed settings " + file.string() + ": open " + file.string() + ": permission denied";
  EXPECT_EQ(test::asNobody([&] { return managed_policy::problem(file) == expected ? 0 : 1; }), 0);
  fs::remove_all(base);
}

TEST(ManagedPolicy, FixedNotices) {
  EXPECT_EQ(managed_text::yoloRefused,
            "yolo mode는 조직의 관리자 설정이 막았습니다 (permissions.disableBypassPermissionsMode)");
  EXPECT_EQ(managed_text::yoloLowered,
            "조직의 관리자 설정이 yolo mode를 막아 이 세션을 default mode로 바꿨습니다 "
            "(permissions.disableBypassPermissionsMode)");
  EXPECT_EQ(sign_in_text::codeWarning,
            "이 코드는 지금 이 앱에서 시작한 로그인에만 씁니다. 내가 시작한 로그인이 아니면 입력하지 말고, 이 코드를 "
            "다른 사람에게 알려 주지 마세요.");
  EXPECT_EQ(SettingsStack::managedPath, "/etc/quv/managed-settings.json");
}

}  // namespace
}  // namespace quv
