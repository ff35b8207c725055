// LoadedLibrary: a library loaded when first needed rather than linked, so that the program starts without
// it (and without the libraries it brings): opened with every symbol bound at once and never unloaded, and
// its functions filled into a table by name.
#pragma once

#include <optional>
#include <string>

namespace quv {

class LoadedLibrary {
 public:
  // The library `file`, its symbols bound now, so that one that does not fit fails here rather than midway,
  // and kept loaded. Nothing, and `why` set to the loader's message, when it cannot be loaded.
  static void* open(const std::string& file, std::string& why);
  // The table that `fill` makes of the library `file`, loaded; nothing, and `why` set, when it cannot be loaded
  // or lacks one of the functions.
  template <typename Table>
  static std::optional<Table> load(const std::string& file, std::string& why,
                                   std::optional<Table> (*fill)(void* handle, std::string& why)) {
    void* handle = open(file, why);
    if (handle == nullptr) return std::nullopt;
    return fill(handle, why);
  }

  // The table `make` gives, made at the first call and kept for the process; nothing when it cannot be made,
  // and then "quv: <complaint>: <why>" is said once on the standard error.
  template <typename Table>
  static const Table* once(std::optional<Table> (*make)(std::string& why), const char* complaint) {
    static const std::optional<Table> made = [&] {
      std::string why;
      std::optional<Table> table = make(why);
      if (!table) complain(complaint, why);
      return table;
    }();
    return made ? &*made : nullptr;
  }

  // Fills table entries from `handle` one by one; after the first name it does not find, every further
  // entry is left empty, ok() is false and `why` says "no <name>".
  LoadedLibrary(void* handle, std::string& why) : handle_(handle), why_(why) {}
  bool ok() const { return ok_; }

  template <typename Function>
  void operator()(Function& out, const char* name) {
    out = reinterpret_cast<Function>(find(name));
  }

 private:
  static void complain(const char* complaint, const std::string& why);
  void* find(const char* name);

  void* handle_;
  std::string& why_;
  bool ok_ = true;
};

}  // namespace quv
