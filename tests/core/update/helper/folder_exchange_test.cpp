// The helper's exchange, run as scripts/install runs it: two entries of one folder trade places in one step,
// and anything but two different entries that are there is refused with nothing changed.
#include "core/update/helper/folder_exchange.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "support/command_output.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

// `status` stays -1 unless the helper exited by itself; `errors` holds both of its outputs.
struct Ran {
  int status = -1;
  std::string errors;
};

// Runs the helper through a shell. The single quotes let an empty argument arrive as an argument
// of its own, which one refusal case needs; an argument must not contain a single quote itself.
Ran exchange(const std::vector<std::string>& arguments) {
  std::string command = "'" QUV_UPDATE_HELPER_PATH "' exchange";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  int status = 0;
  Ran ran;
  ran.errors = test::commandOutput(command + " 2>&1 </dev/null", &status);
  // A helper ended by a signal gives -1, which matches none of the statuses expected below (0, 1
  // and 2).
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

TEST(FolderExchange, TwoVersionTreesTradePlacesAndAFolderHeldOpenKeepsItsFiles) {
  test::TempDir dir;
  dir.write("versions/1.4.0/bin/quv", "old");
  dir.write("versions/.incoming-a/bin/quv", "new");
  // A file only one tree has tells a trade from a merge: it must turn up under 1.4.0, and
  // .incoming-a must be left with nothing but `bin`.
  dir.write("versions/.incoming-a/share/extra", "only new");
  const std::string versions = (dir.path() / "versions").string();
  const Ran ran = exchange({versions, ".incoming-a", "1.4.0"});
  EXPECT_EQ(ran.status, 0) << ran.errors;
  EXPECT_EQ(dir.read("versions/1.4.0/bin/quv"), "new");
  EXPECT_EQ(dir.read("versions/1.4.0/share/extra"), "only new");
  EXPECT_EQ(dir.read("versions/.incoming-a/bin/quv"), "old");
  EXPECT_EQ(test::namesIn(dir.path() / "versions/.incoming-a"), std::vector<std::string>{"bin"});
  // A link and a file are entries like any other; the entries themselves move, nothing is followed.
  dir.write("versions/stray", "file");
  // Had the exchange followed this link, the 1.4.0 tree would have moved. Instead `stray` becomes
  // the link, still naming 1.4.0, and `link` becomes the plain file.
  std::filesystem::create_directory_symlink("1.4.0", dir.path() / "versions/link");
  EXPECT_EQ(exchange({versions, "stray", "link"}).status, 0);
  EXPECT_EQ(std::filesystem::read_symlink(dir.path() / "versions/stray"), "1.4.0");
  EXPECT_EQ(dir.read("versions/link"), "file");
}

TEST(FolderExchange, AnythingButTwoEntriesOfTheFolderIsRefusedAndChangesNothing) {
  test::TempDir dir;
  dir.write("versions/1.4.0/bin/quv", "old");
  dir.write("versions/1.5.0/bin/quv", "new");
  dir.write("elsewhere/bin/quv", "outside");
  std::filesystem::create_directory_symlink(dir.path() / "versions", dir.path() / "linked");
  const std::string versions = (dir.path() / "versions").string();
  // Status 1 refuses the operands: a name that is no direct entry (`1.5.0/bin` exists, but one
  // level down), the same name twice, a missing entry, or a folder given as a relative path,
  // through a link or as a file. Status 2 refuses the call's form: too few or too many names, or
  // an option exchange does not take.
  const struct {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{versions, "1.4.0", "../elsewhere"}, 1},
      {{versions, "1.4.0", "1.5.0/bin"}, 1},
      {{versions, "1.4.0", ".."}, 1},
      {{versions, ".", "1.4.0"}, 1},
      {{versions, "1.4.0", ""}, 1},
      {{versions, "1.4.0", "1.4.0"}, 1},
      {{versions, "1.4.0", "2.0.0"}, 1},
      {{"versions", "1.4.0", "1.5.0"}, 1},
      {{(dir.path() / "linked").string(), "1.4.0", "1.5.0"}, 1},
      {{(dir.path() / "versions/1.4.0/bin/quv").string(), "1.4.0", "1.5.0"}, 1},
      {{versions, "1.4.0"}, 2},
      {{versions, "1.4.0", "1.5.0", "1.6.0"}, 2},
      {{versions, "1.4.0", "1.5.0", "--quit-wait", "5"}, 2},
  };
  // The cases share one folder without a reset, so a case that changed something would also make
  // the later ones fail.
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += " '" + argument + "'";
    const Ran ran = exchange(c.arguments);
    EXPECT_EQ(ran.status, c.status) << shown << ": " << ran.errors;
    if (c.status == 1) {
      EXPECT_TRUE(ran.errors.starts_with("quv-update-helper: exchange: ")) << shown << ": " << ran.errors;
    }
    // A trade that went through would show here as swapped contents: `../elsewhere` would put
    // "outside" under 1.4.0, and a trade of the two versions would swap "old" and "new".
    EXPECT_EQ(dir.read("versions/1.4.0/bin/quv"), "old") << shown;
    EXPECT_EQ(dir.read("versions/1.5.0/bin/quv"), "new") << shown;
    EXPECT_EQ(dir.read("elsewhere/bin/quv"), "outside") << shown;
  }
}

}  // namespace
}  // namespace quv
