// The project record: its canonical bytes, the strict reader's exact sentences, reading a repository's file
// and the owner check of an agent ID.
#include "engine/workflow/pack/workflow_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;

// Two well-formed digests with different digits, so that a mix-up between two digest fields shows
// in a comparison.
const std::string D1 = "sha256:" + std::string(64, 'a');
const std::string D2 = "sha256:" + std::string(64, '0');

// A record that the reader accepts although source_revision is empty and there are no files or
// agents. The documents made by with() start from it, so it must stay valid, or the "accepted"
// cases fail.
WorkflowRecord sample() {
  WorkflowRecord r;
  r.pack = {.name = "quv-pack", .version = "1.2", .packDigest = D1, .correctionsDigest = D1,
            .distributionDigest = D2, .sourceRevision = ""};
  r.gitlabProject = "team/app";
  return r;
}

// Turns both outcomes into one string, so a single table can list accepted and refused documents.
// The refusals in that table begin with the record's path and cannot be mistaken for "accepted".
std::string errorOf(std::string_view bytes) {
  const auto parsed = WorkflowRecord::parse(bytes);
  return parsed ? "accepted" : parsed.error().description();
}

// Pins which members are written even when empty: files and agents appear as {}, while
// rebootstraps and initialization are left out. The document ends with one line break.
TEST(WorkflowRecordMarshal, DefaultRecord) {
  EXPECT_EQ(WorkflowRecord().marshal(),
            "{\n"
            "  \"format\": \"quv-workflow-project/1\",\n"
            "  \"pack\": {\n"
            "    \"name\": \"\",\n"
            "    \"version\": \"\",\n"
            "    \"pack_digest\": \"\",\n"
            "    \"corrections_digest\": \"\",\n"
            "    \"distribution_digest\": \"\",\n"
            "    \"source_revision\": \"\"\n"
            "  },\n"
            "  \"gitlab\": {\n"
            "    \"project\": \"\"\n"
            "  },\n"
            "  \"files\": {},\n"
            "  \"agents\": {}\n"
            "}\n");
}

// The members after "gitlab", whose lines come first in every case below.
std::string tail(const WorkflowRecord& r) {
  // The search text includes the two-space indent of a top-level member. Should it ever be
  // missing, find returns npos and substr throws, so the test fails instead of comparing a wrong
  // slice.
  const std::string bytes = r.marshal();
  return bytes.substr(bytes.find("  \"files\""));
}

TEST(WorkflowRecordMarshal, MapsInByteOrderAndFlagsOnlyWhenSet) {
  WorkflowRecord r;
  // Inserted out of order. By bytes, "B" (0x42) comes before "a" (0x61), "a" before the longer
  // names it begins, "a-b" before "a/x" since '-' is 0x2D and '/' is 0x2F, and the Korean name
  // last, because its first byte is 0xED. Comparing bytes as signed values would put that name
  // first.
  r.files["b"] = {.digest = "d"};
  r.files["한/x"] = {.digest = "k"};
  r.files["a/x"] = {.digest = "d", .skipped = true};
  r.files["B"] = {.digest = "d", .region = true, .skipped = true};
  r.files["a-b"] = {.digest = "d", .region = true};
  r.files["a"] = {.digest = "d"};
  r.agents["ZZ00"] = {.gitlabUser = "z", .added = "2026-01-02T03:04:05Z"};
  r.agents["AB12"] = {.gitlabUser = "a.b", .added = "t"};
  EXPECT_EQ(tail(r),
            "  \"files\": {\n"
            "    \"B\": {\n      \"digest\": \"d\",\n      \"region\": true,\n      \"skipped\": true\n    },\n"
            "    \"a\": {\n      \"digest\": \"d\"\n    },\n"
            "    \"a-b\": {\n      \"digest\": \"d\",\n      \"region\": true\n    },\n"
            "    \"a/x\": {\n      \"digest\": \"d\",\n      \"skipped\": true\n    },\n"
            "    \"b\": {\n      \"digest\": \"d\"\n    },\n"
            "    \"한/x\": {\n      \"digest\": \"k\"\n    }\n"
            "  },\n"
            "  \"agents\": {\n"
            "    \"AB12\": {\n      \"gitlab_user\": \"a.b\",\n      \"added\": \"t\"\n    },\n"
            "    \"ZZ00\": {\n      \"gitlab_user\": \"z\",\n      \"added\": \"2026-01-02T03:04:05Z\"\n    }\n"
            "  }\n"
            "}\n");
  // The IDs come back sorted as well, although ZZ00 was added first.
  EXPECT_EQ(r.agentIDs(), (std::vector<std::string>{"AB12", "ZZ00"}));
}

