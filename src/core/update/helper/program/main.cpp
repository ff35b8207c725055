// quv-update-helper: see core/update/helper/helper_command.h. Descriptor 3 is the app's process descriptor;
// the standard output is the update log.
#include <string>
#include <vector>

#include "core/update/helper/helper_command.h"
#include "engine/proc/process_spawn.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return quv::helper_command::run(arguments, quv::inheritedFdNumber, 1);
}
