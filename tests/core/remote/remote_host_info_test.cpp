#include "core/remote/remote_host_info.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using Problem = RemoteHostInfo::Problem;

constexpr std::string_view goodFile = R"({"port": 45123, "token": "secret", "pid": 4242, "other": [1]})";

// A private host folder with a private host.json holding `content`.
fs::path hostFolder(const test::TempDir& tmp, std::string_view content = goodFile) {
  const fs::path dir = tmp.path() / "remote";
  fs::create_directories(dir);
  ::chmod(dir.c_str(), 0700);
  const fs::path file = tmp.write("remote/host.json", content);
  ::chmod(file.c_str(), 0600);
  return dir;
}

TEST(RemoteHostInfo, ReadsAPrivateFileAndItsDefaultFolder) {
  test::TempDir tmp;
  const fs::path dir = hostFolder(tmp);
  EXPECT_EQ(RemoteHostInfo::read(dir.string()), (RemoteHostInfo{45123, "secret", 4242}));
  EXPECT_EQ(RemoteHostInfo::defaultDir("/home/u"), "/home/u/.quv/remote");
}

TEST(RemoteHostInfo, UnsafeFilesAndFoldersAreRefusedInCheckOrder) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir)> spoil;
    Problem problem;
  };
  const Case cases[] = {
      {"missing", [](const fs::path& dir) { fs::remove(dir / "host.json"); }, Problem::missing},
      {"folder missing", [](const fs::path& dir) { fs::remove_all(dir); }, Problem::missing},
      {"0644", [](const fs::path& dir) { ::chmod((dir / "host.json").c_str(), 0644); }, Problem::notPrivate},
      {"0640 and a link-free folder 0775",
       [](const fs::path& dir) {
         ::chmod((dir / "host.json").c_str(), 0640);
         ::chmod(dir.c_str(), 0775);
       },
       Problem::notPrivate},
      {"link to a private file",
       [](const fs::path& dir) {
         fs::rename(dir / "host.json", dir / "real.json");
         fs::create_symlink(dir / "real.json", dir / "host.json");
       },
       Problem::notRegular},
      {"folder", [](const fs::path& dir) {
         fs::remove(dir / "host.json");
         fs::create_directory(dir / "host.json");
       }, Problem::notRegular},
      {"FIFO", [](const fs::path& dir) {
         fs::remove(dir / "host.json");
         ::mkfifo((dir / "host.json").c_str(), 0600);
       }, Problem::notRegular},
      {"folder 0775", [](const fs::path& dir) { ::chmod(dir.c_str(), 0775); }, Problem::folderNotPrivate},
      {"folder 0757", [](const fs::path& dir) { ::chmod(dir.c_str(), 0757); }, Problem::folderNotPrivate},
  };
  for (const auto& c : cases) {
    test::TempDir tmp;
    const fs::path dir = hostFolder(tmp);
    c.spoil(dir);
    EXPECT_EQ(RemoteHostInfo::read(dir.string()), std::unexpected(c.problem)) << c.name;
  }
  // The folder given is a link to a private folder.
  test::TempDir tmp;
  const fs::path dir = hostFolder(tmp);
  fs::create_directory_symlink(dir, tmp.path() / "linked");
  EXPECT_EQ(RemoteHostInfo::read((tmp.path() / "linked").string()), std::unexpected(Problem::folderNotPrivate));
}

TEST(RemoteHostInfo, FilesOfAnotherUserAreNotMine) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  test::TempDir tmp;
  const fs::path dir = hostFolder(tmp);
  ASSERT_EQ(::chown((dir / "host.json").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  EXPECT_EQ(RemoteHostInfo::read(dir.string()), std::unexpected(Problem::notMine));

  test::TempDir other;
  const fs::path otherDir = hostFolder(other);
  ASSERT_EQ(::chown(otherDir.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  EXPECT_EQ(RemoteHostInfo::read(otherDir.string()), std::unexpected(Problem::folderNotPrivate));
}

TEST(RemoteHostInfo, ContentRules) {
  struct Case {
    std::string content;
    std::expected<RemoteHostInfo, Problem> result;
  };
  const auto unreadable = std::unexpected(Problem::unreadable);
  const Case cases[] = {
      {R"({"port": 1, "token": "t"})", RemoteHostInfo{1, "t", 0}},
      {R"({"port": 65535, "token": "t", "pid": "12"})", RemoteHostInfo{65535, "t", 0}},
      {R"({"port": 80.0, "token": "t", "pid": 7.5})", RemoteHostInfo{80, "t", 0}},
      {R"({"port": 0, "token": "t"})", unreadable},
      {R"({"port": 65536, "token": "t"})", unreadable},
      {R"({"port": -80, "token": "t"})", unreadable},
      {R"({"port": 80.5, "token": "t"})", unreadable},
      {R"({"port": "80", "token": "t"})", unreadable},
      {R"({"token": "t"})", unreadable},
      {R"({"port": 80, "token": ""})", unreadable},
      {R"({"port": 80, "token": 5})", unreadable},
      {R"({"port": 80})", unreadable},
      {R"([80, "t"])", unreadable},
      {"", unreadable},
      {"{\"port\": 80, \"token\": \"t\"", unreadable},
      {R"({"port": 80, "token": "t", "pad": ")" + std::string(70 * 1024, 'x') + "\"}", unreadable},
  };
  for (const auto& c : cases) {
    test::TempDir tmp;
    EXPECT_EQ(RemoteHostInfo::read(hostFolder(tmp, c.content).string()), c.result) << c.content.substr(0, 80);
  }
}

}  // namespace
}  // namespace quv