TEST(WorkflowRecordMarshal, RebootstrapsInitializationAndEscapes) {
  WorkflowRecord r;
  r.rebootstraps.push_back({.at = "t1", .reason = "탭\t줄\n\x1b\u2028/", .projectID = "p", .lockAfter = "L"});
  r.rebootstraps.push_back({.at = "t2", .reason = "r", .projectID = "p", .lockBefore = "B", .lockAfter = "L"});
  // The decoded value is a temporary that ends with this statement, so the object has to be copied
  // out here. Unlike files and agents, initialization is not sorted: "b" stays before "a", and
  // 1.50 keeps its trailing zero.
  r.initialization = *JSONV::decode(R"({"b":1.50,"a":{"c":[]}})")->object();
  EXPECT_EQ(tail(r),
            "  \"files\": {},\n"
            "  \"agents\": {},\n"
            "  \"rebootstraps\": [\n"
            "    {\n      \"at\": \"t1\",\n      \"reason\": \"탭\\t줄\\n\\u001b\\u2028/\",\n"
            "      \"project_id\": \"p\",\n      \"lock_digest\": \"L\"\n    },\n"
            "    {\n      \"at\": \"t2\",\n      \"reason\": \"r\",\n      \"project_id\": \"p\",\n"
            "      \"lock_digest_before\": \"B\",\n      \"lock_digest\": \"L\"\n    }\n"
            "  ],\n"
            "  \"initialization\": {\n    \"b\": 1.50,\n    \"a\": {\n      \"c\": []\n    }\n  }\n"
            "}\n");
}

TEST(WorkflowRecordMarshal, InsertionOrderDoesNotChangeTheBytes) {
  WorkflowRecord one = sample(), two = sample();
  for (const char* p : {"z", "a", "m/n"}) one.files[p] = {.digest = D1};
  for (const char* p : {"m/n", "z", "a"}) two.files[p] = {.digest = D1};
  EXPECT_EQ(one.marshal(), two.marshal());
  EXPECT_EQ(WorkflowRecord::parse(one.marshal()).value(), one);
}

// A valid document with one member replaced (or added when absent); `value` empty removes it.
std::string with(std::string_view member, std::string_view value) {
  // Works on decoded JSON, not on a WorkflowRecord, because many cases need documents that the
  // struct cannot express, such as a format that is a number. A replaced member keeps its
  // position.
  JObject doc = *JSONV::decode(sample().marshal())->object();
  JObject out;
  bool placed = false;
  for (const JMember& m : doc.members()) {
    if (m.key == member) {
      placed = true;
      if (!value.empty()) out.set(m.key, JSONV::decode(value).value());
    } else {
      out.set(m.key, m.value);
    }
  }
  // Reached for members the sample does not write, such as note, rebootstraps or initialization;
  // they go to the end. The value must be real JSON here, so an empty one may only be passed for a
  // member that the sample has.
  if (!placed) out.set(std::string(member), JSONV::decode(value).value());
  return JSONIndent::pretty(out);
}

