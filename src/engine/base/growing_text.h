// Growing a string that may become very large by appending to it (a search answer of many megabytes).
#pragma once

#include <cstddef>
#include <string>

namespace quv::growing_text {

namespace detail {
void grow(std::string& text, std::size_t size);
}

// Makes room for `size` bytes in `text` ahead of appending, by at least doubling its capacity when it
// must grow.
inline void reserveFor(std::string& text, std::size_t size) {
  if (size > text.capacity()) detail::grow(text, size);
}

}  // namespace quv::growing_text
