// The downloads of a release from the fake update repository: statuses, redirects, the signature's limits, the
// proven checksum list, and the ready folder that a download ahead of time fills.
#include "core/update/install/update_download.h"

#include <gtest/gtest.h>

#include "core/update/check/release_sign.h"
#include "core/update/install/ready_folder.h"
#include "support/fake_update_repository.h"
#include "support/signed_release.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

const AppVersion kVersion = *AppVersion::parse("1.5.0");

class UpdateDownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { signer = new test::ReleaseSigner; }
  static void TearDownTestSuite() { delete signer; }

  UpdateDownloadTest() {
    archive = test::packRelease(test::releaseTree("1.5.0"));
    repo.publish(false, "1.5.0", name(), archive, *signer);
  }
  static std::string name() { return UpdateSource::artifactName(kVersion); }
  UpdateSource source() const { return UpdateSource{repo.releaseBase(), false}; }
  std::string folderPath() const { return test::FakeUpdateRepository::versionPath(false, "1.5.0"); }
  std::vector<std::string> keys() const { return {signer->publicKey()}; }
  std::vector<std::string> requested() const {
    std::vector<std::string> names;
    for (const auto& target : repo.targets()) names.push_back(target.substr(target.rfind('/') + 1));
    return names;
  }

  static test::ReleaseSigner* signer;
  test::FakeUpdateRepository repo;
  test::TempDir dir;
  std::string archive;
};
test::ReleaseSigner* UpdateDownloadTest::signer = nullptr;

TEST_F(UpdateDownloadTest, AFileArrivesWholeOnlyOn200AndLeavesNoPartBehindOtherwise) {
  const auto destination = dir.path() / name();
  ASSERT_TRUE(UpdateDownload::file(source().artifactURL(kVersion), destination));
  EXPECT_EQ(dir.read(name()), archive);
  EXPECT_EQ(test::modeOf(destination), 0600u);

  // A failed download leaves what was there before and nothing else.
  repo.setStatus(folderPath() + "/" + name(), 500);
  auto failed = UpdateDownload::file(source().artifactURL(kVersion), destination);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "quv-linux_1.5.0_x86_64.tar.gz를 받지 못했습니다 (500)");
  EXPECT_EQ(dir.read(name()), archive);
  EXPECT_EQ(test::namesIn(dir.path()), std::vector<std::string>{name()});

  // Stopped: nothing asked, nothing left, and no connection failure to retry.
  std::stop_source stop;
  stop.request_stop();
  const std::size_t asked = repo.requestCount();
  failed = UpdateDownload::file(source().artifactURL(kVersion), dir.path() / "stopped", stop.get_token());
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().isConnection());
  EXPECT_EQ(repo.requestCount(), asked);
  EXPECT_EQ(test::namesIn(dir.path()), std::vector<std::string>{name()});

  // A server that is gone: the session's text, marked as a connection failure.
  repo.refuse();
  failed = UpdateDownload::file(source().artifactURL(kVersion), dir.path() / "other");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().isConnection());
  EXPECT_EQ(test::namesIn(dir.path()), std::vector<std::string>{name()});
}

TEST_F(UpdateDownloadTest, RedirectsAreFollowedOnlyWhileTheyStayOnTheWeb) {
  test::FakeUpdateRepository secure({.tls = true});
  secure.publish(false, "1.5.0", name(), archive, *signer);
  const std::string insecure = "업데이트 서버가 https에서 http로 넘기려 해서 거부했습니다. 지금 버전은 그대로입니다.";
  const std::string path = folderPath() + "/" + name();

  // http to https is fine.
  repo.redirect(path, secure.serverURL() + path);
  ASSERT_TRUE(UpdateDownload::file(repo.serverURL() + path, dir.path() / "a"));
  EXPECT_EQ(dir.read("a"), archive);

  // https to http is refused before the plain server is asked, and before any status is looked at.
  const std::size_t plainBefore = repo.requestCount();
  secure.redirect(path, repo.serverURL() + path);
  auto refused = UpdateDownload::file(secure.serverURL() + path, dir.path() / "b");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, insecure);
  EXPECT_EQ(repo.requestCount(), plainBefore);
  auto signature = UpdateDownload::signature(secure.serverURL() + path);
  ASSERT_FALSE(signature);
  EXPECT_EQ(signature.error().message, insecure);
  EXPECT_EQ(repo.requestCount(), plainBefore);

  // Off the web altogether, from either.
  repo.redirect(path, "ftp://127.0.0.1/x");
  refused = UpdateDownload::file(repo.serverURL() + path, dir.path() / "c");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, insecure);
  EXPECT_EQ(test::namesIn(dir.path()), std::vector<std::string>{"a"});
}