// Appends the member to a complete, valid pack, so a known key such as "name" occurs twice. The
// cases rely on the decoder keeping the later value: with "name" and 7 the reader sees the number,
// not "n".
std::string packWith(std::string_view key, std::string_view value) {
  return with("pack", R"({"name":"n","version":"v","pack_digest":")" + D1 + R"(","corrections_digest":")" + D1 +
                          R"(","distribution_digest":")" + D1 + "\",\"source_revision\":\"\"," + "\"" +
                          std::string(key) + "\":" + std::string(value) + "}");
}

// Without an entry the file gets a valid digest, so only the path is under test. The path is
// JSON-encoded, which lets a backslash reach the reader as part of the name. A given entry is
// inserted as raw JSON.
std::string file(std::string_view path, std::string_view entry = "") {
  const std::string value = entry.empty() ? R"({"digest":")" + D1 + "\"}" : std::string(entry);
  return with("files", "{" + JSONIndent::encodeString(path) + ":" + value + "}");
}

// The defaults are valid, so a case changes just the part it is about. Encoding matters for a user
// such as "user\n": a raw line break inside a JSON string would fail in the decoder and never get
// to the name check.
std::string agent(std::string_view id, std::string_view user = "u", std::string_view added = "t") {
  return with("agents", "{" + JSONIndent::encodeString(id) + R"(:{"gitlab_user":)" + JSONIndent::encodeString(user) +
                            R"(,"added":)" + JSONIndent::encodeString(added) + "}}");
}

// Takes raw JSON, so a case can also pass something that is no array.
std::string reboot(std::string_view entries) { return with("rebootstraps", entries); }

// Note the argument order: the digest after comes first, since the one before is optional. An
// empty `before` drops the member altogether, so this helper cannot produce a present but empty
// lock_digest_before.
std::string entry(std::string_view reason, std::string_view after, std::string_view before = "") {
  std::string e = R"({"at":"t","reason":)" + JSONIndent::encodeString(reason) + R"(,"project_id":"1")";
  if (!before.empty()) e += R"(,"lock_digest_before":)" + JSONIndent::encodeString(before);
  return e + R"(,"lock_digest":)" + JSONIndent::encodeString(after) + "}";
}

