// The seal inputs: the manifest's members read in their fixed order, each fault with its own text, and the
// pack's manifest tied to the digest the pack pins.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bootstrap_fixture.h"
#include "engine/workflow/init/bootstrap_inputs.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow {
namespace {

using namespace WorkflowBootstrap;

const std::string kDigest = "sha256:" + std::string(64, 'a');
// Parentheses matter here: with braces the string would be built from the two characters 40 and
// 'b' instead of forty times 'b'.
const std::string kRevision(40, 'b');

// A manifest without faults, from which each failing case departs in one place. The consumers are
// listed out of order so that sorting shows, and the first element of outputs is a bare string, so
// the search for BOOTSTRAP.md has to step over elements that are not objects.
JObject manifest() {
  JObject binding = obj({{"bootstrap_entry", "BOOTSTRAP.md"},
                         {"dc6_schema", "s/binding.json"},
                         {"dc7_schema", "s/lock.json"},
                         {"outputs", JArray{JV("x"), JV(obj({{"target", "BOOTSTRAP.md"}}))}}});
  return obj({{"distribution_digest", kDigest},
              {"release_version", "1.2.3"},
              {"source_revision", kRevision},
              {"enabled_consumer_surfaces", JArray{JV("web"), JV("cli")}},
              {"project_binding", std::move(binding)}});
}

// The lock schema requires lock_type and the binding schema takes any object, so the document {}
// tells which schema ended up in which field. The last two entries are one text that is not JSON
// and one schema with an unsupported keyword.
const std::map<std::string, std::string> kFiles = {
    {"s/binding.json", R"({"type":"object"})"},
    {"s/lock.json", R"({"type":"object","required":["lock_type"]})"},
    {"s/broken.json", "{"},
    {"s/unsupported.json", R"({"$ref":"#"})"},
};

// Stands in for the pack's file lookup; nullopt means that there is no such file.
std::optional<std::string> file(const std::string& path) {
  const auto found = kFiles.find(path);
  if (found == kFiles.end()) return std::nullopt;
  return found->second;
}

// Input that reads without a fault yields "(read)", so a case that should have failed shows up as
// a plain text mismatch.
std::string failure(const std::string& bytes) {
  const auto read = readInputs(bytes, file);
  return read ? "(read)" : read.error().description();
}

// The manifest with one change made to it (or to its project_binding when `inBinding`).
std::string changed(std::string_view key, std::optional<JV> value, bool inBinding = false) {
  // The members are copied one by one into a new object, so a changed member keeps its place and a
  // nullopt value drops it. With inBinding the same loop runs over project_binding, and the result
  // is put back into the whole document.
  JObject document = manifest();
  JObject* target = &document;
  JObject binding = *document["project_binding"]->object();
  if (inBinding) target = &binding;
  JObject out;
  bool seen = false;
  for (const JMember& member : target->members()) {
    if (member.key != key) {
      out.set(member.key, member.value);
    } else if (value) {
      out.set(member.key, *value);
      seen = true;
    } else {
      seen = true;
    }
  }
  // A key the object does not have yet is added at the end.
  if (!seen && value) out.set(std::string(key), *value);
  if (inBinding) {
    document.set("project_binding", std::move(out));
    return JSONIndent::pretty(document);
  }
  return JSONIndent::pretty(out);
}

TEST(BootstrapInputs, ReadsTheManifest) {
  const auto read = readInputs(JSONIndent::pretty(manifest()), file);
  ASSERT_TRUE(read) << read.error().description();
  EXPECT_EQ(read->distributionDigest, kDigest);
  EXPECT_EQ(read->releaseVersion, "1.2.3");
  EXPECT_EQ(read->sourceRevision, kRevision);
  // The manifest says web, cli; the inputs hold the names sorted, so the order in the manifest has
  // no effect on the seal.
  EXPECT_EQ(read->consumers, (std::vector<std::string>{"cli", "web"}));
  EXPECT_EQ(read->bootstrapEntry, "BOOTSTRAP.md");
  ASSERT_TRUE(read->lockSchema);
  // The empty object fails the lock schema for want of lock_type and passes the binding schema,
  // which shows that dc7_schema fed the first and dc6_schema the second.
  EXPECT_FALSE(read->lockSchema->isValid(JSONV::decode("{}").value()));
  EXPECT_TRUE(read->bindingSchema->isValid(JSONV::decode("{}").value()));

  // Pre-release and build suffixes and numbers of several digits are all valid releases, and they
  // are kept as written.
  for (const std::string release : {"1.2.3-rc.1", "1.2.3+build.7", "10.20.30"}) {
    EXPECT_EQ(readInputs(changed("release_version", JV(release)), file).value().releaseVersion, release);
  }
  const auto repeated = readInputs(changed("enabled_consumer_surfaces", JArray{JV("b"), JV("a"), JV("b")}), file);
  // Sorting does not remove repeats: b, a, b becomes a, b, b.
  EXPECT_EQ(repeated.value().consumers, (std::vector<std::string>{"a", "b", "b"}));
}

TEST(BootstrapInputs, FaultsInMemberOrder) {
  const std::string prefix = "distribution manifest: ";
  struct Case {
    std::string manifest;
    std::string want;
  };
  // The order of the checks is distribution_digest, release_version, source_revision, consumers,
  // project_binding, bootstrap_entry, outputs and then the two schemas. An absent, empty or
  // non-string digest gives the same "is missing" text, while a string of the wrong shape is
  // quoted in its fault. Schema faults name the schema's path and drop the manifest prefix.
  const std::vector<Case> cases = {
      {"", prefix + "unexpected end of JSON input"},
      {"[]", prefix + "not a JSON object"},
      // The first member in the fixed order decides, whatever else is wrong.
      {R"({"release_version":"x","enabled_consumer_surfaces":[]})", prefix + "distribution_digest is missing"},
      {changed("distribution_digest", std::nullopt), prefix + "distribution_digest is missing"},
      {changed("distribution_digest", JV("")), prefix + "distribution_digest is missing"},
      {changed("distribution_digest", JV::number("1")), prefix + "distribution_digest is missing"},
      {changed("distribution_digest", JV("sha256:ABC")), prefix + "distribution_digest \"sha256:ABC\" is not of its form"},
      {changed("release_version", JV("1.2")), prefix + "release_version \"1.2\" is not of its form"},
      {changed("source_revision", JV(std::string(40, 'B'))),
       prefix + "source_revision \"" + std::string(40, 'B') + "\" is not of its form"},
      {changed("enabled_consumer_surfaces", std::nullopt), prefix + "enabled_consumer_surfaces is missing or empty"},
      {changed("enabled_consumer_surfaces", JArray{}), prefix + "enabled_consumer_surfaces is missing or empty"},
      {changed("enabled_consumer_surfaces", JV("cli")), prefix + "enabled_consumer_surfaces is missing or empty"},
      {changed("enabled_consumer_surfaces", JArray{JV("cli"), JV("CLI")}), prefix + "consumer 'CLI' is not of its form"},
      {changed("enabled_consumer_surfaces", JArray{JV::number("3")}), prefix + "consumer 3 is not of its form"},
      {changed("project_binding", std::nullopt), prefix + "project_binding is missing"},
      {changed("project_binding", JArray{}), prefix + "project_binding is missing"},
      {changed("bootstrap_entry", std::nullopt, true), prefix + "bootstrap_entry is missing"},
      {changed("bootstrap_entry", JV("SETUP.md"), true),
       prefix + "bootstrap_entry \"SETUP.md\", this procedure is BOOTSTRAP.md"},
      {changed("outputs", JArray{JV(obj({{"target", "README.md"}}))}, true),
       prefix + "BOOTSTRAP.md is not one of its outputs"},
      {changed("outputs", std::nullopt, true), prefix + "BOOTSTRAP.md is not one of its outputs"},
      {changed("outputs", JV(obj({{"target", "BOOTSTRAP.md"}})), true), prefix + "BOOTSTRAP.md is not one of its outputs"},
      {changed("dc6_schema", std::nullopt, true), prefix + "dc6_schema is missing"},
      {changed("dc6_schema", JV("s/none.json"), true), "schema s/none.json: file does not exist"},
      {changed("dc6_schema", JV("s/broken.json"), true), "schema s/broken.json: object key is not a string at 1"},
      {changed("dc7_schema", JV("s/unsupported.json"), true),
       "schema s/unsupported.json: unsupported schema keyword \"$ref\" at #"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.manifest), c.want) << c.manifest;
}

TEST(BootstrapInputs, ThePacksManifestMustBeTheOneItPins) {
  const auto read = inputs(bootstrap_test::sourcePack());
  ASSERT_TRUE(read) << read.error().description();
  // In the untouched pack the digest in the manifest and the digest in the pin are the same value.
  EXPECT_EQ(read->distributionDigest, bootstrap_test::sourcePack().pin().distributionDigest);
  EXPECT_EQ(read->consumers, (std::vector<std::string>{"cli", "desktop"}));

  const WorkflowPackContent repinned = bootstrap_test::repinnedPack("sha256:" + std::string(64, 'c'));
  // Reading the repinned pack's manifest directly succeeds, which proves that the manifest and its
  // schemas are in order. The refusal below can therefore come only from comparing its digest with
  // the pin.
  ASSERT_TRUE(readInputs(repinned.manifest(), [&](const std::string& p) -> std::optional<std::string> {
    const std::string* bytes = repinned.data(p, true);
    return bytes ? std::optional<std::string>(*bytes) : std::nullopt;
  }));
  const auto refused = inputs(repinned);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().description(), "팩의 distribution manifest가 팩이 고정한 원본과 다르다");
}

TEST(BootstrapInputs, TheBuiltInPackSealsItself) {
  const WorkflowPackContent* pack = WorkflowPackContent::shared();
  // shared() gives null in a build without a pack; the test is then skipped, not failed.
  if (pack == nullptr) GTEST_SKIP() << "this build carries no workflow pack";
  const auto read = inputs(*pack);
  ASSERT_TRUE(read) << read.error().description();
  const Built built = build(*read, "demo");
  ASSERT_TRUE(built.seal) << built.findings.at(0).message;
  // A round trip: the seal made from the pack's own inputs has to pass the check under those same
  // inputs.
  EXPECT_TRUE(check(*read, built.seal->binding, built.seal->lock).empty());
}

}  // namespace
}  // namespace quv::workflow
