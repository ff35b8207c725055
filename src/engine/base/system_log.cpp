#include "engine/base/system_log.h"

#include <syslog.h>

#include <climits>
#include <mutex>

namespace quv {

namespace {

std::once_flag opened;

}  // namespace

void SyslogLogger::info(std::string_view line) {
  // openlog keeps the ident pointer: a string literal lives as long as the process.
  std::call_once(opened, [] { ::openlog("quv", LOG_PID, LOG_USER); });
  const int length = line.size() > INT_MAX ? INT_MAX : static_cast<int>(line.size());
  ::syslog(LOG_INFO, "%.*s", length, line.data());
}

Logger& systemLog() {
  static SyslogLogger logger;
  return logger;
}

}  // namespace quv
