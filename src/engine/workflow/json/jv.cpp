/*
 * Implements number literals, ordered objects and the values that hold them. An object's members_
 * holds document order, and index_, present only once the object is long, maps key hashes to
 * positions in it; set and fromMembers keep the two in step and the keys distinct. Copying,
 * destroying and comparing a value go through work lists, so nesting depth does not turn into call
 * depth. For the numeric order, compareValues turns each side into an Operand, settles infinities
 * and signs, and only then compares magnitudes.
 */
#include "engine/workflow/json/jv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

namespace quv::workflow {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether every byte is a decimal digit; one pass without early exit, which the compiler vectorises, as
// literals may be a million digits long.
bool allDigits(std::string_view text) {
  unsigned others = 0;
  // The cast wraps characters below '0' round to large values ('/' becomes 255), so one comparison
  // catches both sides of the digit range.
  for (const char c : text) others |= static_cast<unsigned char>(c - '0') > 9 ? 1u : 0u;
  return others == 0;
}

// The digits after every leading "-" of an integer literal, or nothing when they are no decimal integer.
std::optional<std::string_view> integerDigits(std::string_view literal) {
  // With nothing but minus signs the search finds no position, and the min turns that into the
  // full length; the literal is then empty and rejected.
  literal.remove_prefix(std::min(literal.find_first_not_of('-'), literal.size()));
  if (literal.empty() || !allDigits(literal)) return std::nullopt;
  return literal;
}

// What the conversion could not give for a literal beyond the double range: whether its first significant
// digit stands above the units place (too large: ±infinity) or not (too small: ±0).
double outOfRange(std::string_view literal) {
  const bool negative = literal.starts_with('-');
  if (negative) literal.remove_prefix(1);
  std::size_t at = 0;
  long long intDigits = 0, leadingZeros = 0;
  bool seenSignificant = false;
  auto digit = [&](char c, bool integerPart) {
    if (integerPart) ++intDigits;
    // Zeros count only until the first other digit, on both sides of the point, so 0.001 has three
    // of them.
    if (!seenSignificant && c == '0') ++leadingZeros;
    else seenSignificant = true;
  };
  while (at < literal.size() && isDigit(literal[at])) digit(literal[at++], true);
  if (at < literal.size() && literal[at] == '.') {
    ++at;
    while (at < literal.size() && isDigit(literal[at])) digit(literal[at++], false);
  }
  long long exponent = 0;
  if (at < literal.size() && (literal[at] == 'e' || literal[at] == 'E')) {
    ++at;
    const bool minus = at < literal.size() && literal[at] == '-';
    if (at < literal.size() && (literal[at] == '-' || literal[at] == '+')) ++at;
    // The cap keeps a very long exponent from overflowing: the largest intermediate value is about
    // ten times the cap, which still fits in long long.
    constexpr long long kCap = 1'000'000'000'000'000LL;
    for (; at < literal.size() && isDigit(literal[at]); ++at) {
      exponent = std::min(kCap, exponent * 10 + (literal[at] - '0'));
    }
    if (minus) exponent = -exponent;
  }
  // The power of ten of the first significant digit. 123e400 gives 3 - 1 - 0 + 400 = 402, hence
  // infinity; 0.001e-400 gives 1 - 1 - 3 - 400 = -403, hence zero.
  const long long leading = intDigits - 1 - leadingZeros + exponent;
  const double magnitude = leading > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

}  // namespace

bool JNumber::isInt() const {
  const void* at = literal.data();
  const std::size_t size = literal.size();
  return std::memchr(at, '.', size) == nullptr && std::memchr(at, 'e', size) == nullptr &&
         std::memchr(at, 'E', size) == nullptr;
}

double JNumber::floatValue() const {
  const char* first = literal.data();
  const char* last = first + literal.size();
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  // The whole literal must be consumed. This also holds for an out-of-range result, where the end
  // still lies behind the number, so outOfRange sees only literals that were read in full.
  if (literal.empty() || end != last) return std::numeric_limits<double>::quiet_NaN();
  if (error == std::errc()) return value;
  if (error == std::errc::result_out_of_range) return outOfRange(literal);
  return std::numeric_limits<double>::quiet_NaN();
}

std::optional<ExactNumber> JNumber::exact() const {
  // An integer keeps all its digits, while any other literal stands for the double it converts to,
  // and has no exact value when that is not finite.
  if (isInt()) return ExactNumber::fromIntegerLiteral(literal);
  const double value = floatValue();
  if (!std::isfinite(value)) return std::nullopt;
  return ExactNumber::fromDouble(value);
}

int JNumber::infinity() const {
  // A literal without point or exponent whose rest is not all digits, such as -Infinity, counts as
  // infinite with the sign it starts with. A long run of digits stays finite, however large.
  if (isInt()) return integerDigits(literal) ? 0 : literal.starts_with('-') ? -1 : 1;
  const double value = floatValue();
  if (std::isinf(value)) return value > 0 ? 1 : -1;
  return 0;
}

std::optional<int> JNumber::compare(const JNumber& a, const JNumber& b) { return compareValues(JV(a), JV(b)); }

// Objects.

bool operator==(const JKeys& a, const JKeys& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

bool operator==(const JKeys& a, const std::vector<std::string>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The pointer leads into members_, so adding a member to the object may invalidate it.
const JV* JObject::operator[](std::string_view key) const {
  const std::size_t at = find(key);
  return at == kAbsent ? nullptr : &members_[at].value;
}

JObject::JObject() = default;
JObject::JObject(JObject&& other) noexcept = default;
JObject& JObject::operator=(JObject&& other) noexcept = default;
JObject::~JObject() = default;

JObject::JObject(const JObject& other)
    : members_(other.members_),
      index_(other.index_ ? std::make_unique<std::vector<std::uint32_t>>(*other.index_) : nullptr) {}

JObject& JObject::operator=(const JObject& other) {
  // The copy is complete before anything is replaced, so a failed allocation leaves this object as
  // it was, and `other` may lie inside it.
  if (this != &other) *this = JObject(other);
  return *this;
}

// Gives the position in members_, or kAbsent. The table uses linear probing, with entries of
// position + 1 so that 0 can mean a free slot. The probe ends because at least half the slots are
// free, and the mask works because the size is a power of two.
std::size_t JObject::find(std::string_view key) const {
  if (!index_) {
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (members_[i].key == key) return i;
    }
    return kAbsent;
  }
  const std::vector<std::uint32_t>& index = *index_;
  const std::size_t mask = index.size() - 1;
  for (std::size_t slot = std::hash<std::string_view>{}(key) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t entry = index[slot];
    if (entry == 0) return kAbsent;
    if (members_[entry - 1].key == key) return entry - 1;
  }
}

// Rebuilds the whole table from members_, with at least two slots per member: 40 members need 80,
// so the size goes from 32 over 64 to 128. On a repeated key it returns false and leaves the table
// half filled, so that object must not be searched afterwards.
bool JObject::rebuildIndex() {
  std::size_t size = 32;
  while (size < members_.size() * 2) size *= 2;
  if (!index_) index_ = std::make_unique<std::vector<std::uint32_t>>();
  std::vector<std::uint32_t>& index = *index_;
  index.assign(size, 0);
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    std::size_t slot = std::hash<std::string_view>{}(members_[i].key) & mask;
    for (; index[slot] != 0; slot = (slot + 1) & mask) {
      if (members_[index[slot] - 1].key == members_[i].key) return false;
    }
    index[slot] = static_cast<std::uint32_t>(i + 1);
  }
  return true;
}

void JObject::set(std::string key, JV value) {
  const std::size_t at = find(key);
  if (at != kAbsent) {
    members_[at].value = std::move(value);
    return;
  }
  members_.push_back(JMember{std::move(key), std::move(value)});
  // A short object is searched key by key; a longer one keeps the table at most half full.
  if (members_.size() <= kLinearSearch) return;
  if (!index_ || members_.size() * 2 > index_->size()) {
    // The result can be ignored, since find has just shown the new key to be absent and the others
    // were distinct already.
    rebuildIndex();
    return;
  }
  std::vector<std::uint32_t>& index = *index_;
  const std::size_t mask = index.size() - 1;
  // The key is hashed from its place in members_ because the parameter has been moved from.
  std::size_t slot = std::hash<std::string_view>{}(members_.back().key) & mask;
  while (index[slot] != 0) slot = (slot + 1) & mask;
  index[slot] = static_cast<std::uint32_t>(members_.size());
}

void JObject::reserve(std::size_t count) { members_.reserve(count); }

JObject JObject::fromMembers(std::vector<JMember> members) {
  JObject object;
  object.members_ = std::move(members);
  bool distinct = true;
  // Short lists are checked pair by pair and get no table, which matches what set does at the same
  // length.
  if (object.members_.size() > kLinearSearch) {
    distinct = object.rebuildIndex();
  } else {
    const std::vector<JMember>& all = object.members_;
    for (std::size_t i = 1; i < all.size() && distinct; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (all[i].key == all[j].key) {
          distinct = false;
          break;
        }
      }
    }
  }
  if (distinct) return object;
  // A repeated key keeps its first position and takes the last value.
  std::vector<JMember> given = std::move(object.members_);
  JObject merged;
  merged.reserve(given.size());
  // Members a:1, b:2, a:3 become a:3, b:2, since set overwrites the value of a known key in place.
  for (JMember& member : given) merged.set(std::move(member.key), std::move(member.value));
  return merged;
}

