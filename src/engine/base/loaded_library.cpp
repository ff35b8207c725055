/*
 * Wraps dlopen and dlsym, reporting failures as text through the caller's string.
 */
#include "engine/base/loaded_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace quv {

void* LoadedLibrary::open(const std::string& file, std::string& why) {
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    // Copied at once, since a later dl call may overwrite the loader's message.
    why = error != nullptr ? error : file + ": cannot be loaded";
  }
  return handle;
}

void LoadedLibrary::complain(const char* complaint, const std::string& why) {
  std::fprintf(stderr, "quv: %s: %s\n", complaint, why.c_str());
}

void* LoadedLibrary::find(const char* name) {
  // After one miss nothing more is looked up, so why_ keeps the first missing name.
  if (!ok_) return nullptr;
  void* found = ::dlsym(handle_, name);
  if (found == nullptr) {
    ok_ = false;
    why_ = std::string("no ") + name;
  }
  return found;
}

}  // namespace quv
