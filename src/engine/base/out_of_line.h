// OutOfLine<Parts>: the members of a record held in one heap block, so the record itself is one pointer plus
// whatever references it keeps to those members. A record that is one case of a variant with a small common
// case (a text block among tool calls and results) keeps the variant small this way while its members keep
// their names: the record binds a reference member to each part when it is made.
//
// A record built on it derives from OutOfLine<Parts>, binds its references to parts() in each constructor, and
// assigns through assignParts; copies copy the parts, moves move them into a new block (a moved-from record
// still holds valid, empty parts).
#pragma once

#include <memory>
#include <utility>

namespace quv {

template <typename Parts>
class OutOfLine {
 protected:
  explicit OutOfLine(Parts parts) : parts_(std::make_unique<Parts>(std::move(parts))) {}
  OutOfLine(const OutOfLine& other) : parts_(std::make_unique<Parts>(*other.parts_)) {}
  OutOfLine(OutOfLine&& other) noexcept : parts_(std::make_unique<Parts>(std::move(*other.parts_))) {}
  OutOfLine& operator=(const OutOfLine& other) {
    if (this != &other) *parts_ = *other.parts_;
    return *this;
  }
  OutOfLine& operator=(OutOfLine&& other) noexcept {
    if (this != &other) *parts_ = std::move(*other.parts_);
    return *this;
  }
  ~OutOfLine() = default;

  Parts& parts() const { return *parts_; }

 private:
  std::unique_ptr<Parts> parts_;
};

}  // namespace quv
