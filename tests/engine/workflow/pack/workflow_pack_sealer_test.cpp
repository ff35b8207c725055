// The build's sealer over the fixture folder: new keys at each run and the same content, the digests it
// computes, the folders it refuses, and the program the build runs.
#include "engine/workflow/pack/sealer/workflow_pack_sealer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "engine/base/files.h"
#include "engine/base/sha256.h"
#include "engine/workflow/pack/workflow_pack_content.h"
#include "support/command_output.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
// The folder is shared by the tests and only read; a test that changes files works on a
// FixtureCopy.
const fs::path kFixture = WORKFLOW_PACK_FIXTURE;
const std::string kManifest = "o/distribution-manifest.json";

// A copy of the fixture folder to damage.
struct FixtureCopy {
  // Declared as a member so that the directory exists before the constructor body copies into it.
  test::TempDir dir;
  FixtureCopy() { fs::copy(kFixture, dir.path() / "pack", fs::copy_options::recursive); }
  fs::path folder() const { return dir.path() / "pack"; }
  // Names are relative to the pack folder and carry the prefix of the payload, such as
  // "a/schemas/issue.json".
  void write(const std::string& name, const std::string& bytes) const { dir.write(fs::path("pack") / name, bytes); }
  std::string read(const std::string& name) const { return dir.read(fs::path("pack") / name); }
};

// The keys and the blob must differ between runs, while whatever is computed from the files must
// agree. The two blobs cannot be compared with each other, so both are loaded and their content
// is.
TEST(WorkflowPackSealer, TwoRunsGiveNewKeysAndTheSameContent) {
  const auto first = WorkflowPackSealer::sealFolder(kFixture, WorkflowPackSealer::Keys::random());
  const auto second = WorkflowPackSealer::sealFolder(kFixture, WorkflowPackSealer::Keys::random());
  // The streamed text is evaluated only when the assertion fails, so error() is asked of the
  // result that has one.
  ASSERT_TRUE(first && second) << (first ? second.error() : first.error());
  EXPECT_NE(first->keyA, second->keyA);
  EXPECT_NE(first->key(), second->key());
  EXPECT_NE(first->blobBase64, second->blobBase64);
  EXPECT_EQ(first->pin, second->pin);
  const auto a = WorkflowPackContent::load(*first);
  const auto b = WorkflowPackContent::load(*second);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->applied(), b->applied());
  EXPECT_EQ(a->originals(), b->originals());
  EXPECT_EQ(a->manifest(), b->manifest());
  EXPECT_EQ(a->entries(), b->entries());
  EXPECT_EQ(a->corrections(), b->corrections());
  EXPECT_EQ(a->knownIssues(), b->knownIssues());
  EXPECT_EQ(a->entries().size(), 3u);
  EXPECT_EQ(a->corrections()[1].quvAuthored, true);
  // An issue without a line loads as nullopt, not as 0.
  EXPECT_EQ(a->knownIssues()[1].line, std::nullopt);
}

TEST(WorkflowPackSealer, RecordHoldsTheDigestsOfTheFiles) {
  const auto record = WorkflowPackSealer::sealFolder(kFixture, WorkflowPackSealer::Keys::random()).value();
  const auto content = WorkflowPackContent::load(record).value();
  // applied() and originals() have lost their prefixes, but the digests cover the entries as they
  // stand in the payload, so "a/" and "o/" must be put back. originals() also leaves out the
  // manifest. That fits, because the manifest states this digest and could not contain a hash of
  // itself.
  PackArchive::Entries applied, originals;
  for (const auto& [path, bytes] : content.applied()) applied.emplace("a/" + path, bytes);
  for (const auto& [path, bytes] : content.originals()) originals.emplace("o/" + path, bytes);
  EXPECT_EQ(record.packDigest, SHA256::digestText(PackArchive::encodePayload(applied)));
  EXPECT_EQ(record.pin.distributionDigest, SHA256::digestText(PackArchive::encodePayload(originals)));
  // The fixed text catches a change of the encoding, which would alter both sides of the line
  // above alike. It has to be renewed when an original in the fixture changes.
  EXPECT_EQ(record.pin.distributionDigest, "sha256:59931469991e1baad02639edee02506eabde76d287674b55d57314375c4d70ea");
  // This digest is taken over the bytes of the file itself, not over an encoded payload.
  EXPECT_EQ(record.correctionsDigest, SHA256::digestText(files::readRegularFile(kFixture / "c/corrections.json").value()));
  EXPECT_EQ(record.version, "3.1.0");
  // contentReleaseID and distributionDigest are filled in from the record, so this comparison
  // tests only the other four fields. The digest is checked above, the ID by its length below.
  EXPECT_EQ(record.pin, (WorkflowPackEmbedded::Pin{"t3-fixture", "1.2.0", "0123456789abcdef0123456789abcdef01234567",
                                                   record.pin.contentReleaseID, record.pin.distributionDigest, 2}));
  // "sha256:" has 7 characters and the digest 64 hex digits, 71 together.
  EXPECT_EQ(record.pin.contentReleaseID.size(), 71u);
}

