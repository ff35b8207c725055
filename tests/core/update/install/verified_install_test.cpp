// The verified install of signed release archives into a temporary install root: the good path, the archives
// a hostile or broken release could hold, tampered bytes, and a folder swapped or a quit while it unpacks.
#include "core/update/install/verified_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/signed_release.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using test::ArchiveEntry;

// The name goes into the signed sums and is also the file name in the download folder. It stays at
// 1.5.0 even when a test releases 1.6.0, so the version does not come from it.
const std::string kName = "quv-linux_1.5.0_x86_64.tar.gz";

// Each test gets its own temporary root in which 1.4.0 is installed and current. Only the signer
// is shared, so all releases built by release() carry a signature from the one key that install()
// accepts.
class VerifiedInstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { signer = new test::ReleaseSigner; }
  static void TearDownTestSuite() { delete signer; }

  VerifiedInstallTest() {
    dir.write("quv/versions/1.4.0/VERSION", "1.4.0\n");
    dir.write("quv/versions/1.4.0/bin/quv", "old");
    // The target is relative to the root, which is why link() can be compared with plain text such
    // as "versions/1.4.0".
    std::filesystem::create_directory_symlink("versions/1.4.0", root() / "current");
    location = InstallLocation{root(), "1.4.0"};
  }

  std::filesystem::path root() const { return dir.path() / "quv"; }
  // Reads the stored target without following it. A missing link, or a name that is not a link,
  // throws and so fails the test.
  std::string link(std::string_view name) const { return std::filesystem::read_symlink(root() / name).string(); }

  // The release of `entries`, signed, with its archive written to the download folder.
  DownloadedRelease release(const std::vector<ArchiveEntry>& entries, std::string_view version = "1.5.0") {
    // The sums are made from exactly these bytes, so an archive with bad contents is still
    // correctly signed. `version` is only what the release claims and must parse; the VERSION
    // entry inside the archive is set separately, which lets a test make the two disagree. Each
    // call writes to the same path, so install a release before building the next one.
    const std::string archive = test::packRelease(entries);
    const test::SignedFiles signedFiles = signer->sign(kName, archive);
    return DownloadedRelease{*AppVersion::parse(version), dir.write("download/" + kName, archive), kName,
                             signedFiles.sums, signedFiles.signature};
  }
  std::expected<std::filesystem::path, UpdateError> install(const DownloadedRelease& r, std::stop_token stop = {},
                                                            const InstallHooks& hooks = {}) {
    // The suite's key is the only accepted one. A default stop token can never ask for a stop, and
    // default hooks leave the unpacking undisturbed.
    return verifiedInstall(location, r, {signer->publicKey()}, std::move(stop), hooks);
  }
  // Nothing changed: current still names 1.4.0, no new version, no incoming folder left.
  void expectUnchanged() const {
    EXPECT_EQ(link("current"), "versions/1.4.0");
    EXPECT_FALSE(std::filesystem::exists(root() / "previous", ignored));
    EXPECT_EQ(test::namesIn(root() / "versions"), std::vector<std::string>{"1.4.0"});
  }

  static test::ReleaseSigner* signer;
  test::TempDir dir;
  InstallLocation location;
  // Takes the error of the non-throwing exists(); mutable because expectUnchanged() is const.
  mutable std::error_code ignored;
};
test::ReleaseSigner* VerifiedInstallTest::signer = nullptr;

