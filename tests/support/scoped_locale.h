// Switches the process locale (the C locale and the C++ global one) for one scope, as a desktop session's
// environment would, and puts the old ones back afterwards. `ok()` is false when the locale is not installed.
#pragma once

#include <clocale>
#include <locale>
#include <stdexcept>
#include <string>

namespace quv::test {

class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) {
    if (const char* old = std::setlocale(LC_ALL, nullptr)) oldC_ = old;
    if (!std::setlocale(LC_ALL, name)) return;
    try {
      oldGlobal_ = std::locale::global(std::locale(name));
      ok_ = true;
    } catch (const std::runtime_error&) {
      std::setlocale(LC_ALL, oldC_.c_str());
    }
  }
  ~ScopedLocale() {
    if (!ok_) return;
    std::locale::global(oldGlobal_);
    std::setlocale(LC_ALL, oldC_.c_str());
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  bool ok() const { return ok_; }

 private:
  std::string oldC_ = "C";
  std::locale oldGlobal_;
  bool ok_ = false;
};

}  // namespace quv::test
