// Diagnostic lines of the app: a small interface that code holding a log line writes to, and its
// implementation over syslog(3) with the ident "quv". Tests put a recording logger in its place.
#pragma once

#include <string_view>

namespace quv {

class Logger {
 public:
  virtual ~Logger() = default;
  // One informational line, written as it is (the caller puts its category word at the front).
  virtual void info(std::string_view line) = 0;
};

// syslog(3), facility user, ident "quv" with the process id, level LOG_INFO. The line is passed as data,
// never as a format; a NUL byte ends it early. Safe to use from any thread.
class SyslogLogger final : public Logger {
 public:
  void info(std::string_view line) override;
};

// The process's syslog logger, made on first use.
Logger& systemLog();

}  // namespace quv
