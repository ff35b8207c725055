// Boxed<T>: an optional value kept on the heap, with std::optional's interface and value semantics
// (copies copy the value). A record that holds a large, rarely present member in a box stays small, which
// matters when millions of records are held at once.
#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace quv {

namespace boxed_detail {
template <typename U>
struct IsOptional : std::false_type {};
template <typename U>
struct IsOptional<std::optional<U>> : std::true_type {};
}  // namespace boxed_detail

template <typename T>
class Boxed {
  // Anything a T is made from, as std::optional<T> takes it.
  template <typename U>
  static constexpr bool fromValue = std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Boxed> &&
                                    !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
                                    !boxed_detail::IsOptional<std::remove_cvref_t<U>>::value;

 public:
  Boxed() = default;
  Boxed(std::nullopt_t) {}
  template <typename U = T>
    requires fromValue<U>
  explicit(!std::is_convertible_v<U&&, T>) Boxed(U&& value) : value_(std::make_unique<T>(std::forward<U>(value))) {}
  Boxed(std::optional<T> value) : value_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}
  Boxed(const Boxed& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  Boxed& operator=(std::nullopt_t) {
    value_.reset();
    return *this;
  }

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }
  const T& value() const {
    if (!value_) throw std::bad_optional_access();
    return *value_;
  }
  T& value() {
    if (!value_) throw std::bad_optional_access();
    return *value_;
  }
  template <typename U>
  T value_or(U&& fallback) const {
    return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
  }
  template <typename... Args>
  T& emplace(Args&&... args) {
    value_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *value_;
  }
  void reset() { value_.reset(); }
  operator std::optional<T>() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }

  friend bool operator==(const Boxed& a, const Boxed& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  friend bool operator==(const Boxed& a, std::nullopt_t) { return !a.has_value(); }
  friend bool operator==(const Boxed& a, const std::optional<T>& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  // Equal to a value when it holds an equal one.
  template <typename U>
    requires(!std::is_same_v<U, Boxed> && !std::is_same_v<U, std::nullopt_t> &&
             !boxed_detail::IsOptional<U>::value && requires(const T& t, const U& u) { t == u; })
  friend bool operator==(const Boxed& a, const U& b) {
    return a.has_value() && *a == b;
  }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace quv
