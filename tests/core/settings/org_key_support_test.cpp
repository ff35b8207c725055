// The imported organisation key file, with keys and signatures made by OpenSSL: the states and their rows,
// an import that stores a 0600 byte copy over an older file, failed checks and unreadable sources that
// keep it, removal, and the institution name.
#include "core/settings/org_key_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

#include "engine/account/ed25519_keys.h"
#include "engine/base/base64.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono;
using Rows = std::vector<AccountSummary::Row>;

// Earlier than the "expires" date in kPayload, so the same signed file is valid at this moment and
// expired once a test passes a time in 2027.
const WallTime kNow = sys_days{2026y / June / 1};
const std::string kPayload =
    R"({"org":"acme","name":"ACME Corp","auth":{"url":"https://login.acme.test","client_id":"quv-desktop"},)"
    R"("api":{"url":"https://api.acme.test"},"update":{"url":"https://nexus.acme.test"},"expires":"2026-12-31"})";
// Leaves out name, client_id, update and expires. Tests use it to reach the fallbacks: the org id
// stands in for the name, and the client id has to come from the build.
const std::string kBarePayload =
    R"({"org":"acme","auth":{"url":"https://login.acme.test"},"api":{"url":"https://api.acme.test"}})";

// Each test gets its own folder and key pair, and a build whose only trusted key is that pair's
// public half. A test that needs another trust setting changes build_, since the store takes the
// build as an argument on each call.
class OrgKeySupport : public ::testing::Test {
 protected:
  OrgKeySupport() : store_(dir_.path() / "data") {
    build_.orgPublicKeys = base64::encode(key_.publicKey());
    build_.clientID = "build-client";
  }

  // The signature covers the raw payload bytes, not their base64 text; payload and signature are
  // encoded separately afterwards. The kid comes from the same key, so the file names the key that
  // build_ trusts.
  std::string signedFile(std::string_view payload) const {
    return R"({"format":"quv-org-key/1","kid":")" + org_key::keyID(key_.publicKey()) + R"(","payload":")" +
           base64::encode(payload) + R"(","sig":")" + base64::encode(key_.sign(payload)) + R"("})";
  }
  std::string stored() const { return dir_.read("data/org-key.json"); }

  // Must stay declared before store_: members are built in declaration order, and store_ takes its
  // path from dir_.
  test::TempDir dir_;
  test::Ed25519Key key_;
  BuildSettings build_;
  OrgKeyStore store_;
};

