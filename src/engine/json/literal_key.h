// Comparing a key read from a document with a name written in the code. With the name's length known when
// this is compiled the bytes are compared in words, the last one overlapping the one before when the length
// is no multiple of the word; that needs no call (a call to memcmp per candidate name cost more than reading
// the member it names).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quv::json::literal_key {

template <typename Word>
Word word(const char* at) {
  Word w;
  std::memcpy(&w, at, sizeof w);
  return w;
}

// Whether `key` is the name of `Length` bytes at `name`.
template <std::size_t Length>
bool same(std::string_view key, const char* name) {
  if (key.size() != Length) return false;
  const char* at = key.data();
  if constexpr (Length >= 8) {
    for (std::size_t i = 0; i + 8 < Length; i += 8) {
      if (word<std::uint64_t>(at + i) != word<std::uint64_t>(name + i)) return false;
    }
    return word<std::uint64_t>(at + Length - 8) == word<std::uint64_t>(name + Length - 8);
  } else if constexpr (Length >= 4 && Length < 8) {
    return word<std::uint32_t>(at) == word<std::uint32_t>(name) &&
           word<std::uint32_t>(at + Length - 4) == word<std::uint32_t>(name + Length - 4);
  } else {
    return std::memcmp(at, name, Length) == 0;
  }
}

// Sets the slot of `found` whose name (one of `names`, literals) is `key`, to `make()`; the slots stand in the
// order of the names. Each name is tried in turn until one is the key. Whether one was.
template <typename Found, typename Make, std::size_t... Sizes>
bool place(Found& found, std::string_view key, Make&& make, const char (&... names)[Sizes]) {
  std::size_t i = 0;
  return ((same<Sizes - 1>(key, names) ? (found[i].emplace(make()), true) : (++i, false)) || ...);
}

}  // namespace quv::json::literal_key