// Compares whole sentences, so wording and quoting count too. The refused value is quoted in
// escaped form: the path a\b is shown with two backslashes. A format that is the number 1 is shown
// as "1", and a missing one as "None".
TEST(WorkflowRecordParse, ExactTexts) {
  const std::string P = ".quv/workflow.json: ";
  // One hex digit short, 63 instead of 64. The next one has the right length but capital letters;
  // both must be refused.
  const std::string unknownDigest = "sha256:" + std::string(63, 'a');
  const std::string upperDigest = "sha256:" + std::string(64, 'A');
  // Cases with two faults fix the order of checks. An entry must be an object before its path is
  // looked at ("x/../y" with 1), and an unknown field is reported before a bad digest ("mode").
  // Files are checked in document order, not sorted: "b" is reported although "/a" sorts first.
  // Some wrong types are accepted on purpose of the format: a region of "yes" and rebootstraps
  // that are no array.
  const struct {
    std::string document;
    std::string text;
  } cases[] = {
      {"", P + "unexpected end of JSON input"},
      {"{} x", P + "extra data after the JSON value"},
      {"[]", P + "JSON 객체가 아니다"},
      {with("note", "1"), P + "json: unknown field \"note\""},
      {packWith("extra", "1"), P + "json: unknown field \"extra\" (pack)"},
      {with("format", "1"), P + "format \"1\", \"quv-workflow-project/1\"여야 한다"},
      {with("format", ""), P + "format \"None\", \"quv-workflow-project/1\"여야 한다"},
      {with("format", R"("quv-workflow-project/2")"), P + "format \"quv-workflow-project/2\", \"quv-workflow-project/1\"여야 한다"},
      {with("pack", ""), P + "pack.name·pack.version이 없다"},
      {with("pack", "[]"), P + "pack.name·pack.version이 없다"},
      {packWith("name", "7"), P + "pack.name·pack.version이 없다"},
      {packWith("corrections_digest", "\"" + upperDigest + "\""), P + "pack digest \"" + upperDigest + "\"의 형식이 틀렸다"},
      {packWith("distribution_digest", "\"" + unknownDigest + "\""), P + "pack digest \"" + unknownDigest + "\"의 형식이 틀렸다"},
      {packWith("pack_digest", "\"" + D1 + "\\n\""), P + "pack digest \"" + D1 + "\\n\"의 형식이 틀렸다"},
      {packWith("source_revision", "\"\""), "accepted"},
      {with("gitlab", R"({"project":"team/app","x":1})"), P + "json: unknown field \"x\" (gitlab)"},
      {with("gitlab", R"({"project":"group/sub/app"})"), "accepted"},
      {with("gitlab", R"({"project":"app"})"), P + "gitlab.project가 GitLab 프로젝트 경로(그룹/이름)가 아니다"},
      {with("gitlab", R"({"project":"team//app"})"), P + "gitlab.project가 GitLab 프로젝트 경로(그룹/이름)가 아니다"},
      {with("gitlab", R"({"project":"/team/app"})"), P + "gitlab.project가 GitLab 프로젝트 경로(그룹/이름)가 아니다"},
      {with("gitlab", R"({"project":"team/app/"})"), P + "gitlab.project가 GitLab 프로젝트 경로(그룹/이름)가 아니다"},
      {with("gitlab", R"({"project":"team/a..b"})"), P + "gitlab.project가 GitLab 프로젝트 경로(그룹/이름)가 아니다"},
      {with("gitlab", R"({"project":"team/app\n"})"), P + "gitlab.project가 GitLab 프로젝트 경로(그룹/이름)가 아니다"},
      {with("gitlab", "\"team/app\""), P + "gitlab.project가 GitLab 프로젝트 경로(그룹/이름)가 아니다"},
      {file("a/b.md"), "accepted"},
      {file(".gitlab/ci/workflow.yml"), "accepted"},
      {file("./a"), "accepted"},
      {file(""), P + "files의 경로 \"\"가 저장소 안 상대 경로가 아니다"},
      {file("/etc/x"), P + "files의 경로 \"/etc/x\"가 저장소 안 상대 경로가 아니다"},
      {file("a/../b"), P + "files의 경로 \"a/../b\"가 저장소 안 상대 경로가 아니다"},
      {file(".."), P + "files의 경로 \"..\"가 저장소 안 상대 경로가 아니다"},
      {file("a/.."), P + "files의 경로 \"a/..\"가 저장소 안 상대 경로가 아니다"},
      {file("a\\b"), P + "files의 경로 \"a\\\\b\"가 저장소 안 상대 경로가 아니다"},
      {file("a", "1"), P + "files[\"a\"]가 객체가 아니다"},
      {file("a", R"({"digest":"x","mode":1})"), P + "json: unknown field \"mode\" (files)"},
      {file("a", R"({"digest":"sha256:00"})"), P + "files[\"a\"].digest의 형식이 틀렸다"},
      {file("a", R"({"digest":")" + D1 + R"(","region":"yes"})"), "accepted"},
      {with("files", R"({"x/../y":1,"b":{}})"), P + "files[\"x/../y\"]가 객체가 아니다"},
      {with("files", R"({"b":{},"/a":{}})"), P + "files[\"b\"].digest의 형식이 틀렸다"},
      {agent("AB12"), "accepted"},
      {agent("0000"), "accepted"},
      {agent("ab12"), P + "agents의 ID \"ab12\"가 대문자·숫자 네 글자가 아니다"},
      {agent("ABC"), P + "agents의 ID \"ABC\"가 대문자·숫자 네 글자가 아니다"},
      {agent("ABCDE"), P + "agents의 ID \"ABCDE\"가 대문자·숫자 네 글자가 아니다"},
      {agent("ABCÄ"), P + "agents의 ID \"ABCÄ\"가 대문자·숫자 네 글자가 아니다"},
      {agent("AB12", "a b"), P + "agents[\"AB12\"].gitlab_user가 GitLab 사용자 이름이 아니다"},
      {agent("AB12", "user\n"), P + "agents[\"AB12\"].gitlab_user가 GitLab 사용자 이름이 아니다"},
      {agent("AB12", "u", ""), P + "agents[\"AB12\"].added가 없다"},
      {with("agents", R"({"AB12":[]})"), P + "agents[\"AB12\"]가 객체가 아니다"},
      {with("agents", R"({"AB12":{"gitlab_user":"u","added":"t","x":0}})"), P + "json: unknown field \"x\" (agents)"},
      {reboot(R"({"at":1})"), "accepted"},
      {reboot("[" + entry("r", D1) + "]"), "accepted"},
      {reboot("[" + entry("r", D1, D2) + "]"), "accepted"},
      {reboot("[" + entry("r", D1) + "," + entry(" \t\u3000", D1) + "]"),
       P + "rebootstraps[1]에 at·reason·project_id·lock_digest가 없거나 형식이 틀렸다"},
      {reboot("[" + entry("r", "") + "]"), P + "rebootstraps[0]에 at·reason·project_id·lock_digest가 없거나 형식이 틀렸다"},
      {reboot("[" + entry("r", D1, "x") + "]"), P + "rebootstraps[0]에 at·reason·project_id·lock_digest가 없거나 형식이 틀렸다"},
      {reboot("[1]"), P + "rebootstraps[0]에 at·reason·project_id·lock_digest가 없거나 형식이 틀렸다"},
      {reboot(R"([{"at":"t","when":1}])"), P + "json: unknown field \"when\" (rebootstraps)"},
  };
  // EXPECT lets the loop go on, so one run lists all the cases that differ, each with its
  // document.
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.document), c.text) << c.document;
}

