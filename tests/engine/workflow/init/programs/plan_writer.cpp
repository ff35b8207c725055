// Writes a plan of two new files (one in new folders) and one replaced file into the folder given as its first
// argument, after it writes "ready" on its standard output, as a writer run does: under the repository's write
// lock, the plan's folders cleared of earlier writers' temporary files first. The crash test kills it at
// random moments, or it kills itself at the kill point its second argument names (kill_point.h).
// The contents are those of plan_writer_texts.h. Exits 0 when the plan was written, 1 when it was not, 2 on a
// bad call, 3 when the lock was not had.
#include <cstdio>

#include "../plan_writer_texts.h"
#include "kill_point.h"
#include "engine/workflow/init/init_files.h"
#include "engine/workflow/init/init_write_lock.h"

int main(int argc, char** argv) {
  using namespace quv::workflow::WorkflowInit;
  using namespace quv::workflow::init_test;
  if (argc != 2 && argc != 3) return 2;
  quv::workflow::test::KillPoint kill(quv::workflow::test::KillPoint::parse(argc == 3 ? argv[2] : nullptr));
  Plan plan;
  plan.dir = argv[1];
  const auto item = [](std::string path, Action action, std::string after, std::optional<std::string> whole) {
    Item out;
    out.path = std::move(path);
    out.action = action;
    out.after = std::move(after);
    out.whole = std::move(whole);
    out.mode = 0644;
    return out;
  };
  plan.items = {item("docs/new/one.txt", Action::create, planText('1'), std::nullopt),
                item("two.txt", Action::create, planText('2'), std::nullopt),
                item("three.txt", Action::update, planText('3'), std::string(kOldThree))};
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  const WriteLock lock(plan.dir);
  if (!lock.held()) return 3;
  lock.sweep(plan);
  const Written written = write(plan, kill.ops());
  if (written.error) {
    std::fprintf(stderr, "%s\n", written.error->c_str());
    return 1;
  }
  return 0;
}