TEST(WorkflowPackSealer, RefusesNamingTheFile) {
  const std::string right = "sha256:59931469991e1baad02639edee02506eabde76d287674b55d57314375c4d70ea";
  struct Case {
    const char* what;
    // The failure is only the start of the expected message, because the rest holds a computed
    // digest or the parser's own words.
    std::string file, bytes, failure;
  };
  // Each case spoils one file, and the message starts with the file at fault. A changed original
  // is reported against the manifest, since that is where the expected digest stands.
  const Case cases[] = {
      {"a changed original", "o/docs/guide.md", "changed\n",
       "o/distribution-manifest.json: distribution_digest is \"" + right + "\", the files give \"sha256:"},
      {"a JSON entry that is none", "a/schemas/issue.json", "{\"type\": }", "a/schemas/issue.json: "},
      {"a catalogue record", "i/catalog.json", R"([{"kind": "guide"}])", "i/catalog.json: element 0: key \"id\" is missing"},
      {"corrections without their key", "c/corrections.json", "{}", "c/corrections.json: key \"corrections\" is missing"},
      {"metadata without a version", "pack.json", R"({"distribution": "d"})", "pack.json: key \"version\" is missing"},
  };
  for (const Case& c : cases) {
    // A new copy for each case, so that one damaged file cannot hide the next.
    FixtureCopy copy;
    copy.write(c.file, c.bytes);
    const auto sealed = WorkflowPackSealer::sealFolder(copy.folder(), WorkflowPackSealer::Keys::random());
    ASSERT_FALSE(sealed) << c.what;
    EXPECT_TRUE(sealed.error().starts_with(c.failure)) << c.what << ": " << sealed.error();
  }
  FixtureCopy copy;
  std::string manifest = copy.read(kManifest);
  // The reverse of the first case: the files stay and the stated digest changes. If the manifest
  // did not contain the digest, find would give npos and replace would throw.
  manifest.replace(manifest.find(right), right.size(), "sha256:" + std::string(64, '0'));
  copy.write(kManifest, manifest);
  // Both digests are known here, so the whole message can be compared. The computed one is
  // unchanged because the manifest is not part of it.
  EXPECT_EQ(WorkflowPackSealer::sealFolder(copy.folder(), WorkflowPackSealer::Keys::random()).error(),
            "o/distribution-manifest.json: distribution_digest is \"sha256:" + std::string(64, '0') +
                "\", the files give \"" + right + "\"");
}

TEST(WorkflowPackSealer, TheProgramWritesTheRecordsSourceOrRefuses) {
  test::TempDir dir;
  int status = 0;
  const fs::path out = dir.path() / "record.cpp";
  const std::string sealer = WORKFLOW_PACK_SEALER_PATH;
  // The quotes keep paths with blanks in one piece, and 2>&1 adds the error output to the text
  // returned.
  test::commandOutput(sealer + " '" + kFixture.string() + "' '" + out.string() + "' 2>&1", &status);
  // The status is in the form of wait(), so WEXITSTATUS has a meaning only once WIFEXITED holds.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string source = dir.read("record.cpp");
  // Only the signature and one fixed field are looked for; the keys and the blob are new at each
  // run.
  EXPECT_NE(source.find("std::optional<WorkflowPackEmbedded> builtInWorkflowPack() {"), std::string::npos);
  EXPECT_NE(source.find("record.pin.distribution = \"t3-fixture\";"), std::string::npos);

  FixtureCopy copy;
  copy.write("i/known-issues.json", "[{}]");
  const std::string said =
      test::commandOutput(sealer + " '" + copy.folder().string() + "' '" + out.string() + "' 2>&1", &status);
  // A refused folder must end in a regular exit with 1, not in a signal, and the reason must name
  // the file and the element.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_NE(said.find("i/known-issues.json: element 0: key \"kind\" is missing"), std::string::npos) << said;
}

}  // namespace
}  // namespace quv::workflow