TEST_F(OrgKeySupport, NoneImportedAndBroken) {
  EXPECT_EQ(store_.url(), dir_.path() / "data" / "org-key.json");
  EXPECT_EQ(store_.state(build_, kNow), OrgKeyState{});
  EXPECT_EQ(org_key_text::rows(OrgKeyState{}), (Rows{{"조직 키 파일", "가져오지 않음 (빌드 기본 조직 로그인)"}}));

  // An older file is replaced by a byte copy with mode 0600.
  dir_.write("data/org-key.json", "old");
  ::chmod(store_.url().c_str(), 0644);
  const std::string bytes = signedFile(kPayload);
  // The source lies outside the data folder and does not end in .json, so neither its place nor
  // its extension may decide whether it is accepted.
  const auto source = dir_.write("picked/acme.quvkey", bytes);
  auto imported = store_.importFile(source, build_, kNow);
  ASSERT_TRUE(imported) << OrgKeyStore::describe(imported.error());
  // Compared as bytes, so an import that parsed the JSON and wrote it out again with other spacing
  // or member order would fail here.
  EXPECT_EQ(stored(), bytes);
  // The replaced file had mode 0644, so the copy must not inherit the old permissions.
  EXPECT_EQ(test::modeOf(store_.url()), 0600u);
  // What importFile returns has to equal what a later state() reads back from disk; a caller can
  // show either one.
  EXPECT_EQ(store_.state(build_, kNow), *imported);
  const auto* state = std::get_if<OrgKeyState::Imported>(&imported->value);
  ASSERT_NE(state, nullptr);
  // Both the file and the build name a client id here. The file's "quv-desktop" wins over
  // "build-client".
  EXPECT_EQ(state->server.clientID, "quv-desktop");
  EXPECT_EQ(org_key_text::rows(*imported), (Rows{{"조직", "ACME Corp (acme)"},
                                                 {"서명 키", org_key::keyID(key_.publicKey())},
                                                 {"만료", "2026-12-31까지"},
                                                 {"업데이트 서버", "키 파일의 기관 Nexus"},
                                                 {"dispatch 서버", "없음"}}));

  // The same file judged later, or by a build that trusts other keys, is broken.
  const auto expired = store_.state(build_, sys_days{2027y / January / 2});
  // Nothing on disk has changed since the import. The state is judged anew on each call, so a
  // valid file turns Broken when the time passed in is after 2026-12-31.
  ASSERT_TRUE(std::holds_alternative<OrgKeyState::Broken>(expired.value));
  BuildSettings other = build_;
  // A temporary key pair supplies a well-formed public key that did not sign the file, so the list
  // parses and only the trust check can fail.
  other.orgPublicKeys = base64::encode(test::Ed25519Key().publicKey());
  EXPECT_TRUE(std::holds_alternative<OrgKeyState::Broken>(store_.state(other, kNow).value));

  // A stored file changed after signing.
  std::string tampered = bytes;
  // The searched text is 7 characters long, so the offset lands on the first character of the
  // signature. Replacing four base64 characters with four others keeps the length and the JSON
  // intact and alters only the first three signature bytes.
  tampered.replace(tampered.find(R"("sig":")") + 7, 4, "AAAA");
  dir_.write("data/org-key.json", tampered);
  const auto trusted = *org_key::trusted(build_.orgPublicKeys);
  // The expected text is taken from the loader itself, given the stored file's name. The test thus
  // checks that state() passes the loader's message on unchanged, without fixing its wording.
  const std::string message = org_key::load(tampered, "org-key.json", trusted, kNow).error().message;
  const OrgKeyState broken = store_.state(build_, kNow);
  EXPECT_EQ(broken, (OrgKeyState{OrgKeyState::Broken{message}}));
  EXPECT_EQ(org_key_text::rows(broken), (Rows{{"조직 키 파일", "쓸 수 없음 — " + message}}));
}

TEST_F(OrgKeySupport, FailedImportsKeepTheStoredFile) {
  // Not a key file at all, only a marker: after the failed imports below, the same four letters
  // must still be there.
  dir_.write("data/org-key.json", "kept");
  // No client id in the file nor in the build: the server's problem with the chosen file's name.
  build_.clientID.reset();
  // The signature is valid and the build trusts the key, so the missing client id is the one thing
  // left to refuse.
  const auto source = dir_.write("picked/bare.json", signedFile(kBarePayload));
  auto refused = store_.importFile(source, build_, kNow);
  ASSERT_FALSE(refused);
  // Loading succeeds; the error comes from asking for a server without a client id. The name "x"
  // given here does not show up in the message, and describe() puts the real file name in front.
  const std::string serverProblem =
      org_key::load(signedFile(kBarePayload), "x", *org_key::trusted(build_.orgPublicKeys), kNow)
          ->server(std::nullopt)
          .error()
          .message;
  EXPECT_EQ(OrgKeyStore::describe(refused.error()), "org: key file bare.json: " + serverProblem);

  // Not a key file, a missing file, a folder, a FIFO (refused at once, never waited on), too large a file.
  const auto garbage = dir_.write("picked/garbage.json", "{}");
  // Nobody opens this pipe for writing. A plain blocking open for reading would wait for a writer
  // and hang the test instead of failing it.
  const std::filesystem::path fifo = dir_.path() / "picked" / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // One byte over the limit, the smallest size that counts as too large.
  const auto large = dir_.write("picked/large.json", std::string(OrgKeyStore::maxImportBytes + 1, ' '));
  for (const auto& path : {garbage, dir_.path() / "picked" / "missing", dir_.path() / "picked", fifo, large}) {
    auto failed = store_.importFile(path, build_, kNow);
    EXPECT_FALSE(failed) << path;
  }
  // The loop only asked for a failure. This pins its kind for the pipe: a file error carrying the
  // path of the source, not of the stored file.
  auto fromFifo = store_.importFile(fifo, build_, kNow);
  ASSERT_FALSE(fromFifo);
  ASSERT_TRUE(std::holds_alternative<files::FileError>(fromFifo.error()));
  EXPECT_EQ(std::get<files::FileError>(fromFifo.error()).path, fifo);
  EXPECT_EQ(stored(), "kept");
}

TEST_F(OrgKeySupport, Remove) {
  // Removing when nothing is stored counts as success, so callers need not check for the file
  // first.
  ASSERT_TRUE(store_.remove());
  dir_.write("data/org-key.json", "x");
  ASSERT_TRUE(store_.remove());
  EXPECT_FALSE(std::filesystem::exists(store_.url()));
  EXPECT_EQ(store_.state(build_, kNow), OrgKeyState{});
}

// With no trusted keys in the build, the EmptyTrust argument decides: the same stored bytes are
// Broken under refuse and Imported under acceptUnchecked. The file is the bare payload, without
// the format, kid and sig wrapper that signedFile() adds.
TEST_F(OrgKeySupport, UnsignedFilesOnlyWhereTheBuildTakesThem) {
  build_.orgPublicKeys.clear();
  dir_.write("data/org-key.json", kBarePayload);
  EXPECT_TRUE(
      std::holds_alternative<OrgKeyState::Broken>(store_.state(build_, kNow, org_key::EmptyTrust::refuse).value));
  const OrgKeyState unsigned_ = store_.state(build_, kNow, org_key::EmptyTrust::acceptUnchecked);
  ASSERT_TRUE(std::holds_alternative<OrgKeyState::Imported>(unsigned_.value));
  // Shows the fallbacks for absent members: the org id "acme" as the name, no expiry, and the
  // default update server.
  EXPECT_EQ(org_key_text::rows(unsigned_, org_key::EmptyTrust::acceptUnchecked),
            (Rows{{"조직", "acme"},
                  {"서명 키", "서명 없음 (이 빌드는 서명을 확인하지 않음)"},
                  {"만료", "없음"},
                  {"업데이트 서버", "기본"},
                  {"dispatch 서버", "없음"}}));
  // The policy shapes the rows as well as the state: the same imported value gives five rows under
  // acceptUnchecked and four under refuse.
  EXPECT_EQ(org_key_text::rows(unsigned_, org_key::EmptyTrust::refuse).size(), 4u);
}

// An empty name stays empty and is not marked invalid. The length limit is tested on both sides,
// 32 kept and 33 refused, and a space or a non-ASCII letter makes the whole name "<invalid>"
// instead of being dropped from it.
TEST(Institution, Label) {
  const struct {
    std::string name;
    std::string label;
  } cases[] = {
      {"", ""},
      {"acme.Corp_01-x", "acme.Corp_01-x"},
      {std::string(32, 'a'), std::string(32, 'a')},
      {std::string(33, 'a'), "<invalid>"},
      {"acme corp", "<invalid>"},
      {"기관", "<invalid>"},
  };
  for (const auto& c : cases) EXPECT_EQ(institution::label(c.name), c.label) << c.name;
}

}  // namespace
}  // namespace quv