TEST_F(VerifiedInstallTest, ASignedReleaseBecomesCurrentAndTheRunningOneStaysAsPrevious) {
  auto entries = test::releaseTree("1.5.0");
  // The leading 4 in 04755 is the set-user-ID bit. The installed file is expected at 0755, while
  // the readme below goes from 0600 to 0644: the archive's mode only decides between those two
  // results.
  entries.push_back(ArchiveEntry::file("bin/setuid-tool", "x", 04755));
  entries.push_back(ArchiveEntry::file("share/doc/readme", "plain", 0600));
  // A hard link to a regular file that the archive has already delivered is accepted, in contrast
  // to the hard links refused in the next test.
  entries.push_back(ArchiveEntry::hardLink("share/doc/again", "share/doc/readme"));
  auto installed = install(release(entries));
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(*installed, root() / "versions/1.5.0");
  EXPECT_EQ(link("current"), "versions/1.5.0");
  EXPECT_EQ(link("previous"), "versions/1.4.0");
  EXPECT_EQ(test::namesIn(root() / "versions"), (std::vector<std::string>{"1.4.0", "1.5.0"}));
  EXPECT_EQ(dir.read("quv/current/VERSION"), "1.5.0\n");
  EXPECT_EQ(dir.read("quv/versions/1.4.0/bin/quv"), "old");
  // Modes are ours: set-user bits and the archive's own permissions do not arrive.
  EXPECT_EQ(test::modeOf(root() / "versions/1.5.0/bin/quv"), 0755u);
  EXPECT_EQ(test::modeOf(root() / "versions/1.5.0/bin/setuid-tool"), 0755u);
  EXPECT_EQ(test::modeOf(root() / "versions/1.5.0/VERSION"), 0644u);
  EXPECT_EQ(test::modeOf(root() / "versions/1.5.0/share/doc/readme"), 0644u);
  EXPECT_EQ(test::modeOf(root() / "versions/1.5.0/bin"), 0755u);
  EXPECT_EQ(std::filesystem::read_symlink(root() / "versions/1.5.0/lib/libquv-browser.so"), "libquv-browser.so.1");
  EXPECT_EQ(dir.read("quv/versions/1.5.0/share/doc/again"), "plain");
  // The lock file stays in the root after the install has finished.
  EXPECT_TRUE(std::filesystem::exists(root() / ".lock"));

  // The next version moves both links on.
  auto next = release(test::releaseTree("1.6.0"), "1.6.0");
  // `location` still says 1.4.0 here, yet previous must become 1.5.0. The previous link therefore
  // follows what current named before the install, not the version in `location`.
  ASSERT_TRUE(install(next)) << "1.6.0";
  EXPECT_EQ(link("current"), "versions/1.6.0");
  EXPECT_EQ(link("previous"), "versions/1.5.0");
}

// Every archive here has a valid signature and digest, so a refusal can only come from its
// contents. After each one, both the install root and a folder beside it must be as they were.
TEST_F(VerifiedInstallTest, HostileOrIncompleteArchivesAreRefusedWithTheirCause) {
  // Adds entries to an otherwise good tree. With `first` they come before the tree's own, so that
  // a link named bin is met before the files that belong under bin.
  auto with = [](std::vector<ArchiveEntry> extra, bool first = false) {
    auto entries = test::releaseTree("1.5.0");
    entries.insert(first ? entries.begin() : entries.end(), extra.begin(), extra.end());
    return entries;
  };
  // The message names the entry as the archive spells it, for example "bin/../../x", not a
  // normalized path.
  auto refused = [](std::string_view entry) {
    return "업데이트 묶음에 허용되지 않는 항목이 있습니다: " + std::string(entry);
  };
  ArchiveEntry fifo{"bin/pipe", ArchiveEntry::Kind::fifo, {}, 0644};
  ArchiveEntry device{"dev/null", ArchiveEntry::Kind::device, {}, 0666};
  const std::string outside = (dir.path() / "outside").string();
  struct Case {
    std::string what;
    std::vector<ArchiveEntry> entries;
    std::string cause;
  };
  // Paths are judged by where they lead. "lib/out" to "../../outside" climbs from lib to the top
  // and then out. "lib/up" to "../here/.." looks harmless as text, since here/.. cancels out, but
  // here is a link to ".", so the last step leaves the tree. The later rows hold no forbidden
  // entry and fail on the finished tree: bin/quv must be a regular file that the archive marks
  // executable, and VERSION must match the release, its newline left out of the message.
  const std::vector<Case> cases = {
      {"parent", with({ArchiveEntry::file("../x", "escaped")}), refused("../x")},
      {"inner parent", with({ArchiveEntry::file("bin/../../x", "escaped")}), refused("bin/../../x")},
      {"absolute", with({ArchiveEntry::file(outside + "/x", "escaped")}), refused(outside + "/x")},
      {"link out", with({ArchiveEntry::link("lib/out", "../../outside")}), refused("lib/out")},
      {"absolute link", with({ArchiveEntry::link("lib/out", outside)}), refused("lib/out")},
      {"link out through a link", with({ArchiveEntry::link("here", "."), ArchiveEntry::link("lib/up", "../here/..")}),
       refused("lib/up")},
      {"file under a linked folder",
       with({ArchiveEntry::link("docs", "lib"), ArchiveEntry::file("docs/x", "through")}), refused("docs/x")},
      {"file under a link out", with({ArchiveEntry::link("bin", "../../outside")}, true), refused("bin")},
      {"hard link out", with({ArchiveEntry::hardLink("bin/passwd", "../../outside/target")}), refused("bin/passwd")},
      {"absolute hard link", with({ArchiveEntry::hardLink("bin/passwd", outside + "/target")}), refused("bin/passwd")},
      {"hard link to a link", with({ArchiveEntry::hardLink("bin/l", "lib/libquv-browser.so")}), refused("bin/l")},
      {"device", with({device}), refused("dev/null")},
      {"fifo", with({fifo}), refused("bin/pipe")},
      {"no program", {ArchiveEntry::file("VERSION", "1.5.0\n")}, "내려받은 묶음에 quv 실행 파일이 없습니다"},
      {"program not executable", {ArchiveEntry::file("VERSION", "1.5.0"), ArchiveEntry::file("bin/quv", "x", 0644)},
       "내려받은 묶음에 quv 실행 파일이 없습니다"},
      {"program is a link", {ArchiveEntry::file("VERSION", "1.5.0"), ArchiveEntry::file("bin/real", "x", 0755),
                             ArchiveEntry::link("bin/quv", "real")},
       "내려받은 묶음에 quv 실행 파일이 없습니다"},
      {"wrong version", {ArchiveEntry::file("VERSION", "1.4.9\n"), ArchiveEntry::file("bin/quv", "x", 0755)},
       "업데이트 묶음의 버전(1.4.9)이 1.5.0과 다릅니다"},
      {"no version", {ArchiveEntry::file("bin/quv", "x", 0755)}, "업데이트 묶음의 버전()이 1.5.0과 다릅니다"},
  };
  for (const Case& c : cases) {
    // Made anew for each case with one known file, so that anything written, replaced or deleted
    // through an escape shows up in the checks below.
    std::filesystem::create_directory(outside);
    dir.write("outside/target", "secret");
    auto installed = install(release(c.entries));
    // An ASSERT, because error() may only be read when there is no value.
    ASSERT_FALSE(installed) << c.what;
    EXPECT_EQ(installed.error().message, c.cause) << c.what;
    expectUnchanged();
    EXPECT_EQ(test::namesIn(outside), std::vector<std::string>{"target"}) << c.what;
    EXPECT_EQ(dir.read("outside/target"), "secret") << c.what;
    // Comparing the whole listing also catches a file dropped beside the install root under an
    // unexpected name.
    EXPECT_EQ(test::namesIn(dir.path()), (std::vector<std::string>{"download", "outside", "quv"})) << c.what;
    std::filesystem::remove_all(outside);
  }
}

