// ValueView: read access to a JSONValue through the interface record decoders are written against, which
// the parser's own document view (json_dom.h) shares, so a decoder written once reads either a value or
// the parser's output without building a value first.
//
// The interface of a view V: isNull(), isObject(), isArray(), isString(); string(), number() and boolean()
// give the payload of that kind or nothing; member(key) gives the member of an object (nothing when it is
// missing or the value is no object); size() counts an array's elements and forEach(f) calls f(V) on each
// in order until f answers false (and then answers false itself); forEachMember(f) does the same with
// f(key, V) over an object's members, and members(keys...) gives member(key) of each of a list of literal
// names (a decoder that wants many members reads them in one pass);
// value() copies out the JSONValue.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "engine/json/json_value.h"

namespace quv::json {

class ValueView {
 public:
  ValueView(const JSONValue& value) : value_(&value) {}
  // An object held outside a JSONValue.
  ValueView(const JSONObject& object) : object_(&object) {}

  bool isNull() const { return value_ && value_->isNull(); }
  bool isObject() const { return object_ || value_->isObject(); }
  bool isArray() const { return value_ && value_->isArray(); }
  bool isString() const { return value_ && value_->isString(); }

  std::optional<std::string_view> string() const {
    const std::string* s = value_ ? value_->asString() : nullptr;
    return s ? std::optional<std::string_view>(*s) : std::nullopt;
  }
  std::optional<double> number() const {
    const double* d = value_ ? value_->asNumber() : nullptr;
    return d ? std::optional<double>(*d) : std::nullopt;
  }
  std::optional<bool> boolean() const {
    const bool* b = value_ ? value_->asBool() : nullptr;
    return b ? std::optional<bool>(*b) : std::nullopt;
  }

  std::optional<ValueView> member(std::string_view key) const {
    const JSONObject* o = object_ ? object_ : value_->asObject();
    if (!o) return std::nullopt;
    const auto it = o->find(key);
    return it == o->end() ? std::nullopt : std::optional<ValueView>(it->second);
  }

  // The members of these names, each as member() finds it (the interface of the parser's view, which reads
  // them in one pass).
  template <std::size_t... Sizes>
  std::array<std::optional<ValueView>, sizeof...(Sizes)> members(const char (&... keys)[Sizes]) const {
    return {member(std::string_view(keys, Sizes - 1))...};
  }

  std::size_t size() const {
    const JSONArray* a = value_ ? value_->asArray() : nullptr;
    return a ? a->size() : 0;
  }
  template <typename F>
  bool forEach(F&& each) const {
    if (const JSONArray* a = value_ ? value_->asArray() : nullptr) {
      for (const JSONValue& element : *a) {
        if (!each(ValueView(element))) return false;
      }
    }
    return true;
  }

  template <typename F>
  bool forEachMember(F&& each) const {
    if (const JSONObject* o = object_ ? object_ : value_->asObject()) {
      for (const auto& [key, member] : *o) {
        if (!each(std::string_view(key), ValueView(member))) return false;
      }
    }
    return true;
  }
  JSONValue value() const { return object_ ? JSONValue(*object_) : *value_; }

 private:
  const JSONValue* value_ = nullptr;
  const JSONObject* object_ = nullptr;
};

// The string member `key` of any view's object; nothing when it is missing or not a string.
template <class View>
std::optional<std::string_view> stringAt(const View& object, std::string_view key) {
  if (auto member = object.member(key)) return member->string();
  return std::nullopt;
}

}  // namespace quv::json
