// The exact JSON model of the workflow family: JV keeps the order of object members and the literal text of
// every number, so that contracts and records are compared, quoted and digested exactly. Texts (strings and
// keys) compare by their UTF-8 bytes everywhere in this model, as Python compares them. Values nested
// thousands deep are copied, compared and destroyed without deep recursion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/workflow/json/exact_number.h"

namespace quv::workflow {

class JV;
using JArray = std::vector<JV>;

// A JSON number as its literal text: -0, 1.50 and 1E+2 stay as written.
struct JNumber {
  std::string literal;

  JNumber() = default;
  // Wraps a text without checking it.
  explicit JNumber(std::string text) : literal(std::move(text)) {}

  // No ".", "e" or "E": a Python int rather than a float.
  bool isInt() const;
  // The nearest double (correctly rounded, C locale); beyond the range ±infinity, too close to zero ±0;
  // NaN for text that is no number.
  double floatValue() const;
  // Exact for integer literals of any length; for other literals the exact value of floatValue(), nothing
  // when that is infinite or NaN.
  std::optional<ExactNumber> exact() const;
  // -1, 0 or +1: the sign of an infinite value (an integer literal without an exact value counts as
  // infinite), 0 for a finite one and for text that is no number.
  int infinity() const;

  // As compareValues of the two wrapped as numbers.
  static std::optional<int> compare(const JNumber& a, const JNumber& b);

  friend bool operator==(const JNumber&, const JNumber&) = default;
};

struct JMember;

// The keys of an object in order, read in place.
class JKeys {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string*;
    using reference = const std::string&;
    iterator() = default;
    explicit iterator(const JMember* at) : at_(at) {}
    reference operator*() const;
    pointer operator->() const { return &**this; }
    iterator& operator++();
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(iterator, iterator) = default;

   private:
    const JMember* at_ = nullptr;
  };

  explicit JKeys(const std::vector<JMember>& members) : members_(&members) {}
  std::size_t size() const;
  bool empty() const;
  const std::string& operator[](std::size_t i) const;
  iterator begin() const;
  iterator end() const;
  std::vector<std::string> toVector() const { return {begin(), end()}; }

  friend bool operator==(const JKeys& a, const JKeys& b);
  friend bool operator==(const JKeys& a, const std::vector<std::string>& b);

 private:
  const std::vector<JMember>* members_;
};

// An ordered JSON object: keys in the order of first insertion, each held once; the only change is set.
class JObject {
 public:
  JObject();
  JObject(const JObject& other);
  JObject(JObject&& other) noexcept;
  JObject& operator=(const JObject& other);
  JObject& operator=(JObject&& other) noexcept;
  ~JObject();

  // The members, keys with their values, in key order.
  const std::vector<JMember>& members() const { return members_; }
  JKeys keys() const { return JKeys(members_); }
  std::size_t count() const;
  bool empty() const;

  // The member's value, or nullptr.
  const JV* operator[](std::string_view key) const;
  bool has(std::string_view key) const { return find(key) != kAbsent; }

  // A new key is appended to keys(); a repeated key keeps its first position and takes the new value.
  void set(std::string key, JV value);
  // Room for `count` members, for a caller that knows how many it will set.
  void reserve(std::size_t count);
  // The object that setting each member in turn would make, taking the members' storage when no key is
  // repeated.
  static JObject fromMembers(std::vector<JMember> members);

  // Same keys in the same order and structurally equal values (JV's ==).
  friend bool operator==(const JObject& a, const JObject& b);

 private:
  friend class JV;
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
  // Up to this many members an object is searched key by key, without a table.
  static constexpr std::size_t kLinearSearch = 12;
  std::size_t find(std::string_view key) const;
  // Builds the table over members_; false, with the table left incomplete, when a key is there twice.
  bool rebuildIndex();

  std::vector<JMember> members_;
  // Open-addressed table of positions in members_ (plus one; 0 is a free slot), made once an object
  // outgrows a short linear search; behind a pointer, so that a value stays small.
  std::unique_ptr<std::vector<std::uint32_t>> index_;
};

class JV {
 public:
  // In the declared order of the cases.
  enum class Kind { boolean, number, string, array, object, null };

  JV() : payload_(Null{}) {}
  JV(std::nullptr_t) : payload_(Null{}) {}
  JV(bool b) : payload_(b) {}
  JV(JNumber n) : payload_(std::move(n)) {}
  JV(std::string s) : payload_(std::move(s)) {}
  JV(std::string_view s) : payload_(std::in_place_type<std::string>, s) {}
  JV(const char* s) : payload_(std::in_place_type<std::string>, s) {}
  JV(JArray a) : payload_(std::move(a)) {}
  JV(JObject o) : payload_(std::move(o)) {}
  // A number from its literal text.
  static JV number(std::string literal) { return JV(JNumber(std::move(literal))); }

  JV(const JV& other);
  JV(JV&& other) noexcept = default;
  JV& operator=(const JV& other);
  JV& operator=(JV&& other) noexcept;
  ~JV();

  Kind kind() const { return static_cast<Kind>(payload_.index()); }
  bool isNull() const { return kind() == Kind::null; }
  // The payload of that case, else nullptr.
  const bool* boolean() const { return std::get_if<bool>(&payload_); }
  const JNumber* number() const { return std::get_if<JNumber>(&payload_); }
  const std::string* string() const { return std::get_if<std::string>(&payload_); }
  const JArray* array() const { return std::get_if<JArray>(&payload_); }
  const JObject* object() const { return std::get_if<JObject>(&payload_); }
  JArray* array() { return std::get_if<JArray>(&payload_); }
  JObject* object() { return std::get_if<JObject>(&payload_); }

  // Structural: the same case; numbers by literal text (1 and 1.0 differ), strings by bytes, arrays element
  // by element, objects by their key lists in order and then their values.
  friend bool operator==(const JV& a, const JV& b);

 private:
  struct Null {
    friend bool operator==(Null, Null) { return true; }
  };
  // How deep letting go of a value recurses before it moves the containers further down to a work list.
  static constexpr std::size_t kReleaseDepth = 48;
  // Empties every container below this one, bottom up; containers deeper than kReleaseDepth below
  // `depth` go to `pending` whole.
  void releaseChildren(std::size_t depth, std::vector<JV>& pending);

  std::variant<bool, JNumber, std::string, JArray, JObject, Null> payload_;
};

struct JMember {
  std::string key;
  JV value;
  friend bool operator==(const JMember&, const JMember&) = default;
};

inline JKeys::iterator::reference JKeys::iterator::operator*() const { return at_->key; }
inline JKeys::iterator& JKeys::iterator::operator++() {
  ++at_;
  return *this;
}
inline std::size_t JKeys::size() const { return members_->size(); }
inline bool JKeys::empty() const { return members_->empty(); }
inline const std::string& JKeys::operator[](std::size_t i) const { return (*members_)[i].key; }
inline std::size_t JObject::count() const { return members_.size(); }
inline bool JObject::empty() const { return members_.empty(); }
inline JKeys::iterator JKeys::begin() const { return iterator(members_->data()); }
inline JKeys::iterator JKeys::end() const { return iterator(members_->data() + members_->size()); }

// The exact numeric order of two values as Python orders int, float and bool: -1, 0 or +1; nothing when
// either side is no number or bool, or is a number whose text is no number. Costs time linear in the
// literals' lengths.
std::optional<int> compareValues(const JV& a, const JV& b);

}  // namespace quv::workflow
