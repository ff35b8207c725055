// git run for the repository checks, which must start no program of the repository's own: only commands that
// read configuration or the index (config --list, ls-files, rev-parse), with the safe environment and
// without GIT_DIR or GIT_WORK_TREE, their standard output handed over field by field as it comes, within a
// time and a byte bound.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"

namespace quv::git_query {

enum class Ran {
  done,     // git ended with status 0 and every field was handed over
  failed,   // git ran and ended with an error
  unknown,  // git could not start, or went past a bound, or the reader stopped it
};

struct Bounds {
  MonoTime deadline;  // on Clock::system()
  std::size_t bytes = 0;  // of standard output in all
};

// Runs git in `folder` and hands each field of its standard output (the text between `separator`s; the
// last one also without a separator after it) to `each`, which returns false to stop.
Ran fields(const std::string& folder, const std::vector<std::string>& arguments, char separator, const Bounds& bounds,
           const std::function<bool(std::string_view)>& each);

}  // namespace quv::git_query