TEST(WorkflowRecordParse, KeepsWhatItReads) {
  const auto r = WorkflowRecord::parse(
      with("initialization", R"({"b":1.50,"a":null})").substr(0) );
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->initialization);
  // The order of the document is kept, not the alphabetical one, and a member whose value is null
  // still counts.
  EXPECT_EQ(r->initialization->keys(), (std::vector<std::string>{"b", "a"}));
  // An initialization that is no object reads as absent, and rebootstraps that are no array read
  // as an empty list. Neither makes the document invalid.
  EXPECT_FALSE(WorkflowRecord::parse(with("initialization", "[1]"))->initialization);
  EXPECT_TRUE(WorkflowRecord::parse(with("rebootstraps", "{}"))->rebootstraps.empty());

  // Only the check for a blank reason ignores surrounding spaces; the stored text keeps them. A
  // reason of nothing but blanks is refused in the table above.
  const auto rb = WorkflowRecord::parse(reboot("[" + entry("  why  ", D1) + "]")).value();
  EXPECT_EQ(rb.rebootstraps.at(0), (WorkflowRecord::Rebootstrap{.at = "t", .reason = "  why  ", .projectID = "1",
                                                                 .lockAfter = D1}));
  // A flag that is not a JSON boolean reads as false without an error, while true beside it is
  // kept.
  const auto flags = WorkflowRecord::parse(file("a", R"({"digest":")" + D1 + R"(","region":"yes","skipped":true})"));
  EXPECT_EQ(flags->files.at("a"), (WorkflowRecord::File{.digest = D1, .region = false, .skipped = true}));
}

