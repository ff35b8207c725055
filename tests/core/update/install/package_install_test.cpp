// The release artefact as the package target makes it (cmake/PackageRelease.cmake over an installed tree) and
// as scripts/install puts it into a home: the archive, once its list is signed, passes the verified install,
// and the installed tree is an install the updater may replace, with its command and desktop entry.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/update/install/install_location.h"
#include "core/update/install/verified_install.h"
#include "support/signed_release.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

class PackageInstall : public ::testing::Test {
 protected:
  // The tree an install of the build gives, packed as `version`; the archive's path.
  std::filesystem::path package(std::string_view version) {
    const std::string inst = "inst-" + std::string(version) + "/";
    dir.write(inst + "bin/quv", "#!/bin/sh\necho quv " + std::string(version) + "\n");
    dir.write(inst + "bin/quv-update-helper", "#!/bin/sh\n");
    for (const char* program : {"bin/quv", "bin/quv-update-helper"}) {
      std::filesystem::permissions(dir.path() / inst / program, std::filesystem::perms::owner_all |
                                                                   std::filesystem::perms::group_read |
                                                                   std::filesystem::perms::group_exec);
    }
    dir.write(inst + "share/applications/quv.desktop", "[Desktop Entry]\nName=quv\nExec=quv\n");
    const std::filesystem::path out = dir.path() / ("out-" + std::string(version));
    const std::string command = "cmake -DVERSION=" + std::string(version) + " -DOUT='" + out.string() +
                                "' -DINSTALLED='" + (dir.path() / inst).string() + "' -P '" QUV_SOURCE_DIR
                                "/cmake/PackageRelease.cmake' >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return out / ("quv-linux_" + std::string(version) + "_x86_64.tar.gz");
  }
  int install(const std::filesystem::path& archive) {
    const std::string command = "HOME='" + home().string() + "' bash '" QUV_SOURCE_DIR "/scripts/install' '" +
                                archive.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str());
  }
  std::filesystem::path home() const { return dir.path() / "home"; }
  std::filesystem::path root() const { return home() / ".local/opt/quv"; }

  test::TempDir dir;
};

TEST_F(PackageInstall, ThePackedReleaseSignedPassesTheVerifiedInstall) {
  const auto archive = package("1.5.0");
  const std::string sums = dir.read(archive.parent_path().filename() / "sha256sums.txt");
  const std::string name = archive.filename().string();
  EXPECT_EQ(sums.substr(64), "  " + name + "\n");
  test::ReleaseSigner signer;
  dir.write("quv/versions/1.4.0/VERSION", "1.4.0\n");
  dir.write("quv/versions/1.4.0/bin/quv", "old");
  std::filesystem::create_directory_symlink("versions/1.4.0", dir.path() / "quv/current");
  auto installed = verifiedInstall(InstallLocation{dir.path() / "quv", "1.4.0"},
                                   DownloadedRelease{*AppVersion::parse("1.5.0"), archive, name, sums,
                                                     signer.signature(sums)},
                                   {signer.publicKey()});
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(dir.read("quv/current/VERSION"), "1.5.0\n");
  EXPECT_EQ(dir.read("quv/current/share/applications/quv.desktop"), "[Desktop Entry]\nName=quv\nExec=quv\n");
}

TEST_F(PackageInstall, TheInstallScriptMakesAnInstallTheUpdaterMayReplace) {
  ASSERT_EQ(install(package("1.5.0")), 0);
  auto location = InstallLocation::writable(root() / "versions/1.5.0/bin/quv", 0);
  ASSERT_TRUE(location) << location.error().message;
  EXPECT_EQ(std::filesystem::read_symlink(root() / "current"), "versions/1.5.0");
  EXPECT_EQ(std::filesystem::read_symlink(home() / ".local/bin/quv"), root() / "current/bin/quv");
  EXPECT_EQ(dir.read("home/.local/share/applications/quv.desktop"),
            "[Desktop Entry]\nName=quv\nExec=" + (home() / ".local/bin/quv").string() + "\n");
  // A later release becomes current; the one before stays as previous.
  ASSERT_EQ(install(package("1.6.0")), 0);
  EXPECT_EQ(std::filesystem::read_symlink(root() / "current"), "versions/1.6.0");
  EXPECT_EQ(std::filesystem::read_symlink(root() / "previous"), "versions/1.5.0");
  EXPECT_EQ(test::namesIn(root()), (std::vector<std::string>{"current", "previous", "versions"}));
  EXPECT_EQ(test::namesIn(root() / "versions"), (std::vector<std::string>{"1.5.0", "1.6.0"}));
  // Something that is no release changes nothing.
  dir.write("junk.tar.gz", "not an archive");
  EXPECT_NE(install(dir.path() / "junk.tar.gz"), 0);
  EXPECT_EQ(std::filesystem::read_symlink(root() / "current"), "versions/1.6.0");
  EXPECT_EQ(test::namesIn(root() / "versions"), (std::vector<std::string>{"1.5.0", "1.6.0"}));
}

}  // namespace
}  // namespace quv