// The order of members counts here, unlike in JSONV::equal.
bool operator==(const JObject& a, const JObject& b) { return a.members_ == b.members_; }

// Copying, letting go and comparing without deep recursion.

namespace {

bool isNonEmptyContainer(const JV& v) {
  if (const JArray* a = v.array()) return !a->empty();
  if (const JObject* o = v.object()) return !o->empty();
  return false;
}

}  // namespace

JV::JV(const JV& other) : payload_(Null{}) {
  // Containers are laid out first, sized in full, and their members filled from a work list, so that a
  // child's slot stays where it is until it is filled.
  std::vector<std::pair<const JV*, JV*>> work{{&other, this}};
  // Only containers with members are queued. Assigning their payload directly would call this
  // constructor again for each child, one call deeper per level.
  auto fill = [&work](const JV& from, JV& to) {
    if (isNonEmptyContainer(from)) work.emplace_back(&from, &to);
    else to.payload_ = from.payload_;
  };
  while (!work.empty()) {
    const auto [from, to] = work.back();
    work.pop_back();
    if (const JArray* array = from->array()) {
      JArray& target = to->payload_.emplace<JArray>(array->size());
      for (std::size_t i = 0; i < array->size(); ++i) fill((*array)[i], target[i]);
    } else if (const JObject* object = from->object()) {
      JObject& target = to->payload_.emplace<JObject>();
      // The copied members keep their positions, so the table can be taken over without hashing
      // again.
      if (object->index_) target.index_ = std::make_unique<std::vector<std::uint32_t>>(*object->index_);
      target.members_.resize(object->members_.size());
      for (std::size_t i = 0; i < object->members_.size(); ++i) {
        target.members_[i].key = object->members_[i].key;
        fill(object->members_[i].value, target.members_[i].value);
      }
    } else {
      // Reached only when the value being copied is itself a leaf, since fill queues nothing but
      // containers.
      to->payload_ = from->payload_;
    }
  }
}