TEST_F(UpdateDownloadTest, ASignatureIsReadUpTo4096BytesAndAbsentOn404) {
  const std::string sig = folderPath() + "/sha256sums.txt.sig";
  const test::SignedFiles files = signer->sign(name(), archive);
  // Padded with spaces to exactly 4,096 bytes: read and verified.
  std::string padded = files.signature;
  padded.resize(4096, ' ');
  repo.put(sig, padded);
  repo.put(folderPath() + "/sha256sums.txt", files.sums);
  auto proven = UpdateDownload::verifiedSums(source(), kVersion, dir.path(), keys());
  ASSERT_TRUE(proven) << proven.error().message;
  EXPECT_EQ(proven->sums, files.sums);
  EXPECT_EQ(dir.read("sha256sums.txt.sig"), padded);
  EXPECT_EQ(test::modeOf(dir.path() / "sha256sums.txt.sig"), 0600u);

  // One byte more is refused before any verification.
  repo.put(sig, padded + " ");
  auto big = UpdateDownload::signature(source().sigURL(kVersion));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message, "업데이트의 서명이 맞지 않아 설치하지 않았습니다. 내려받은 파일은 지웠습니다.");
  // Not UTF-8.
  repo.put(sig, "\xff\xfe");
  EXPECT_FALSE(UpdateDownload::signature(source().sigURL(kVersion)));
  // None published.
  repo.setStatus(sig, 404);
  auto none = UpdateDownload::signature(source().sigURL(kVersion));
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  repo.setStatus(sig, 503);
  auto other = UpdateDownload::signature(source().sigURL(kVersion));
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().message, "sha256sums.txt.sig를 받지 못했습니다 (503)");
}

TEST_F(UpdateDownloadTest, AChecksumListIsKeptOnlyWhenItsSignatureVerifies) {
  const std::string sig = folderPath() + "/sha256sums.txt.sig";
  struct Case {
    std::string what;
    std::function<void()> arrange;
    std::string cause;
  };
  const std::string invalid = "업데이트의 서명이 맞지 않아 설치하지 않았습니다. 내려받은 파일은 지웠습니다.";
  const std::vector<Case> cases = {
      {"missing", [&] { repo.setStatus(sig, 404); },
       "업데이트의 서명 파일(sha256sums.txt.sig)이 없어 설치하지 않았습니다."},
      {"another key", [&] { repo.put(sig, test::ReleaseSigner().signature(signer->sign(name(), archive).sums)); }, invalid},
      {"not UTF-8 but signed",
       [&] {
         const std::string sums = "\xff " + std::string(64, 'a') + "  " + name() + "\n";
         repo.put(folderPath() + "/sha256sums.txt", sums);
         repo.put(sig, signer->signature(sums));
       },
       invalid},
  };
  for (const Case& c : cases) {
    repo.publish(false, "1.5.0", name(), archive, *signer);
    repo.setStatus(sig, 0);
    c.arrange();
    auto proven = UpdateDownload::verifiedSums(source(), kVersion, dir.path(), keys());
    ASSERT_FALSE(proven) << c.what;
    EXPECT_EQ(proven.error().message, c.cause) << c.what;
    EXPECT_TRUE(test::namesIn(dir.path()).empty()) << c.what;
  }
}

TEST_F(UpdateDownloadTest, TheReadyFolderHoldsAProvenReleaseAndNothingElse) {
  const auto data = dir.path() / "data";
  ASSERT_TRUE(ReadyFolder::fill(data, source(), kVersion, keys()));
  EXPECT_EQ(requested(), (std::vector<std::string>{"sha256sums.txt", "sha256sums.txt.sig", name()}));
  auto ready = ReadyFolder::find(data, kVersion);
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->archive, data / "update-ready/1.5.0" / name());
  EXPECT_EQ(test::modeOf(data / "update-ready"), 0700u);
  EXPECT_EQ(test::modeOf(data / "update-ready/1.5.0"), 0700u);
  EXPECT_EQ(dir.read("data/update-ready/1.5.0/verified"), "sig-v1");
  EXPECT_TRUE(ReleaseSign::verifyFile(ready->sums, ready->signature, keys(), ready->archive, name()));
  EXPECT_FALSE(ReadyFolder::find(data, *AppVersion::parse("1.5.1")));

  // The ready folder reached through a link is none: another folder's files never pass as ours.
  std::filesystem::rename(data / "update-ready", dir.path() / "elsewhere");
  std::filesystem::create_directory_symlink(dir.path() / "elsewhere", data / "update-ready");
  EXPECT_FALSE(ReadyFolder::find(data, kVersion));
  std::filesystem::remove(data / "update-ready");
  std::filesystem::rename(dir.path() / "elsewhere", data / "update-ready");
  ASSERT_TRUE(ReadyFolder::find(data, kVersion));

  // A marker with a line end is no marker.
  dir.write("data/update-ready/1.5.0/verified", "sig-v1\n");
  EXPECT_FALSE(ReadyFolder::find(data, kVersion));

  // A failing fill for another version still removes the older one first; a release without a signature
  // costs no archive download.
  const AppVersion other = *AppVersion::parse("1.6.0");
  repo.publish(false, "1.6.0", UpdateSource::artifactName(other), archive, *signer);
  repo.setStatus(test::FakeUpdateRepository::versionPath(false, "1.6.0") + "/sha256sums.txt.sig", 404);
  const std::size_t before = repo.requestCount();
  ASSERT_FALSE(ReadyFolder::fill(data, source(), other, keys()));
  EXPECT_FALSE(std::filesystem::exists(data / "update-ready"));
  EXPECT_EQ(repo.requestCount(), before + 2);

  // Altered bytes on the server: no marker, no folder.
  repo.put(folderPath() + "/" + name(), archive + "x");
  auto altered = ReadyFolder::fill(data, source(), kVersion, keys());
  ASSERT_FALSE(altered);
  EXPECT_EQ(altered.error().message, "내려받은 파일의 SHA-256이 맞지 않습니다");
  EXPECT_FALSE(std::filesystem::exists(data / "update-ready"));
}

}  // namespace
}  // namespace quv
