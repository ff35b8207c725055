/*
 * Checks how a work folder becomes a bounded, ordered list of paths. Git is asked for the names
 * first; when it cannot start, fails or runs past its time limit, a walk that applies the folder's
 * .gitignore takes over. Either way withDirs adds the ancestor folders, orders the entries by
 * depth and cuts them at maxPaths, and the cut is passed on as the partial flag. The tests build
 * real folders and use either the real git or small shell scripts put in its place through
 * GitSetup::program.
 */
#include "core/composer/at_file_list.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/composer/git_fixture.h"

namespace quv::at_files {
namespace {

using Paths = std::vector<std::string>;
using test::GitFolder;

// A git that is never found: the listing has to walk.
GitSetup noGit(const GitFolder& folder) {
  // Only the program changes, to a path in the temporary folder where nothing exists, so starting
  // it must fail while all other settings stay usable.
  GitSetup setup = folder.setup();
  setup.program = (folder.dir.path() / "no-such-git").string();
  return setup;
}

Ignore rules(std::vector<std::string> patterns) { return Ignore{std::move(patterns)}; }

TEST(AtFilesIgnore, ReadingAndMatchingRules) {
  test::TempDir dir;
  dir.write(".gitignore", "# comment\n  build/  \r\n\n!keep.log\n*.log\u2028/docs/*.md\n\t\n");
  EXPECT_EQ(Ignore::read(dir.path() / ".gitignore"), rules({"build/", "*.log", "/docs/*.md"}));
  // The byte E9 followed by a newline is not valid UTF-8. Such a file yields no rules at all, the
  // same as a missing one.
  dir.write("latin1", "caf\xe9\n");
  EXPECT_EQ(Ignore::read(dir.path() / "latin1"), Ignore{});
  EXPECT_EQ(Ignore::read(dir.path() / "missing"), Ignore{});

  const Ignore ignore = rules({"build/", "*.log", "/docs/*.md", "a?c"});
  struct Case {
    std::string path;
    bool dir;
    bool ignored;
  };
  const std::vector<Case> cases = {
      {"build", true, true},       {"build", false, false},  // "build/" names folders only
      {"x/build", true, true},     {"keep.log", false, true},  // "!" rules have no effect
      {"deep/a.log", false, true}, {"docs/a.md", false, true},
      {"docs/x/a.md", false, false},  // "*" does not cross "/"
      {"other/docs/a.md", false, false},
      {"abc", false, true},        {"a/c", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ignore.match(c.path, c.dir), c.ignored) << c.path;
}

TEST(AtFilesList, TheWalkSkipsWhatItMust) {
  GitFolder folder;
  folder.write("a.txt");
  folder.write(".hidden");
  folder.write(".git/config");
  folder.write("node_modules/x/index.js");
  folder.write("sub/node_modules/y.js");
  folder.write("sub/b.txt");
  folder.write("build/out.o");
  folder.write("docs/a.md");
  folder.write("docs/x/a.md");
  folder.write("keep.log");
  folder.write("build.txt/real");  // a folder named like a file
  folder.write(".gitignore", "build/\n/docs/*.md\n!keep.log\n*.log\n");
  const auto work = folder.work();
  // Three kinds of link with different results: one to a folder is neither listed nor entered, one
  // to a file is listed under its own name, and one without a target is left out.
  std::filesystem::create_directory_symlink(work / "sub", work / "folder-link");
  std::filesystem::create_symlink(work / "a.txt", work / "file-link");
  std::filesystem::create_symlink(work / "missing", work / "broken-link");
  // The pipe and the socket are neither files nor folders, so the walk must leave both out.
  ASSERT_EQ(::mkfifo((work / "fifo").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (work / "sock").string();
  // sun_path is a fixed array. A long temporary path has to stop the test here, before the copy
  // below, which also needs room for the closing zero.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  // Names with a leading dot are listed, except .git itself, while node_modules is skipped at
  // every depth. keep.log is missing because its "!" rule has no effect and "*.log" covers it.
  EXPECT_EQ(walkFiles(work, Ignore::read(work / ".gitignore")),
            (Paths{".gitignore", ".hidden", "a.txt", "build.txt/real", "docs/x/a.md", "file-link", "sub/b.txt"}));
  // The same seven files, now by depth and with their folders. docs/ is there only because
  // docs/x/a.md was kept, and build/ is absent because nothing under it was.
  const PathList listed = list(work, noGit(folder));
  EXPECT_FALSE(listed.partial);
  EXPECT_EQ(listed.paths, (Paths{"build.txt/", "docs/", "sub/", ".gitignore", ".hidden", "a.txt", "file-link",
                                 "docs/x/", "build.txt/real", "sub/b.txt", "docs/x/a.md"}));
  ::close(sock);
}

TEST(AtFilesList, FoldersComeFirstAndShallowestFirst) {
  // Depth 0 holds a/ and b.txt, depth 1 holds a/b/ and a/x.c, depth 2 holds a/b/y.c; at each depth
  // the folders precede the files.
  EXPECT_EQ(withDirs({"b.txt", "a/x.c", "a/b/y.c"}).paths, (Paths{"a/", "b.txt", "a/b/", "a/x.c", "a/b/y.c"}));
  // Byte order, a prefix first; every ancestor once.
  EXPECT_EQ(withDirs({"ab/c", "a/c", "a/b/c/d", "a/b/e"}),
            (WithDirs{{"a/", "ab/", "a/b/", "a/c", "ab/c", "a/b/c/", "a/b/e", "a/b/c/d"}, false}));
  // Depth counts the slashes but not a folder's closing one, so src/ ranks with README, and
  // src/app/ with src/main.c.
  EXPECT_EQ(depth("README"), 0u);
  EXPECT_EQ(depth("src/"), 0u);
  EXPECT_EQ(depth("src/app/"), 1u);
  EXPECT_EQ(depth("src/main.c"), 1u);
}

TEST(AtFilesList, SeventyThousandEntriesKeepTheShallowest) {
  Paths files;
  // With the one folder deep/ this makes 70001 entries: 50001 at depth 0 and 20000 below. The
  // limit falls among the deeper ones, so every top-level file must survive and the last kept
  // entry must be one from deep/.
  for (int i = 0; i < 50000; ++i) files.push_back("top" + std::to_string(i));
  for (int i = 0; i < 20000; ++i) files.push_back("deep/f" + std::to_string(i));
  const WithDirs kept = withDirs(files);
  EXPECT_TRUE(kept.cut);
  ASSERT_EQ(kept.paths.size(), maxPaths);
  EXPECT_EQ(kept.paths.front(), "deep/");
  EXPECT_EQ(kept.paths[1], "top0");
  for (std::size_t i = 1; i < 50001; ++i) ASSERT_EQ(depth(kept.paths[i]), 0u) << i;
  EXPECT_EQ(kept.paths.back().rfind("deep/f", 0), 0u);
}

// Every ancestor folder once, and the whole list in the order (depth, folders first, bytes), of which the first
// maxPaths: the same whether the files come in order, in two ordered runs (the index, then untracked files), or
// shuffled, with the cut falling inside a depth's files or at their end.
TEST(AtFilesList, TheKeptEntriesAreTheFirstOfTheWholeOrderHoweverTheFilesCome) {
  // A plain reference to compare with: collect every ancestor in a set, sort everything as (depth,
  // is a file, path), then cut. false sorts before true, which puts folders ahead of files at the
  // same depth.
  const auto expected = [](const Paths& files) {
    std::set<std::string> folders;
    for (const std::string& file : files) {
      for (std::size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1)) {
        if (slash > 0) folders.insert(file.substr(0, slash + 1));
      }
    }
    std::vector<std::tuple<std::size_t, bool, std::string>> all;
    for (const std::string& f : folders) all.emplace_back(depth(f), false, f);
    for (const std::string& f : files) all.emplace_back(depth(f), true, f);
    std::sort(all.begin(), all.end());
    WithDirs out{{}, all.size() > maxPaths};
    for (std::size_t i = 0; i < std::min(all.size(), maxPaths); ++i) out.paths.push_back(std::get<2>(all[i]));
    return out;
  };
  // Mixes three depths. For i = 45 and width 13 it adds m6/s3/f45, top45 and m6/g45. A count of
  // 300 gives 394 files and 104 folders, well within the limit.
  const auto tree = [](int count, int width) {
    Paths files;
    for (int i = 0; i < count; ++i) {
      files.push_back("m" + std::to_string(i % width) + "/s" + std::to_string(i % 7) + "/f" + std::to_string(i));
      if (i % 5 == 0) files.push_back("top" + std::to_string(i));
      if (i % 9 == 0) files.push_back("m" + std::to_string(i % width) + "/g" + std::to_string(i));
    }
    return files;
  };
  // A fixed seed keeps the shuffled order the same from run to run, so a failure can be repeated.
  std::mt19937 random(147);
  for (const int count : {300, 47000}) {
    Paths files = tree(count, 13);
    Paths sorted = files;
    std::sort(sorted.begin(), sorted.end());
    Paths runs;  // every other file in order, then the rest in order
    for (const std::size_t start : {0u, 1u}) {
      for (std::size_t i = start; i < sorted.size(); i += 2) runs.push_back(sorted[i]);
    }
    Paths shuffled = files;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (const Paths* each : {&sorted, &runs, &shuffled}) {
      SCOPED_TRACE(std::to_string(count) + " files, " +
                   (each == &sorted ? "in order" : each == &runs ? "two runs" : "shuffled"));
      EXPECT_EQ(withDirs(*each), expected(*each));
    }
  }
}

TEST(AtFilesList, AListerThatNamesTooManyFilesMarksTheListPartial) {
  GitFolder folder;
  GitSetup setup = folder.setup();
  // Prints file1 to file70000, each ended by a zero byte. No folders are involved, so the names
  // alone exceed the limit.
  setup.program = folder.fakeGit("many-git", "seq -f 'file%g' 70000 | tr '\\n' '\\000'");
  const PathList listed = list(folder.work(), setup);
  EXPECT_TRUE(listed.partial);
  EXPECT_EQ(listed.paths.size(), maxPaths);
}

TEST(AtFilesGit, RealGitListing) {
  GitFolder folder;
  folder.git("init -q");
  folder.write("ignored.txt");
  // This rule sits where git looks but the walk does not, which makes it possible to tell which of
  // the two produced the list.
  folder.write(".git/info/exclude", "ignored.txt\n");
  // An empty work tree is an empty list, not a walk (which would list ignored.txt).
  EXPECT_EQ(gitFiles(folder.work(), folder.setup()), Paths{});
  EXPECT_EQ(list(folder.work(), folder.setup()), PathList{});

  folder.write("tracked.txt", "base\n");
  folder.git("add tracked.txt");
  folder.git("commit -qm base");
  // Both branches change the one line of tracked.txt in different ways, so the merge further down
  // has to stop in a conflict.
  folder.git("checkout -qb side");
  folder.write("tracked.txt", "side\n");
  folder.git("commit -qam side");
  folder.git("checkout -q main");
  folder.write("tracked.txt", "main\n");
  folder.git("commit -qam main");
  folder.write("untracked dir/new file.c");
  test::commandOutput("cd '" + folder.workText() + "' && HOME='" + folder.home().string() +
                "' GIT_CONFIG_NOSYSTEM=1 git -c user.email=t@example.com -c user.name=t merge -q side >/dev/null 2>&1");
  // The conflicted file has three index entries; git names it three times, the list once, in git's order.
  const std::string raw = test::commandOutput("cd '" + folder.workText() + "' && git ls-files -z --cached | tr '\\000' '\\n'");
  // Guards the set-up: without a real conflict there would be no repeated name, and the check
  // below would pass without testing anything.
  ASSERT_EQ(std::count(raw.begin(), raw.end(), '\n'), 3) << raw;
  const auto files = gitFiles(folder.work(), folder.setup());
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, (Paths{"untracked dir/new file.c", "tracked.txt"}));
}

// git's output comes in reads of whatever the pipe holds: a name split between two reads is one name (its
// UTF-8 checked whole, a repeat still dropped), and a listing of megabytes is listed whole and in order.
TEST(AtFilesGit, NamesSplitAcrossReads) {
  GitFolder folder;
  GitSetup pieces = folder.setup();
  pieces.program = folder.fakeGit("pieces",
                                  "printf 'src/a.c\\000src/lo'; sleep 0.1; printf 'ng name.h\\000src/lo'; sleep 0.1; "
                                  "printf 'ng name.h\\000docs/r\\303'; sleep 0.1; printf '\\251adme\\000last'");
  // The script sends src/long name.h twice, each time in two pieces, and it must appear once. The
  // two bytes of é arrive in separate reads, so checking each read for valid UTF-8 would reject a
  // good name. "last" has no closing zero byte and still counts.
  const Paths split{"src/a.c", "src/long name.h", "docs/r\u00e9adme", "last"};
  EXPECT_EQ(gitFiles(folder.work(), pieces), split);
  EXPECT_EQ(list(folder.work(), pieces).paths, withDirs(split).paths);

  // Some 40000 names of about 55 bytes come to over 2 MB, many times what a pipe holds by default,
  // so the output must be read while the script is still writing.
  GitSetup many = folder.setup();
  many.program =
      folder.fakeGit("many", "seq 1 40000 | sed 's|.*|d&/file-with-a-long-name-to-fill-the-pipe-&.txt|' | tr '\\n' '\\000'");
  Paths expected;
  for (int i = 1; i <= 40000; ++i) {
    expected.push_back("d" + std::to_string(i) + "/file-with-a-long-name-to-fill-the-pipe-" + std::to_string(i) + ".txt");
  }
  EXPECT_EQ(gitFiles(folder.work(), many), expected);
  // Each file has a folder of its own, which doubles the entries to 80000 and takes them over the
  // limit; partial has to follow the cut.
  const WithDirs ranked = withDirs(expected);
  EXPECT_EQ(list(folder.work(), many), (PathList{ranked.paths, ranked.cut}));
}

TEST(AtFilesGit, FallsBackToTheWalkWhenGitCannotList) {
  GitFolder folder;
  folder.write("a.txt");
  // Outside a work tree git exits 128.
  EXPECT_EQ(gitFiles(folder.work(), folder.setup()), std::nullopt);
  EXPECT_EQ(list(folder.work(), folder.setup()).paths, Paths{"a.txt"});

  GitSetup failing = folder.setup();
  // Prints a name before it fails. The exit status decides, so x must not show up and the walk's
  // a.txt is listed instead.
  failing.program = folder.fakeGit("exit-2", "printf 'x\\000'; exit 2");
  EXPECT_EQ(gitFiles(folder.work(), failing), std::nullopt);
  EXPECT_EQ(list(folder.work(), failing).paths, Paths{"a.txt"});
  EXPECT_EQ(list(folder.work(), noGit(folder)).paths, Paths{"a.txt"});
}

// True when the process has no entry in /proc any more, or is a zombie that was killed but not yet
// reaped. The state letter is looked up after the last ")", since the command name in brackets may
// itself contain blanks or brackets: in "42 (sleep) Z" the bracket is at 9 and the letter at 11. A
// line too short to tell counts as still running.
bool gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(AtFilesGit, AHangingGitIsKilledWithItsGroupAtTheBound) {
  GitFolder folder;
  folder.write("a.txt");
  const auto pidFile = folder.dir.path() / "child.pid";
  GitSetup hanging = folder.setup();
  // The script starts a sleep of its own, notes that process's id and waits. Killing the script
  // alone would leave the sleep running, so its id shows whether the whole group was hit.
  hanging.program = folder.fakeGit("hang", "sleep 60 & echo $! > '" + pidFile.string() + "'; wait");
  hanging.listTimeout = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(list(folder.work(), hanging).paths, Paths{"a.txt"});
  // Far below the 60 seconds of the sleep, yet generous for a slow machine: it shows that the
  // listing gave up at its own limit of 300 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  std::ifstream in(pidFile);
  pid_t child = 0;
  ASSERT_TRUE(in >> child);
  // A killed process does not vanish at once, so its end is polled for up to five seconds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!gone(child) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone(child)) << "the hanging git's child survived";
}

TEST(AtFilesGit, InputReachesGitAndOutputComesBack) {
  GitFolder folder;
  GitSetup setup = folder.setup();
  // Repeats its arguments, copies its input and exits with 3. Since cat writes while it reads, a
  // caller that sent all its input before reading would block once both pipes were full.
  setup.program = folder.fakeGit("echo-git", "echo \"$@\"; cat; exit 3");
  const std::string big(300000, 'i');  // more than a pipe holds: no writer thread is needed
  const auto run = git({"check-ignore", "--stdin"}, folder.work(), big, setup, std::chrono::seconds(20));
  ASSERT_TRUE(run);
  // Here a non-zero status is a result for the caller to judge, unlike in gitFiles, where it means
  // that there is no list.
  EXPECT_EQ(run->status, 3);
  EXPECT_EQ(run->output, "-C " + folder.workText() + " check-ignore --stdin\n" + big);
  // Without input git reads the null device.
  const auto none = git({}, folder.work(), std::nullopt, setup, std::chrono::seconds(20));
  ASSERT_TRUE(none);
  // cat reaches the end of its input at once, so only the line of arguments remains; an inherited
  // terminal or pipe could have kept it waiting.
  EXPECT_EQ(none->output, "-C " + folder.workText() + "\n");
}

}  // namespace
}  // namespace quv::at_files