// Each case is a copy of one good release with a single part changed, so the expected cause
// belongs to that part alone.
TEST_F(VerifiedInstallTest, OnlyTheSignedBytesOfAListedArchiveAreInstalled) {
  auto good = release(test::releaseTree("1.5.0"));
  struct Case {
    std::string what;
    DownloadedRelease release;
    std::string cause;
  };
  DownloadedRelease otherKey = good;
  // A new signer has its own key: the signature is well formed and covers the right sums, but is
  // not from the accepted key.
  otherKey.signature = test::ReleaseSigner().signature(good.sums);
  DownloadedRelease unlisted = good;
  // Only the name changes. The archive is still the signed one, so this shows that the digest is
  // looked up by archiveName.
  unlisted.archiveName = "quv-linux_1.5.0_aarch64.tar.gz";
  DownloadedRelease noSignature = good;
  noSignature.signature.clear();
  const std::string bytes = dir.read("download/" + kName);
  DownloadedRelease altered = good;
  std::string flipped = bytes;
  // Changes the lowest bit of the middle byte and keeps the length, so only the digest can tell.
  // The altered copies go to folders of their own, which leaves the good archive intact for the
  // last install.
  flipped[flipped.size() / 2] ^= 0x01;
  altered.archive = dir.write("altered/" + kName, flipped);
  DownloadedRelease trailing = good;
  // The gzip data is complete before the extra bytes, so an unpacker could stop without noticing
  // them; the digest has to cover the file to its end.
  trailing.archive = dir.write("trailing/" + kName, bytes + "appended");
  DownloadedRelease truncated = good;
  truncated.archive = dir.write("truncated/" + kName, bytes.substr(0, bytes.size() - 40));
  const std::string sigInvalid = "업데이트의 서명이 맞지 않아 설치하지 않았습니다. 내려받은 파일은 지웠습니다.";
  const std::string mismatch = "내려받은 파일의 SHA-256이 맞지 않습니다";
  const std::vector<Case> cases = {
      {"another key", otherKey, sigInvalid},
      {"no signature", noSignature, sigInvalid},
      {"not listed", unlisted, "sha256sums.txt에 quv-linux_1.5.0_aarch64.tar.gz가 없습니다"},
      {"a flipped bit", altered, mismatch},
      {"bytes after the archive", trailing, mismatch},
      {"cut short", truncated, mismatch},
  };
  for (const Case& c : cases) {
    // Nothing of bytes that are not the signed ones is ever unpacked.
    int unpacked = 0;
    InstallHooks hooks;
    hooks.afterEntry = [&](std::string_view, const std::filesystem::path&) { ++unpacked; };
    auto installed = install(c.release, {}, hooks);
    ASSERT_FALSE(installed) << c.what;
    EXPECT_EQ(installed.error().message, c.cause) << c.what;
    EXPECT_EQ(unpacked, 0) << c.what;
    expectUnchanged();
  }
  // Only a regular file is read, never through a link.
  DownloadedRelease linked = good;
  linked.archive = dir.path() / "linked.tar.gz";
  // The link leads to the good archive, so its bytes would pass; the link itself is the reason for
  // the refusal.
  std::filesystem::create_symlink(good.archive, linked.archive);
  ASSERT_FALSE(install(linked));
  DownloadedRelease fifo = good;
  fifo.archive = dir.path() / "fifo.tar.gz";
  // Opening a FIFO for reading normally waits for a writer. None comes here, so an install that
  // opened it that way would hang the test.
  ASSERT_EQ(mkfifo(fifo.archive.c_str(), 0600), 0);
  ASSERT_FALSE(install(fifo));
  expectUnchanged();
  // The untouched release still installs, so the refusals above came from the changes and left
  // nothing behind that blocks a later install.
  EXPECT_TRUE(install(good));
}