TEST(WorkflowRecordParse, Patterns) {
  EXPECT_TRUE(WorkflowRecord::isProjectPath("team/app"));
  EXPECT_TRUE(WorkflowRecord::isProjectPath("g_1/s.b/a-p"));
  // The pattern has to cover the whole text: "team/app\n" is here because `$` in some regex
  // dialects also matches before a final line break. Letters outside ASCII are refused too.
  for (const char* bad : {"", "app", "team//app", "/team/app", "team/app/", "team/a..b", "team/app\n", "t m/app", "팀/app"})
    EXPECT_FALSE(WorkflowRecord::isProjectPath(bad)) << bad;
  EXPECT_TRUE(WorkflowRecord::isUser("A.b_c-9"));
  for (const char* bad : {"", "a b", "user\n", "ü"}) EXPECT_FALSE(WorkflowRecord::isUser(bad)) << bad;
  EXPECT_TRUE(WorkflowRecord::isDigest(D1));
  EXPECT_FALSE(WorkflowRecord::isDigest(D1 + "\n"));
  // The prefix is matched by case as well, so SHA256 in capitals is no digest.
  EXPECT_FALSE(WorkflowRecord::isDigest("SHA256:" + std::string(64, 'a')));
}

TEST(WorkflowRecordParse, EqualityIncludesTheInitializationOrder) {
  WorkflowRecord a = sample(), b = sample();
  EXPECT_EQ(a, b);
  a.initialization = *JSONV::decode(R"({"x":1,"y":2})")->object();
  EXPECT_NE(a, b);
  // The same members with the same values, but in another order, make the records unequal, since
  // that order shows in the written bytes. For files the order of insertion makes no difference.
  b.initialization = *JSONV::decode(R"({"y":2,"x":1})")->object();
  EXPECT_NE(a, b);
  b.initialization = *JSONV::decode(R"({"x":1,"y":2})")->object();
  EXPECT_EQ(a, b);
  // Even an entry with all its fields empty counts as a difference.
  b.rebootstraps.push_back({});
  EXPECT_NE(a, b);
}

// Gives each test a repository folder of its own. The tests put a file, link, directory or FIFO
// where the record belongs and then call read on the folder.
class WorkflowRecordRead : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID and the test name keep tests apart that run at the same time in several
    // processes.
    dir_ = fs::temp_directory_path() / ("quv-record-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier run that was cut off may have left a folder of the same name, and creating a link
    // or FIFO fails where something already exists.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / ".quv");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path recordPath() const { return dir_ / ".quv" / "workflow.json"; }
  // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
  // before a test goes on to read it.
  void write(const fs::path& at, const std::string& bytes) { std::ofstream(at, std::ios::binary) << bytes; }
  // "read" means only that there was no error; a missing record gives it too. Tests that care
  // about the content look at the value itself.
  std::string readError() {
    const auto r = WorkflowRecord::read(dir_);
    return r ? "read" : r.error().description();
  }
  fs::path dir_;
};

TEST_F(WorkflowRecordRead, MissingFileGivesNone) {
  EXPECT_EQ(WorkflowRecord::read(dir_).value(), std::nullopt);
  // A link whose target does not exist counts as no record, just like a missing file, and is not
  // reported as unreadable.
  fs::create_symlink(dir_ / "nowhere", recordPath());
  EXPECT_EQ(WorkflowRecord::read(dir_).value(), std::nullopt);
}

TEST_F(WorkflowRecordRead, LinkToAGoodRecordIsRead) {
  write(dir_ / "real.json", sample().marshal());
  // The link is followed, so the record may be stored elsewhere. The refusals further down
  // therefore concern the target, not the link.
  fs::create_symlink(dir_ / "real.json", recordPath());
  EXPECT_EQ(WorkflowRecord::read(dir_).value(), sample());
}

TEST_F(WorkflowRecordRead, ParseErrorsPassThrough) {
  // The file can be read but holds no object, so the parser's sentence arrives unchanged instead
  // of the general one about reading.
  write(recordPath(), "[]");
  EXPECT_EQ(readError(), ".quv/workflow.json: JSON 객체가 아니다");
}

