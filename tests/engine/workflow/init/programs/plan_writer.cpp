// Writes a plan of two new files (one in new folders) and one replaced file into the folder given as its one
// argument, after it writes "ready" on its standard output; the crash test kills it at random points.
// The contents are those of plan_writer_texts.h. Exits 0 when the plan was written, 1 when it was not.
#include <cstdio>

#include "../plan_writer_texts.h"
#include "engine/workflow/init/init_files.h"

int main(int argc, char** argv) {
  using namespace quv::workflow::WorkflowInit;
  using namespace quv::workflow::init_test;
  if (argc != 2) return 2;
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
  const Written written = write(plan);
  if (written.error) {
    std::fprintf(stderr, "%s\n", written.error->c_str());
    return 1;
  }
  return 0;
}