JV& JV::operator=(const JV& other) {
  // As with objects, the full copy comes first, so `other` may be a descendant of this value.
  if (this != &other) *this = JV(other);
  return *this;
}

JV& JV::operator=(JV&& other) noexcept {
  if (this != &other) {
    // Taken out first: `other` may live inside the value this one is about to let go of.
    JV taken(std::move(other));
    payload_ = std::move(taken.payload_);
  }
  return *this;
}

// Empties the nested containers below this value but leaves its own payload in place. Children
// above the depth limit are emptied by recursion and set to null; deeper ones are moved to
// `pending`, whose owner must go on until it is empty.
void JV::releaseChildren(std::size_t depth, std::vector<JV>& pending) {
  auto release = [&](JV& child) {
    if (!isNonEmptyContainer(child)) return;
    if (depth < kReleaseDepth) {
      child.releaseChildren(depth + 1, pending);
      child.payload_.emplace<Null>();  // holds only leaves by now
    } else {
      pending.push_back(std::move(child));
    }
  };
  if (JArray* array = this->array()) {
    for (JV& child : *array) release(child);
  } else if (JObject* object = this->object()) {
    for (JMember& member : object->members_) release(member.value);
  }
}

JV::~JV() {
  // Leaves and empty containers end here, which also stops the destructors of children that were
  // already released.
  if (!isNonEmptyContainer(*this)) return;
  // Containers are let go of from the bottom up, by recursion down to a small depth and from a work list
  // below that, so that each is freed holding only leaves.
  std::vector<JV> pending;
  releaseChildren(0, pending);
  while (!pending.empty()) {
    // Taken out before the call because releaseChildren may append to `pending` and move its
    // elements. When the node is destroyed at the end of the round, its own destructor finds no
    // container left to descend into.
    JV node = std::move(pending.back());
    pending.pop_back();
    node.releaseChildren(0, pending);
  }
}

// Structural equality, stricter than the numeric one: different kinds never match, so true differs
// from 1.
bool operator==(const JV& a, const JV& b) {
  std::vector<std::pair<const JV*, const JV*>> work{{&a, &b}};
  while (!work.empty()) {
    const auto [x, y] = work.back();
    work.pop_back();
    if (x->kind() != y->kind()) return false;
    if (const JArray* left = x->array()) {
      const JArray& right = *y->array();
      if (left->size() != right.size()) return false;
      for (std::size_t i = 0; i < left->size(); ++i) work.emplace_back(&(*left)[i], &right[i]);
    } else if (const JObject* left = x->object()) {
      const JObject& right = *y->object();
      // Keys must agree in order as well, which is what allows the values to be paired by
      // position.
      if (left->keys() != right.keys()) return false;
      for (std::size_t i = 0; i < left->count(); ++i) {
        work.emplace_back(&left->members()[i].value, &right.members()[i].value);
      }
    } else if (x->payload_ != y->payload_) {
      return false;
    }
  }
  return true;
}

