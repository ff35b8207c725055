// Writes the worked example's first seal into the folder given as its first argument, as a writer run does:
// under the repository's write lock, the seal's folder cleared of earlier writers' temporary files first. The
// crash test kills it at random moments after it writes "ready" on its standard output, or it kills itself at
// the kill point its second argument names (kill_point.h). Exits 0 when the seal was written, 1 when the writer
// refused, 2 on a bad call, 3 when the lock was not had.
#include <cstdio>
#include <string>

#include "kill_point.h"

#include "engine/workflow/init/bootstrap_writer.h"
#include "engine/workflow/init/init_write_lock.h"

int main(int argc, char** argv) {
  using namespace quv::workflow::WorkflowBootstrap;
  if (argc != 2 && argc != 3) return 2;
  quv::workflow::test::KillPoint kill(quv::workflow::test::KillPoint::parse(argc == 3 ? argv[2] : nullptr));
  Inputs inputs;
  inputs.distributionDigest = "sha256:" + std::string(64, '0');
  inputs.releaseVersion = "1.0.0";
  inputs.sourceRevision = std::string(40, '0');
  inputs.consumers = {"cli"};
  inputs.bootstrapEntry = "BOOTSTRAP.md";
  const Built built = build(inputs, "demo");
  if (!built.seal) return 2;
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  const quv::workflow::WorkflowInit::WriteLock lock(argv[1]);
  if (!lock.held()) return 3;
  lock.sweep(quv::workflow::WorkflowInit::foldersOf({std::string(bindingPath)}));
  const auto written = create(argv[1], *built.seal, inputs, kill.ops());
  if (!written) {
    std::fprintf(stderr, "%s\n", written.error().description.c_str());
    return 1;
  }
  return 0;
}
