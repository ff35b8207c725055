// A peer program run by a test that reports what it sees as JSON lines on its stdout and takes commands as
// JSON lines on its stdin (the fake remote host, the node WebSocket peer). Its stderr goes to the test's.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/json/json_value.h"

namespace quv::test {

class JSONLinePeer {
 public:
  // Starts the program (argv[0] a full path) in `folder` (empty: the test's own).
  explicit JSONLinePeer(const std::vector<std::string>& argv, const std::string& folder = {});
  ~JSONLinePeer();  // ends the program (SIGKILL) and reaps it
  JSONLinePeer(const JSONLinePeer&) = delete;
  JSONLinePeer& operator=(const JSONLinePeer&) = delete;

  bool started() const { return pid_ > 0; }
  // Writes one command line.
  void command(const JSONValue& order);
  // The next report whose "event" is `event` (reports before it are passed over and kept in seen()), or
  // nothing when none came within `wait` or the program ended.
  std::optional<JSONValue> next(const std::string& event, std::chrono::milliseconds wait = std::chrono::seconds(20));
  // Every report read so far.
  std::vector<JSONValue> seen() const;

 private:
  void readLines(int fd);

  pid_t pid_ = -1;
  int stdin_ = -1;
  mutable std::mutex lock;
  std::condition_variable changed_;
  std::vector<JSONValue> all_;
  std::size_t taken_ = 0;  // reports before this index were handed out or passed over
  bool ended_ = false;
  std::thread reader_;
};

}  // namespace quv::test
