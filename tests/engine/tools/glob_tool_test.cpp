#include "engine/tools/glob_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tools/folder_walk.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

ToolOutput glob(const JSONValue& input, const ToolContext& context, std::stop_token stop = {}) {
  GlobTool tool;
  return tool.run(input, context, stop);
}

ToolContext at(const fs::path& folder) {
  ToolContext context;
  context.cwd = folder;
  return context;
}

TEST(GlobToolTest, MatchesAndSortsRelativePaths) {
  test::TempDir dir;
  for (const char* name : {".git/config", ".env", "src/main.c", "main.c", "lib/src/x.c", "src/b/B.c", "src/a.ts",
                           "b.txt", "B.txt", "src/x.c"}) {
    dir.write(name, "");
  }
  struct Case {
    JSONValue input;
    std::string content;
  };
  const Case cases[] = {
      {JSONObject{{"pattern", "**/*.c"}}, "lib/src/x.c\nmain.c\nsrc/b/B.c\nsrc/main.c\nsrc/x.c"},
      {JSONObject{{"pattern", "*.c"}}, "lib/src/x.c\nmain.c\nsrc/b/B.c\nsrc/main.c\nsrc/x.c"},
      {JSONObject{{"pattern", "src/*.c"}}, "lib/src/x.c\nsrc/main.c\nsrc/x.c"},
      {JSONObject{{"pattern", "./src/*.c"}}, "lib/src/x.c\nsrc/main.c\nsrc/x.c"},
      {JSONObject{{"pattern", "**/x.c"}}, "lib/src/x.c\nsrc/x.c"},
      {JSONObject{{"pattern", "*.txt"}}, "B.txt\nb.txt"},
      {JSONObject{{"pattern", "*"}, {"path", "src"}}, "a.ts\nb/B.c\nmain.c\nx.c"},
      {JSONObject{{"pattern", "*config*"}}, "(no matches)"},
  };
  for (const Case& c : cases) {
    const ToolOutput out = glob(c.input, at(dir.path()));
    EXPECT_FALSE(out.isError) << c.input.jsonString();
    EXPECT_EQ(out.content, c.content) << c.input.jsonString();
  }
}

TEST(GlobToolTest, RefusesBadInput) {
  test::TempDir dir;
  dir.write("file.txt", "");
  const std::string root = dir.path().string();
  ToolContext context = at(dir.path());
  context.readDenied = [&](const std::string& path) { return path == root + "/private"; };
  fs::create_directory(dir.path() / "private");
  fs::create_directory_symlink(dir.path() / "private", dir.path() / "alias");
  struct Case {
    JSONValue input;
    std::string content;
  };
  const Case cases[] = {
      {JSONObject{}, "pattern is required"},
      {JSONObject{{"pattern", ""}}, "pattern is required"},
      {JSONObject{{"pattern", 3}}, "pattern is required"},
      {JSONValue("*"), "pattern is required"},
      {JSONObject{{"pattern", "*"}, {"path", "file.txt"}}, "not a folder: " + root + "/file.txt"},
      {JSONObject{{"pattern", "*"}, {"path", "missing"}}, "not a folder: " + root + "/missing"},
      {JSONObject{{"pattern", "*"}, {"path", "private"}},
       "permission denied: " + root + "/private is covered by a Read deny rule"},
      {JSONObject{{"pattern", "*"}, {"path", "alias"}},
       "permission denied: " + root + "/alias is covered by a Read deny rule"},
  };
  for (const Case& c : cases) {
    const ToolOutput out = glob(c.input, context);
    EXPECT_TRUE(out.isError) << c.input.jsonString();
    EXPECT_EQ(out.content, c.content) << c.input.jsonString();
  }
}

TEST(GlobToolTest, StopsAtOneThousandPaths) {
  for (int count : {1000, 1500}) {
    test::TempDir dir;
    // Half a thousand at the top and the rest in a folder: the walk keeps the top files and the first
    // of the folder's, and the sorted answer puts the folder's first.
    for (int i = 0; i < count; ++i) {
      const std::string number = std::to_string(10000 + i).substr(1);
      dir.write(i < 500 ? "top-" + number + ".c" : "sub/" + number + ".c", "");
    }
    const ToolOutput out = glob(JSONObject{{"pattern", "**/*.c"}}, at(dir.path()));
    ASSERT_FALSE(out.isError);
    const std::string note = "\n[results truncated at 1000]";
    ASSERT_TRUE(out.content.ends_with(note)) << count;
    std::vector<std::string> lines;
    std::stringstream list(out.content.substr(0, out.content.size() - note.size()));
    for (std::string line; std::getline(list, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1000u) << count;
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end(), file_walk::nameLess));
    EXPECT_EQ(lines.front(), "sub/0500.c");
    EXPECT_EQ(lines.back(), "top-0499.c");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "sub/0999.c"), 1);
  }
}

TEST(GlobToolTest, ReportsCancellation) {
  test::TempDir dir;
  dir.write("a.c", "");
  std::stop_source source;
  source.request_stop();
  const ToolOutput out = glob(JSONObject{{"pattern", "*.c"}}, at(dir.path()), source.get_token());
  EXPECT_TRUE(out.isError);
  EXPECT_EQ(out.content, "cancelled");
}

}  // namespace
}  // namespace quv
