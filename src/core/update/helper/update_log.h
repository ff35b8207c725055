// The update log ("update-relaunch.log" in the data folder): one file that the app, its quit path and the
// update helper append lines to, each "yyyy-MM-dd HH:mm:ss.SSS <text>\n" in local time. The file is private
// (0600) and never reached through a link.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quv::update_log {

// The local date and time now as "yyyy-MM-dd HH:mm:ss.SSS".
std::string stamp();
// The log opened for appending (created 0600, close-on-exec, a link refused); -1 when it cannot be.
int open(const std::filesystem::path& file);
// Writes one dated line to an open log; failures are ignored.
void write(int fd, std::string_view text);
// Opens, writes one line and closes.
void append(const std::filesystem::path& file, std::string_view text);

}  // namespace quv::update_log
