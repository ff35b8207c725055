// Writes the worked example's first seal into the folder given as its one argument; the crash test kills it
// at random points after it writes "ready" on its standard output. Exits 0 when the seal was written, 1 when the writer refused, 2 on a bad call.
#include <cstdio>
#include <string>

#include "engine/workflow/init/bootstrap_writer.h"

int main(int argc, char** argv) {
  using namespace quv::workflow::WorkflowBootstrap;
  if (argc != 2) return 2;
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
  const auto written = create(argv[1], *built.seal, inputs);
  if (!written) {
    std::fprintf(stderr, "%s\n", written.error().description.c_str());
    return 1;
  }
  return 0;
}
