// Writing the seal files in real folders: modes, refusals before anything changes, the rollback after a
// failed step (with restores that fail too), and no temporary file left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "bootstrap_fixture.h"
#include "engine/workflow/init/bootstrap_gate.h"
#include "engine/workflow/init/bootstrap_pending.h"
#include "engine/workflow/init/bootstrap_writer.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using namespace WorkflowBootstrap;
using bootstrap_test::exampleInputs;
using bootstrap_test::exampleSeal;
using Names = std::vector<std::string>;

// Runs create, replace and write on real temporary folders and compares the exact failure text,
// the names left in the seal folder, the modes and the bytes. A written seal is also read back
// through judge, so the writer and the gate have to agree on what a complete seal is. Failures are
// injected through FileOps: a wrapped rename or install lets project.yaml through and acts at
// lock.yaml, the moment when one file is already in place and must be rolled back. The umask is
// pinned for a scope where modes are checked, because it belongs to the whole process.
class Umask {
 public:
  // umask sets the new mask and returns the previous one in a single call, so the old value is
  // caught here and the destructor can put it back before the next test runs.
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

fs::path sealFolder(const test::TempDir& dir) { return dir.path() / ".agent-workflow"; }

// A missing folder and an empty one both give an empty list, so a test that has to tell them apart
// also asks fs::exists or fs::is_directory.
Names sealNames(const test::TempDir& dir) {
  return fs::exists(sealFolder(dir)) ? test::namesIn(sealFolder(dir)) : Names{};
}

// A success becomes plain text too, so an unexpected write shows up as a mismatch against the
// wanted message and error() is not read from a result that holds none.
std::string failure(const std::expected<void, WriteFailure>& written) {
  return written ? "(written)" : written.error().description;
}

// The gate gets its inputs from a callback. It is handed the same example inputs on each call, so
// a changed state can only come from the files in the folder.
Status judged(const test::TempDir& dir) {
  return judge(dir.path(), [] { return std::expected<Inputs, WorkflowError>(exampleInputs()); });
}

// A seal for another project_id over the same inputs, to rebootstrap with.
Seal otherSeal() { return build(exampleInputs(), "other").seal.value(); }

TEST(BootstrapWriter, FirstSealCreatesTheFolderAndBothFiles) {
  // Under this mask a plain creation with 0755 would end as 0700 and one with 0644 as 0600. The
  // modes expected below therefore hold only if the writer sets them regardless of the umask.
  Umask mask(077);
  test::TempDir dir;
  // The streamed text is evaluated only when the assertion fails, so on the passing path create
  // has run once before the refusal at the end is tried.
  ASSERT_TRUE(create(dir.path(), exampleSeal(), exampleInputs())) << failure(create(dir.path(), exampleSeal(), exampleInputs()));
  EXPECT_EQ(test::modeOf(sealFolder(dir)), 0755u);
  EXPECT_EQ(sealNames(dir), (Names{"lock.yaml", "project.yaml"}));
  EXPECT_EQ(test::modeOf(sealFolder(dir) / "project.yaml"), 0644u);
  EXPECT_EQ(test::modeOf(sealFolder(dir) / "lock.yaml"), 0644u);
  EXPECT_EQ(dir.read(bindingPath), exampleSeal().binding);
  EXPECT_EQ(dir.read(lockPath), exampleSeal().lock);
  EXPECT_EQ(judged(dir).state, "bootstrap-complete");
  // A second first seal finds project.yaml there.
  EXPECT_EQ(failure(create(dir.path(), exampleSeal(), exampleInputs())),
            ".agent-workflow/project.yaml: 봉인 파일이 이미 있다(덮어쓰지 않는다)");
}

TEST(BootstrapWriter, RefusedBeforeAnythingChanges) {
  struct Case {
    std::string name;
    std::function<void(const test::TempDir&)> make;
    // False asks for a first seal, which refuses files that are already there. True asks for a
    // replacement, which compares the folder with prevBinding and prevLock first.
    bool replace;
    // What the gate is said to have read earlier; an empty optional means that it saw no such
    // file.
    std::optional<std::string> prevBinding;
    std::optional<std::string> prevLock;
    std::string want;
  };
  const Seal seal = exampleSeal();
  // Same length as the real binding and different only in its last byte, so a comparison by size
  // would miss it. The disk holds the real bytes and this copy is passed as the earlier reading.
  const std::string changedBinding = [&] {
    std::string bytes = seal.binding;
    bytes.back() = ' ';
    return bytes;
  }();
  const auto sealed = [&](const test::TempDir& d) {
    d.write(bindingPath, seal.binding);
    d.write(lockPath, seal.lock);
  };
  const std::vector<Case> cases = {
      {"lock.yaml already there", [&](const test::TempDir& d) { d.write(lockPath, "x"); }, false, {}, {},
       ".agent-workflow/lock.yaml: 봉인 파일이 이미 있다(덮어쓰지 않는다)"},
      {"a dangling link as lock.yaml",
       [&](const test::TempDir& d) {
         // The link points at nothing, so a check that follows links would report that no file
         // exists. The name itself is taken, and that must be enough to refuse.
         fs::create_directory(d.path() / ".agent-workflow");
         fs::create_symlink("gone", d.path() / lockPath);
       },
       false, {}, {}, ".agent-workflow/lock.yaml: 봉인 파일이 이미 있다(덮어쓰지 않는다)"},
      {"the seal folder a link",
       [&](const test::TempDir& d) {
         // The link leads to a real, empty folder. Writing through it would succeed and put the
         // seal outside .agent-workflow, which the emptiness check at the end of the loop would
         // catch.
         fs::create_directory(d.path() / "elsewhere");
         fs::create_directory_symlink(d.path() / "elsewhere", d.path() / ".agent-workflow");
       },
       false, {}, {}, ".agent-workflow가 폴더가 아니다(심볼릭 링크를 따라 쓰지 않는다)"},
      {"the seal folder a file", [&](const test::TempDir& d) { d.write(".agent-workflow", "x"); }, false, {}, {},
       ".agent-workflow가 폴더가 아니다(심볼릭 링크를 따라 쓰지 않는다)"},
      {"project.yaml changed by one byte", sealed, true, changedBinding, seal.lock,
       ".agent-workflow/project.yaml: 확인 뒤 파일이 바뀌었다. 쓰지 않았다"},
      {"lock.yaml gone since the gate read it", [&](const test::TempDir& d) { d.write(bindingPath, seal.binding); },
       true, seal.binding, seal.lock, ".agent-workflow/lock.yaml: 확인 뒤 파일이 생기거나 없어졌다. 쓰지 않았다"},
      {"lock.yaml appeared since the gate read it", sealed, true, seal.binding, std::nullopt,
       ".agent-workflow/lock.yaml: 확인 뒤 파일이 생기거나 없어졌다. 쓰지 않았다"},
      {"lock.yaml now a link to the same bytes",
       [&](const test::TempDir& d) {
         // Read through the link, the bytes equal the earlier reading, so comparing content alone
         // would let this pass. The entry has to be a regular file as well.
         d.write(bindingPath, seal.binding);
         d.write("copy", seal.lock);
         fs::create_symlink(d.path() / "copy", d.path() / lockPath);
       },
       true, seal.binding, seal.lock, ".agent-workflow/lock.yaml: 확인 뒤 파일이 바뀌었다. 쓰지 않았다"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    c.make(dir);
    const Names before = test::namesIn(dir.path());
    // is_directory follows links, so the linked case lists the folder behind the link, while the
    // case with a file in the folder's place gets an empty list.
    const Names sealBefore = fs::is_directory(sealFolder(dir)) ? sealNames(dir) : Names{};
    // The new seal is built from the same inputs that are passed here, so the cross-check has
    // nothing to object to and the refusal comes from the state of the folder.
    EXPECT_EQ(failure(write(dir.path(), otherSeal(), exampleInputs(), c.prevBinding, c.prevLock, c.replace)), c.want)
        << c.name;
    EXPECT_EQ(test::namesIn(dir.path()), before) << c.name;
    if (fs::is_directory(sealFolder(dir))) {
      EXPECT_EQ(sealNames(dir), sealBefore) << c.name;
    }
    if (fs::exists(dir.path() / "elsewhere")) EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere")) << c.name;
  }
}

TEST(BootstrapWriter, RebootstrapReplacesAndCreates) {
  Umask mask(077);
  test::TempDir dir;
  dir.write(bindingPath, exampleSeal().binding);
  // Only project.yaml is on disk, so the one replace below has to cover both paths: exchanging a
  // file that exists and creating one that does not.
  const Status partial = judged(dir);
  ASSERT_EQ(partial.state, "partial");
  const Seal next = otherSeal();
  // The bytes that the gate read are handed back as the expected old content; if the disk no
  // longer matched them, replace would refuse.
  ASSERT_TRUE(replace(dir.path(), next, exampleInputs(), partial.bindingBytes, partial.lockBytes));
  EXPECT_EQ(dir.read(bindingPath), next.binding);
  EXPECT_EQ(dir.read(lockPath), next.lock);
  EXPECT_EQ(test::modeOf(sealFolder(dir) / "project.yaml"), 0644u);
  EXPECT_EQ(sealNames(dir), (Names{"lock.yaml", "project.yaml"}));
  // Judged afresh because the next replace needs the bytes now on disk. Those kept in partial
  // describe the folder before the first replacement and would be refused as changed.
  const Status complete = judged(dir);
  EXPECT_EQ(complete.state, "bootstrap-complete");
  EXPECT_EQ(complete.projectID, "other");

  // And over a complete seal, both by rename.
  ASSERT_TRUE(replace(dir.path(), exampleSeal(), exampleInputs(), complete.bindingBytes, complete.lockBytes));
  EXPECT_EQ(judged(dir).projectID, "demo");
  EXPECT_EQ(sealNames(dir), (Names{"lock.yaml", "project.yaml"}));
}

// The rename of lock.yaml fails after project.yaml was replaced; `before` runs first, to spoil the restore.
FileOps failingLockRename(std::function<void(int folder)> before = {}) {
  // A default FileOps carries working operations. The original rename is copied out before the
  // member is overwritten and captured by value, so the wrapper calls the real one and not itself,
  // and stays valid after this function returns.
  FileOps ops;
  const auto rename = ops.rename;
  ops.rename = [rename, before](int folder, const std::string& from, const std::string& to) {
    // Only the target name decides. Putting the old project.yaml back is also a rename, but onto
    // another name, so it still goes through the real operation.
    if (to != "lock.yaml") return rename(folder, from, to);
    if (before) before(folder);
    return false;
  };
  return ops;
}

TEST(BootstrapWriter, AFailedRenameRestoresWhatWasReplaced) {
  // The failure that started the rollback comes first in the message, and a restore that fails too
  // is appended after it, so neither hides the other.
  const std::string prefix = ".agent-workflow/lock.yaml를 바꾸지 못했다";
  struct Case {
    std::string name;
    std::function<void(const test::TempDir&)> spoil;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"restored", {}, prefix},
      // A folder with something in it where project.yaml was: the restore file cannot be renamed onto it.
      {"the restore rename fails",
       [](const test::TempDir& d) {
         fs::remove(d.path() / bindingPath);
         d.write(".agent-workflow/project.yaml/keep", "x");
       },
       prefix + "; 되돌리기도 실패했다(project.yaml): 바꾸지 못했다"},
      // The folder itself removed under the open descriptor: neither a restore file nor the target can be
      // written.
      {"nothing can be written", [](const test::TempDir& d) { fs::remove_all(sealFolder(d)); },
       prefix + "; 되돌리기도 실패했다(project.yaml): 쓰지 못했다"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    dir.write(bindingPath, exampleSeal().binding);
    dir.write(lockPath, exampleSeal().lock);
    const Status before = judged(dir);
    // The hook ignores the descriptor and spoils the folder by path, while the writer still holds
    // the folder open. The first case has no spoil function, and calling an empty std::function
    // would throw, hence the check.
    const FileOps ops = failingLockRename([&](int) {
      if (c.spoil) c.spoil(dir);
    });
    EXPECT_EQ(failure(replace(dir.path(), otherSeal(), exampleInputs(), before.bindingBytes, before.lockBytes, ops)),
              c.want)
        << c.name;
    // Only an unspoiled run can promise the old seal: both files have their former bytes and the
    // gate again calls them complete.
    if (!c.spoil) {
      EXPECT_EQ(dir.read(bindingPath), exampleSeal().binding);
      EXPECT_EQ(dir.read(lockPath), exampleSeal().lock);
      EXPECT_EQ(judged(dir).state, "bootstrap-complete");
    }
    // One case removes the whole folder, so there may be nothing to list. Otherwise no name with
    // the temporary prefix may remain, even where the restore failed.
    if (fs::is_directory(sealFolder(dir))) {
      for (const std::string& name : sealNames(dir)) EXPECT_FALSE(name.starts_with(".quv-bootstrap-")) << c.name << " " << name;
    }
  }
}

TEST(BootstrapWriter, FailedFirstSealsLeaveNothing) {
  struct Case {
    std::string name;
    Seal seal;
    FileOps ops;
    std::string want;
  };
  // Wraps the install of lock.yaml only; project.yaml goes in for real before it, so there is
  // something to roll back. The wrapper returns 0 to continue with the real install, or an errno
  // value to fail in its place, as with EIO, which is the 5 in the expected text.
  const auto installing = [](std::function<int(int, const std::string&, const std::string&)> wrap) {
    FileOps ops;
    const auto install = ops.install;
    ops.install = [install, wrap](int folder, const std::string& from, const std::string& to) {
      if (to != "lock.yaml") return install(folder, from, to);
      const int error = wrap(folder, from, to);
      return error == 0 ? install(folder, from, to) : error;
    };
    return ops;
  };
  // The seal built from these inputs is consistent in itself, but it is checked against the
  // example inputs with another release version. That mismatch has to be found before the folder
  // is made.
  Inputs foreign = exampleInputs();
  foreign.releaseVersion = "9.9.9";
  const std::vector<Case> cases = {
      {"a seal of other inputs", build(foreign, "demo").seal.value(), {},
       "cross-check 실패(release_version_mismatch) — 파일을 만들지 않았다"},
      {"lock.yaml made by someone else meanwhile", exampleSeal(),
       installing([](int folder, const std::string&, const std::string& to) {
         // Creates the file after the writer's own check and just before its install. Returning 0
         // lets the real install run into the taken name, so it must refuse an existing target and
         // not replace it.
         const int fd = ::openat(folder, to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
         if (fd >= 0) ::close(fd);
         return 0;
       }),
       ".agent-workflow/lock.yaml: 봉인 파일이 이미 있다(덮어쓰지 않는다)"},
      {"the install fails", exampleSeal(), installing([](int, const std::string&, const std::string&) { return EIO; }),
       ".agent-workflow/lock.yaml를 만들지 못했다(errno 5)"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    EXPECT_EQ(failure(create(dir.path(), c.seal, exampleInputs(), c.ops)), c.want) << c.name;
    if (c.name == "lock.yaml made by someone else meanwhile") {
      // Only the other writer's file stays; the project.yaml this call created is gone.
      EXPECT_EQ(sealNames(dir), Names{"lock.yaml"}) << c.name;
    } else {
      // The folder was created by this same call, so the rollback removes it along with the file.
      EXPECT_FALSE(fs::exists(sealFolder(dir))) << c.name;
    }
  }

  // A seal folder that was there before stays, empty.
  test::TempDir kept;
  fs::create_directory(sealFolder(kept));
  EXPECT_FALSE(create(kept.path(), cases[0].seal, exampleInputs()));
  EXPECT_TRUE(fs::is_directory(sealFolder(kept)));
  EXPECT_EQ(sealNames(kept), Names{});
}

TEST(BootstrapWriter, TheNextFirstSealTakesBackOneCutShortAndSeals) {
  const Seal seal = exampleSeal();
  struct Case {
    std::string name;
    bool half;  // project.yaml was in place when the writer was cut short
    Seal next;  // the seal written next
  };
  for (const Case& c : {Case{"cut after project.yaml", true, exampleSeal()},
                        Case{"cut after project.yaml, sealed for another project_id", true, otherSeal()},
                        Case{"cut before project.yaml", false, exampleSeal()}}) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    // A file that is not part of the seal. It must survive the recovery, so the folder cannot
    // simply be emptied or removed.
    dir.write(".agent-workflow/BOOTSTRAP.md", "the pack\n");
    if (c.half) dir.write(bindingPath, seal.binding);
    // The waiting lock is what marks a first seal as unfinished. With it beside a matching
    // project.yaml the gate says bootstrap-required; project.yaml alone, as further down, is
    // partial.
    dir.write(pendingPath, seal.lock);
    ASSERT_EQ(judged(dir).state, "bootstrap-required");
    ASSERT_TRUE(create(dir.path(), c.next, exampleInputs())) << failure(create(dir.path(), c.next, exampleInputs()));
    // The exact list also shows that the waiting lock is gone once its place is taken by
    // lock.yaml.
    EXPECT_EQ(sealNames(dir), (Names{"BOOTSTRAP.md", "lock.yaml", "project.yaml"}));
    EXPECT_EQ(dir.read(bindingPath), c.next.binding);
    EXPECT_EQ(dir.read(lockPath), c.next.lock);
    EXPECT_EQ(judged(dir).state, "bootstrap-complete");
  }

  // A seal whose lock.yaml a person removed is partial and stays so: nothing of the seal waits.
  test::TempDir removed;
  ASSERT_TRUE(create(removed.path(), seal, exampleInputs()));
  fs::remove(removed.path() / lockPath);
  EXPECT_EQ(judged(removed).state, "partial");
  EXPECT_EQ(failure(create(removed.path(), seal, exampleInputs())),
            ".agent-workflow/project.yaml: 봉인 파일이 이미 있다(덮어쓰지 않는다)");
  EXPECT_EQ(sealNames(removed), Names{"project.yaml"});

  // A waiting lock whose project.yaml was edited since: the person's file stays, the waiting lock goes.
  test::TempDir edited;
  // The binding names project \"other\" while the waiting lock belongs to the example seal, so the
  // two do not pair and project.yaml cannot be taken for a leftover of the interrupted write.
  edited.write(bindingPath, otherSeal().binding);
  edited.write(pendingPath, seal.lock);
  EXPECT_EQ(failure(create(edited.path(), seal, exampleInputs())),
            ".agent-workflow/project.yaml: 봉인 파일이 이미 있다(덮어쓰지 않는다)");
  EXPECT_EQ(sealNames(edited), Names{"project.yaml"});
  EXPECT_EQ(edited.read(bindingPath), otherSeal().binding);
}

}  // namespace
}  // namespace quv::workflow
