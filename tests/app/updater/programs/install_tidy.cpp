// The start-up clean-up of another quv, in a process of its own:
//   install_tidy <install root> <the version it runs>
// Exits 0 when it tidied the install, 3 when an install held the install's lock.
#include "core/update/install/install_cleanup.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  return quv::cleanUpInstall(quv::InstallLocation{argv[1], argv[2]}) ? 0 : 3;
}
