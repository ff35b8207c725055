// The handover file of an orchestrator folder in a temporary home: what a save keeps, the roll at three entries,
// damaged files, the block's rules and times, the folder key, and many threads saving at once.
#include "engine/workgroups/workgroup_handover.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>
#include <vector>

#include "engine/base/isotime.h"
#include "engine/base/text.h"
#include "engine/workgroups/workgroup_folder.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

WallTime at(std::string_view text) { return isotime::parse(text).value(); }

std::vector<std::string> reports(const std::vector<WorkgroupHandover::Entry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.report);
  return out;
}

TEST(WorkgroupFolder, CleansPathsLexically) {
  struct Case {
    const char* path;
    const char* clean;
  };
  for (const Case& c : std::vector<Case>{{"", "."},
                                         {"/Users/a/proj/", "/Users/a/proj"},
                                         {"/a/./b/../c", "/a/c"},
                                         {"/..", "/"},
                                         {"a/..", "."},
                                         {"../../x", "../../x"},
                                         {"//p///x", "/p/x"},
                                         {"~/x/", "~/x"}}) {
    EXPECT_EQ(workgroup_folder::clean(c.path), c.clean) << c.path;
  }
  const std::string key = workgroup_folder::key("/p/x");
  EXPECT_EQ(key.size(), 16u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(workgroup_folder::key("/p/x/"), key);
  EXPECT_EQ(workgroup_folder::key("/p/./y/../x"), key);
  EXPECT_NE(workgroup_folder::key("/p/y"), key);
}

TEST(WorkgroupHandover, CutsLongReportsOnACharacterBoundary) {
  EXPECT_EQ(WorkgroupHandover::trimmed(" \n\t report \n"), "report");
  EXPECT_EQ(WorkgroupHandover::trimmed(std::string(1500, 'a')), std::string(1500, 'a'));
  EXPECT_EQ(WorkgroupHandover::trimmed(std::string(1501, 'a')), std::string(1500, 'a') + " \u2026");
  // A syllable over bytes 1499 to 1501 goes whole.
  const std::string korean = std::string(1499, 'a') + "가나";
  const std::string cut = WorkgroupHandover::trimmed(korean);
  EXPECT_EQ(cut, std::string(1499, 'a') + " \u2026");
  EXPECT_TRUE(text::isValidUTF8(cut));
  EXPECT_LE(WorkgroupHandover::trimmed(std::string(1498, 'a') + "가나다").size(), 1504u);
}

TEST(WorkgroupHandover, KeepsTheLastThreeReportsOfAFolder) {
  test::TempDir home;
  const WorkgroupHandover handover(home.path());
  const WallTime t = at("2026-03-01T23:30:00Z");
  handover.save(" \n ", "/p/x", "s1", t);
  EXPECT_FALSE(std::filesystem::exists(handover.path("/p/x")));
  for (int i = 1; i <= 4; ++i) handover.save("report " + std::to_string(i), "/p/x", "s" + std::to_string(i), t + i * 1s);
  EXPECT_EQ(reports(handover.load("/p/x")), (std::vector<std::string>{"report 2", "report 3", "report 4"}));
  EXPECT_EQ(handover.load("/p/./y/../x/"), handover.load("/p/x"));
  EXPECT_EQ(handover.path("/p/x").filename(), "loop-" + workgroup_folder::key("/p/x") + ".handover.json");

  struct stat file {}, folder {};
  ASSERT_EQ(::stat(handover.path("/p/x").c_str(), &file), 0);
  ASSERT_EQ(::stat(handover.path("/p/x").parent_path().c_str(), &folder), 0);
  EXPECT_EQ(file.st_mode & 07777, 0600);
  EXPECT_EQ(folder.st_mode & 07777, 0700);

  // An empty report leaves the file alone.
  handover.save("\n", "/p/x", "s9", t);
  EXPECT_EQ(handover.load("/p/x").size(), 3u);
}

TEST(WorkgroupHandover, ReadsItsFileStrictly) {
  test::TempDir home;
  const WorkgroupHandover handover(home.path());
  const auto write = [&](std::string_view content) {
    std::filesystem::create_directories(handover.path("/f").parent_path());
    std::ofstream(handover.path("/f")) << content;
  };
  write(R"([{"session":"s","at":"2026-03-01T09:05:07Z","report":"a\/b"},
            {"at":"2026-03-01T09:05:07.250Z","session":"s","report":"r"},
            {"session":"s","at":"2026-03-01T18:05:07.250+09:00","report":"r","extra":1}])");
  const auto entries = handover.load("/f");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].report, "a/b");
  EXPECT_EQ(entries[1].at, at("2026-03-01T09:05:07Z") + 250ms);
  EXPECT_EQ(entries[2].at, entries[1].at);

  for (const char* broken : {"not json", "{}", R"([{"session":"s","at":"2026-03-01T09:05:07.250","report":"r"}])",
                             R"([{"session":"s","report":"r"}])", R"([{"session":1,"at":"2026-03-01T09:05:07Z","report":"r"}])"}) {
    write(broken);
    EXPECT_TRUE(handover.load("/f").empty()) << broken;
    EXPECT_EQ(handover.text("/f", "other", true, "UTC"), "") << broken;
  }
  handover.save("fresh", "/f", "s", at("2026-03-01T09:05:07Z"));
  EXPECT_EQ(reports(handover.load("/f")), std::vector<std::string>{"fresh"});

  EXPECT_EQ(WorkgroupHandover::stamp(at("2026-03-01T09:05:07Z") + 250ms), "2026-03-01T09:05:07.250Z");
  EXPECT_EQ(WorkgroupHandover::parse("2026-03-01T09:05:07.5"), std::nullopt);
  EXPECT_EQ(WorkgroupHandover::parse("2026-03-01T09:05:07."), std::nullopt);
}