// A reader that blocked on the FIFO or read /dev/zero to the end would hang here.
TEST_F(WorkflowRecordRead, WhatIsNoSmallRegularFileIsRefusedAtOnce) {
  const std::string unreadable = ".quv/workflow.json를 읽지 못했다";
  fs::create_directory(recordPath());
  EXPECT_EQ(readError(), unreadable);
  // Each case has to clear the place first, since the next one creates another kind of entry under
  // the same name.
  fs::remove(recordPath());

  // Opening a FIFO for reading normally waits until a writer appears, and none ever does here.
  ASSERT_EQ(::mkfifo(recordPath().c_str(), 0600), 0);
  EXPECT_EQ(readError(), unreadable);
  fs::remove(recordPath());

  fs::create_symlink("/dev/zero", recordPath());
  EXPECT_EQ(readError(), unreadable);
  fs::remove(recordPath());

  // A link may be made before its target; the target is written in the next line.
  fs::create_symlink(dir_ / "big.json", recordPath());
  write(dir_ / "big.json", sample().marshal());
  // Grows the valid record with zero bytes to 20 MiB, which is 20,971,520 and above the limit of
  // 16,777,216. The expected text is the one for reading, so the size is refused before any
  // parsing, which would complain about the zeros instead.
  fs::resize_file(dir_ / "big.json", 20u << 20);
  EXPECT_EQ(readError(), unreadable);
}

TEST_F(WorkflowRecordRead, AnOpenFailureIsUnreadable) {
  // The record must exist, because a missing file gives no record and no error.
  write(recordPath(), sample().marshal());
  // Starting values that no real call would leave behind: if read never used the function it was
  // given, the last two checks would fail.
  fs::path asked;
  std::size_t limit = 0;
  // Passes a reading function that always fails with EACCES. Taking away the file's permissions
  // would not do the same everywhere, as root can read it regardless.
  const auto r = WorkflowRecord::read(dir_, [&](const fs::path& p, std::size_t max) {
    asked = p;
    limit = max;
    return std::expected<std::string, files::FileError>(
        std::unexpected(files::FileError{.code = EACCES, .path = p, .message = "open: Permission denied"}));
  });
  ASSERT_FALSE(r);
  // The code and message of the file error do not show up in the text; it is the same sentence as
  // for a directory or a FIFO.
  EXPECT_EQ(r.error().description(), ".quv/workflow.json를 읽지 못했다");
  // The path arrives with links resolved. The expected side is resolved too, since the temporary
  // folder may itself lie behind a link.
  EXPECT_EQ(asked, fs::canonical(recordPath()));
  EXPECT_EQ(limit, std::size_t{16} << 20);
}

// The ID is looked up first and the user compared second, so an unknown ID gives notRegistered
// whoever asks, and otherUser implies that the ID exists. No error means that the user owns the
// ID.
TEST(WorkflowRecordOwner, CheckOwner) {
  using E = WorkflowRecord::OwnerError;
  WorkflowRecord r;
  EXPECT_EQ(r.checkOwner("AB12", "alice"), E::notRegistered);
  EXPECT_EQ(r.checkOwner("", ""), E::notRegistered);
  r.agents["AB12"] = {.gitlabUser = "alice", .added = "t"};
  EXPECT_EQ(r.checkOwner("AB12", "alice"), std::nullopt);
  EXPECT_EQ(r.checkOwner("AB12", "bob"), E::otherUser);
  // Both parts are compared by case: "Alice" is another user than "alice", and "ab12" below is
  // another ID than "AB12".
  EXPECT_EQ(r.checkOwner("AB12", "Alice"), E::otherUser);
  EXPECT_EQ(r.checkOwner("ab12", "alice"), E::notRegistered);
  EXPECT_EQ(WorkflowRecord::agentCheck, "agent-registry");
  // The path and the format are part of what repositories already hold: with either changed,
  // existing records would no longer be found or accepted.
  EXPECT_EQ(WorkflowRecord::path, ".quv/workflow.json");
  EXPECT_EQ(WorkflowRecord::format, "quv-workflow-project/1");
}

}  // namespace
}  // namespace quv::workflow
