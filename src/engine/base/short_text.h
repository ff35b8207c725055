// ShortText: a string that keeps up to 38 bytes in place and only longer ones on the heap, in 39 bytes with
// no alignment of its own. A record that holds a short id (a 36-character UUID) pays no allocation for it,
// and a byte-sized member declared right after it fills the word. Millions of such records may be held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace quv {

class ShortText {
 public:
  static constexpr std::size_t inlineCapacity = 38;

  ShortText() noexcept { bytes_[kTag] = 0; }
  ShortText(std::string_view text) { set(text); }
  ShortText(const std::string& text) : ShortText(std::string_view(text)) {}
  ShortText(const char* text) : ShortText(std::string_view(text)) {}
  ShortText(const ShortText& other) : ShortText(other.view()) {}
  ShortText(ShortText&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.bytes_[kTag] = 0;
  }
  ShortText& operator=(const ShortText& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  ShortText& operator=(ShortText&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.bytes_[kTag] = 0;
    }
    return *this;
  }
  ShortText& operator=(std::string_view text) { return assign(text); }
  ShortText& operator=(const std::string& text) { return assign(text); }
  ShortText& operator=(const char* text) { return assign(text); }
  ~ShortText() { release(); }

  std::string_view view() const noexcept {
    if (!onHeap()) return {bytes_, static_cast<std::size_t>(bytes_[kTag])};
    const char* data = nullptr;
    std::size_t size = 0;
    std::memcpy(&data, bytes_, sizeof data);
    std::memcpy(&size, bytes_ + sizeof data, sizeof size);
    return {data, size};
  }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const noexcept { return view(); }
  operator std::string() const { return str(); }

  const char* data() const noexcept { return view().data(); }
  std::size_t size() const noexcept { return view().size(); }
  bool empty() const noexcept { return size() == 0; }
  void clear() noexcept {
    release();
    bytes_[kTag] = 0;
  }
  ShortText& assign(std::string_view text) {
    // `text` may lie inside this one's own bytes (set moves it within them) or inside the heap copy it
    // holds (freed only after). Written in place: a copy made first and then copied whole was read back
    // before its writes had landed.
    const char* held = onHeap() ? view().data() : nullptr;
    set(text);
    delete[] held;
    return *this;
  }

  friend bool operator==(const ShortText& a, const ShortText& b) noexcept { return a.view() == b.view(); }
  template <typename S>
    requires(std::is_convertible_v<const S&, std::string_view> && !std::is_same_v<S, ShortText>)
  friend bool operator==(const ShortText& a, const S& b) {
    return a.view() == std::string_view(b);
  }
  friend auto operator<=>(const ShortText& a, const ShortText& b) noexcept { return a.view() <=> b.view(); }
  friend std::ostream& operator<<(std::ostream& out, const ShortText& text) { return out << text.view(); }

 private:
  static constexpr std::size_t kTag = inlineCapacity;
  static constexpr unsigned char kHeap = 0xFF;

  bool onHeap() const noexcept { return static_cast<unsigned char>(bytes_[kTag]) == kHeap; }
  void set(std::string_view text) {
    if (text.size() <= inlineCapacity) {
      if (!text.empty()) std::memmove(bytes_, text.data(), text.size());
      bytes_[kTag] = static_cast<char>(text.size());
      return;
    }
    char* data = new char[text.size()];
    std::memcpy(data, text.data(), text.size());
    const std::size_t size = text.size();
    std::memcpy(bytes_, &data, sizeof data);
    std::memcpy(bytes_ + sizeof data, &size, sizeof size);
    bytes_[kTag] = static_cast<char>(kHeap);
  }
  void release() noexcept {
    if (onHeap()) delete[] view().data();
  }

  char bytes_[inlineCapacity + 1];
};

static_assert(sizeof(ShortText) == ShortText::inlineCapacity + 1 && alignof(ShortText) == 1);

}  // namespace quv