TEST(WorkgroupHandover, HandsTheReportsToTheNextSession) {
  test::TempDir home;
  const WorkgroupHandover handover(home.path());
  EXPECT_EQ(handover.text("/f", "s2", false, "Asia/Seoul"), "");
  handover.save("first report", "/f", "s1", at("2026-03-01T23:30:00Z"));
  handover.save("second\nreport/", "/f", "s2", at("2026-03-02T01:00:00Z"));
  std::ifstream file(handover.path("/f"));
  const std::string stored((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(stored.find(R"(report\/)"), std::string::npos);

  EXPECT_EQ(handover.text("/f", "s2", false, "Asia/Seoul"), "");  // its own last report
  const std::string block =
      "## 직전 세션 인계 (quv가 넣음)\n\n이 폴더의 오케스트레이터가 앞 세션에서 남긴 마지막 회차 보고다. 원장을 다시 찾지 "
      "말고 여기 적힌 원장·보류·블로커에서 이어 간다. 원장이 진실이고 이 보고는 길잡이다.\n"
      "\n### 2026-03-02 08:30\nfirst report\n"
      "\n### 2026-03-02 10:00\nsecond\nreport/\n";
  EXPECT_EQ(handover.text("/f", "s2", true, "Asia/Seoul"), block);
  EXPECT_EQ(handover.text("/f", "s3", false, "Asia/Seoul"), block);
}

TEST(WorkgroupHandover, ConcurrentSavesNeverTearTheFile) {
  test::TempDir home;
  const WorkgroupHandover handover(home.path());
  const WallTime t = at("2026-03-01T00:00:00Z");
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < 16; ++i) {
      threads.emplace_back([&, i] { handover.save("report " + std::to_string(i), "/f", "s", t + i * 1s); });
    }
  }
  const auto entries = handover.load("/f");
  ASSERT_EQ(entries.size(), 3u);  // the last three saves, whichever they were
  std::set<std::string> seen;
  for (const auto& entry : entries) seen.insert(entry.report);
  EXPECT_EQ(seen.size(), 3u);
  std::size_t leftovers = 0;
  for (const auto& item : std::filesystem::directory_iterator(handover.path("/f").parent_path())) {
    leftovers += item.path() != handover.path("/f");
  }
  EXPECT_EQ(leftovers, 0u);
}

}  // namespace
}  // namespace quv