TEST_F(VerifiedInstallTest, AnIncomingFolderSwappedForALinkWhileUnpackingChangesNothing) {
  const auto outside = dir.path() / "outside";
  std::filesystem::create_directory(outside);
  bool swapped = false;
  InstallHooks hooks;
  hooks.afterEntry = [&](std::string_view, const std::filesystem::path& incoming) {
    if (swapped) return;
    swapped = true;
    // A rename keeps the same directory. Writes through an already open directory handle land in
    // "moved", while writes by path would follow the new link into `outside`.
    std::filesystem::rename(incoming, dir.path() / "moved");
    std::filesystem::create_directory_symlink(outside, incoming);
  };
  auto installed = install(release(test::releaseTree("1.5.0")), {}, hooks);
  // Without this, a hook that never ran could be taken for a refusal of the swap.
  ASSERT_TRUE(swapped);
  ASSERT_FALSE(installed);
  EXPECT_TRUE(test::namesIn(outside).empty());
  EXPECT_EQ(link("current"), "versions/1.4.0");
  EXPECT_FALSE(std::filesystem::exists(root() / "versions/1.5.0", ignored));
  // What was written went into the folder that was moved away, not through the link.
  EXPECT_EQ(dir.read("moved/VERSION"), "1.5.0\n");
}

TEST_F(VerifiedInstallTest, AnArchiveRewrittenWhileItUnpacksIsCaughtByTheDigestOfWhatWasRead) {
  auto entries = test::releaseTree("1.5.0");
  // Bytes that do not compress, so that the archive is read in several pieces.
  std::string noise(3 << 20, '\0');
  std::uint32_t state = 1;
  // A fixed seed gives the same bytes on each run. The 32-bit state wraps on overflow, and the
  // shift by 24 keeps its top byte, the best mixed part of such a generator.
  for (char& c : noise) c = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
  // Added last, so about 3 MiB of archive still lie ahead when the hook runs after the first entry
  // and changes the tail.
  entries.push_back(ArchiveEntry::file("share/noise", noise));
  const DownloadedRelease r = release(entries);
  InstallHooks hooks;
  bool rewritten = false;
  hooks.afterEntry = [&](std::string_view, const std::filesystem::path&) {
    if (rewritten) return;
    rewritten = true;
    // The same file, its tail changed in place after the bytes were proven once.
    std::fstream file(r.archive, std::ios::in | std::ios::out | std::ios::binary);
    // Overwrites bytes 64 to 33 from the end, so the length stays the same. The stream closes when
    // the hook returns, which puts the change on disk before unpacking goes on.
    file.seekp(-64, std::ios::end);
    file.write(std::string(32, '\0').data(), 32);
  };
  auto installed = install(r, {}, hooks);
  ASSERT_TRUE(rewritten);
  ASSERT_FALSE(installed);
  // The first check passed, or no entry would have been unpacked. The same message now shows that
  // the bytes are hashed again as they are read for unpacking.
  EXPECT_EQ(installed.error().message, "내려받은 파일의 SHA-256이 맞지 않습니다");
  expectUnchanged();
}

TEST_F(VerifiedInstallTest, AStopBetweenEntriesEndsTheInstallBeforeTheNextEntry) {
  std::stop_source stop;
  std::vector<std::string> written;
  InstallHooks hooks;
  hooks.afterEntry = [&](std::string_view entry, const std::filesystem::path&) {
    written.emplace_back(entry);
    // Asked for while the install is running, after VERSION is written. The next entry must not
    // follow, and the partly filled folder must be gone.
    stop.request_stop();
  };
  auto installed = install(release(test::releaseTree("1.5.0")), stop.get_token(), hooks);
  ASSERT_FALSE(installed);
  EXPECT_EQ(written, std::vector<std::string>{"VERSION"});
  expectUnchanged();
}

}  // namespace
}  // namespace quv
