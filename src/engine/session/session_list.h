// SessionList: the metas of a listing, in its order, shared with the store's meta cache rather than copied
// out of it (a cached meta is never changed once stored, so sharing it is safe). It reads as a vector of
// metas that cannot be changed; it turns into a `std::vector<SessionMeta>` (a copy of each meta) wherever
// one is asked for.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/session/session_meta.h"

namespace quv {

class SessionList {
  using Shared = std::vector<std::shared_ptr<const SessionMeta>>;

 public:
  using value_type = SessionMeta;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const SessionMeta&;
  using const_reference = const SessionMeta&;

  // Walks the metas as `const SessionMeta&`.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = SessionMeta;
    using difference_type = std::ptrdiff_t;
    using pointer = const SessionMeta*;
    using reference = const SessionMeta&;

    const_iterator() = default;
    explicit const_iterator(Shared::const_iterator at) : at_(at) {}
    reference operator*() const { return **at_; }
    pointer operator->() const { return at_->get(); }
    reference operator[](difference_type n) const { return *at_[n]; }
    const_iterator& operator++() { ++at_; return *this; }
    const_iterator operator++(int) { return const_iterator(at_++); }
    const_iterator& operator--() { --at_; return *this; }
    const_iterator operator--(int) { return const_iterator(at_--); }
    const_iterator& operator+=(difference_type n) { at_ += n; return *this; }
    const_iterator& operator-=(difference_type n) { at_ -= n; return *this; }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

   private:
    Shared::const_iterator at_;
  };
  using iterator = const_iterator;

  SessionList() = default;
  // Every meta given must be set.
  explicit SessionList(Shared metas) : metas_(std::move(metas)) {}
  // Each meta moved into a shared one of its own.
  static SessionList of(std::vector<SessionMeta> metas) {
    Shared shared;
    shared.reserve(metas.size());
    for (SessionMeta& meta : metas) shared.push_back(std::make_shared<const SessionMeta>(std::move(meta)));
    return SessionList(std::move(shared));
  }

  std::size_t size() const { return metas_.size(); }
  bool empty() const { return metas_.empty(); }
  const SessionMeta& operator[](std::size_t i) const { return *metas_[i]; }
  const SessionMeta& at(std::size_t i) const { return *metas_.at(i); }
  const SessionMeta& front() const { return *metas_.front(); }
  const SessionMeta& back() const { return *metas_.back(); }
  const_iterator begin() const { return const_iterator(metas_.begin()); }
  const_iterator end() const { return const_iterator(metas_.end()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  // The metas as shared.
  const Shared& shared() const { return metas_; }

  // A copy of every meta, for a caller that keeps or changes them.
  std::vector<SessionMeta> copied() const { return std::vector<SessionMeta>(begin(), end()); }
  operator std::vector<SessionMeta>() const { return copied(); }

  // Equal when the metas are equal, one by one.
  friend bool operator==(const SessionList& a, const SessionList& b) { return equal(a, b.begin(), b.size()); }
  friend bool operator==(const SessionList& a, const std::vector<SessionMeta>& b) {
    return equal(a, b.begin(), b.size());
  }

 private:
  template <typename It>
  static bool equal(const SessionList& a, It b, std::size_t size) {
    if (a.size() != size) return false;
    for (const SessionMeta& meta : a) {
      if (!(meta == *b++)) return false;
    }
    return true;
  }

  Shared metas_;
};

}  // namespace quv
