// SmallList<T>: a contiguous list that keeps its first element in place and moves to the heap only when it
// holds more than one, with the part of std::vector's interface records use. A record that usually carries
// one item (a message's one block) then pays no allocation for the list, which matters when millions of
// records are made at once. Copies copy the elements; a moved-from list is empty.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace quv {

template <typename T>
class SmallList {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;

  SmallList() noexcept = default;
  SmallList(std::initializer_list<T> items) { append(items.begin(), items.end()); }
  SmallList(const std::vector<T>& items) { append(items.begin(), items.end()); }
  SmallList(std::vector<T>&& items) {
    reserve(items.size());
    for (T& item : items) emplace_back(std::move(item));
  }
  SmallList(const SmallList& other) { append(other.begin(), other.end()); }
  SmallList(SmallList&& other) noexcept(std::is_nothrow_move_constructible_v<T>) { take(std::move(other)); }
  SmallList& operator=(const SmallList& other) {
    if (this != &other) {
      clear();
      append(other.begin(), other.end());
    }
    return *this;
  }
  SmallList& operator=(SmallList&& other) noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (this != &other) {
      release();
      take(std::move(other));
    }
    return *this;
  }
  ~SmallList() { release(); }

  T* data() noexcept { return onHeap() ? heap() : inPlace(); }
  const T* data() const noexcept { return onHeap() ? heap() : inPlace(); }
  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  bool empty() const noexcept { return size_ == 0; }

  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size_; }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size_; }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }

  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T& at(std::size_t i) {
    if (i >= size_) throw std::out_of_range("SmallList::at");
    return data()[i];
  }
  const T& at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("SmallList::at");
    return data()[i];
  }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }
  T& back() { return data()[size_ - 1]; }
  const T& back() const { return data()[size_ - 1]; }

  // Room for `count` elements: a list that grows past one moves its elements to the heap once.
  void reserve(std::size_t count) {
    if (count > capacity_) grow(count);
  }
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == capacity_) return growWith(std::forward<Args>(args)...);
    T* made = std::construct_at(data() + size_, std::forward<Args>(args)...);
    ++size_;
    return *made;
  }
  void push_back(const T& item) { emplace_back(item); }
  void push_back(T&& item) { emplace_back(std::move(item)); }
  void pop_back() {
    --size_;
    std::destroy_at(data() + size_);
  }
  // Removes the elements and keeps the room.
  void clear() noexcept {
    std::destroy(begin(), end());
    size_ = 0;
  }

  // The elements as a vector of their own: copied, or moved out of a list about to go.
  std::vector<T> toVector() const& { return std::vector<T>(begin(), end()); }
  std::vector<T> toVector() && {
    std::vector<T> out;
    out.reserve(size_);
    for (T& item : *this) out.push_back(std::move(item));
    clear();
    return out;
  }

  friend bool operator==(const SmallList& a, const SmallList& b) { return std::ranges::equal(a, b); }
  friend bool operator==(const SmallList& a, const std::vector<T>& b) { return std::ranges::equal(a, b); }

 private:
  bool onHeap() const noexcept { return capacity_ > 1; }
  T* inPlace() noexcept { return std::launder(reinterpret_cast<T*>(storage_)); }
  const T* inPlace() const noexcept { return std::launder(reinterpret_cast<const T*>(storage_)); }
  T* heap() const noexcept {
    T* p = nullptr;
    std::memcpy(&p, storage_, sizeof p);
    return p;
  }
  void setHeap(T* p) noexcept { std::memcpy(storage_, &p, sizeof p); }

  template <typename It>
  void append(It first, It last) {
    reserve(static_cast<std::size_t>(std::distance(first, last)));
    for (; first != last; ++first) emplace_back(*first);
  }

  void grow(std::size_t count) { moveTo(std::allocator<T>().allocate(count), count); }

  // Moves the elements to `to`, room for `count` on the heap, which the list then owns.
  void moveTo(T* to, std::size_t count) {
    T* from = data();
    std::uninitialized_move(from, from + size_, to);
    std::destroy(from, from + size_);
    if (onHeap()) std::allocator<T>().deallocate(from, capacity_);
    setHeap(to);
    capacity_ = static_cast<std::uint32_t>(count);
  }

  // Adds an element to a full list: made in the new room before the others move there, so an element made from
  // one of the list's own is made from it where it stands.
  template <typename... Args>
  T& growWith(Args&&... args) {
    const std::size_t count = std::max<std::size_t>(2, std::size_t{capacity_} * 2);
    T* to = std::allocator<T>().allocate(count);
    T* made = nullptr;
    try {
      made = std::construct_at(to + size_, std::forward<Args>(args)...);
    } catch (...) {
      std::allocator<T>().deallocate(to, count);
      throw;
    }
    moveTo(to, count);
    ++size_;
    return *made;
  }

  // Takes `other`'s elements into this empty, in-place list, leaving `other` empty and in place.
  void take(SmallList&& other) noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (other.onHeap()) {
      std::memcpy(storage_, other.storage_, sizeof(T*));
      size_ = other.size_;
      capacity_ = other.capacity_;
      other.size_ = 0;
      other.capacity_ = 1;
      return;
    }
    if (other.size_ == 1) {
      std::construct_at(inPlace(), std::move(*other.inPlace()));
      size_ = 1;
      other.clear();
    }
  }

  // Destroys the elements and frees the heap, leaving an empty, in-place list.
  void release() noexcept {
    clear();
    if (onHeap()) std::allocator<T>().deallocate(heap(), capacity_);
    capacity_ = 1;
  }

  // The element in place, or the pointer to the elements on the heap.
  alignas(T) alignas(T*) unsigned char storage_[std::max(sizeof(T), sizeof(T*))];
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 1;
};

}  // namespace quv