// The numeric order.

namespace {

// One side of a comparison: an integer by its significant digits, a finite double, or an infinity.
struct Operand {
  enum class Kind { integer, real, infinite };
  Kind kind = Kind::integer;
  bool negative = false;
  std::string_view digits;  // integer: no leading zeros, empty for zero
  double real = 0;          // real: finite
  int sign = 0;             // infinite: -1 or +1
};

std::optional<Operand> operandOf(const JV& v) {
  if (const bool* b = v.boolean()) return Operand{Operand::Kind::integer, false, *b ? "1" : "", 0, 0};
  const JNumber* n = v.number();
  if (n == nullptr) return std::nullopt;
  const std::string_view literal = n->literal;
  if (n->isInt()) {
    const auto digits = integerDigits(literal);
    if (!digits) return Operand{Operand::Kind::infinite, false, {}, 0, literal.starts_with('-') ? -1 : 1};
    // Leading zeros go, so 007 becomes 7 and 0 becomes empty. Zero is then never negative, which
    // makes -0 equal to 0.
    const std::string_view significant = digits->substr(std::min(digits->find_first_not_of('0'), digits->size()));
    return Operand{Operand::Kind::integer, literal.starts_with('-') && !significant.empty(), significant, 0, 0};
  }
  const double value = n->floatValue();
  // A NaN has no place in the order, so the comparison as a whole gives no result.
  if (std::isnan(value)) return std::nullopt;
  if (std::isinf(value)) return Operand{Operand::Kind::infinite, false, {}, 0, value > 0 ? 1 : -1};
  return Operand{Operand::Kind::real, value < 0, {}, value, 0};
}

int order(auto a, auto b) { return a < b ? -1 : b < a ? 1 : 0; }

// |integer| against |real|. An integer of more than 309 significant digits lies beyond every finite
// double; a short one converts exactly; the rest compare as exact binary values.
int integerAgainstReal(std::string_view digits, double real) {
  const double magnitude = std::fabs(real);
  if (digits.size() > 309) return 1;
  if (digits.size() <= 15) {
    std::uint64_t value = 0;
    // At most 15 digits stay below 2^53, so neither the sum nor its conversion to double loses
    // anything.
    for (const char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return order(static_cast<double>(value), magnitude);
  }
  // The digits were checked by integerDigits and are not empty here, so the conversion has a value
  // to give. Being exact matters: 9007199254740993 converted to double would equal
  // 9007199254740992.0, though it is larger by one.
  const ExactNumber integer{false, *BigUInt::fromDecimal(digits), 0};
  return ExactNumber::compare(integer, ExactNumber::fromDouble(magnitude));
}

int compareMagnitudes(const Operand& a, const Operand& b) {
  using Kind = Operand::Kind;
  if (a.kind == Kind::integer && b.kind == Kind::integer) {
    // Without leading zeros the longer number is the larger one: 100 beats 99. At equal length,
    // byte order is numeric order.
    if (a.digits.size() != b.digits.size()) return order(a.digits.size(), b.digits.size());
    return order(std::memcmp(a.digits.data(), b.digits.data(), a.digits.size()), 0);
  }
  if (a.kind == Kind::real && b.kind == Kind::real) return order(std::fabs(a.real), std::fabs(b.real));
  if (a.kind == Kind::integer) return integerAgainstReal(a.digits, b.real);
  // The integer is on the right here, so the sides are swapped and the result is negated.
  return -integerAgainstReal(b.digits, a.real);
}

}  // namespace

std::optional<int> compareValues(const JV& a, const JV& b) {
  const auto x = operandOf(a);
  if (!x) return std::nullopt;
  const auto y = operandOf(b);
  if (!y) return std::nullopt;
  using Kind = Operand::Kind;
  // Infinities are settled before the sign test, as their `negative` says nothing. Two of the same
  // sign are equal, so 1e400 and 2e400 compare as 0.
  if (x->kind == Kind::infinite && y->kind == Kind::infinite) return x->sign == y->sign ? 0 : x->sign;
  if (x->kind == Kind::infinite) return x->sign;
  if (y->kind == Kind::infinite) return -y->sign;
  if (x->negative != y->negative) return x->negative ? -1 : 1;
  const int result = compareMagnitudes(*x, *y);
  // Among negatives the larger magnitude is the smaller number: for -3 and -2 the magnitudes give
  // 1, and the result is -1.
  return x->negative ? -result : result;
}

}  // namespace quv::workflow
