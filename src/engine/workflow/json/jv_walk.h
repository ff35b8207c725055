// JSONV::walk: a value written out depth first without recursion, for the writers of text forms, so that
// values nested as deep as the parser allows never run out of stack. The visitor is told of each scalar (and
// each empty container) with leaf, of each filled container with open and close, of each object key before
// its value with key, and of the gap between two members or elements with comma.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/workflow/json/jv.h"

namespace quv::workflow::JSONV {

enum class KeyOrder { stored, sorted };

template <typename Visitor>
void walk(const JV& root, Visitor&& visitor, KeyOrder order = KeyOrder::stored) {
  // Open containers with the position of their next member; with sorted keys an object's members in order
  // of their keys' UTF-8 bytes (std::string compares bytes unsigned; an object holds each key once).
  struct Open {
    const JV* container;
    std::size_t next = 0;
    std::size_t sortedAt = 0;  // where its sorted members start in `sorted`, when it has any
    bool isSorted = false;
  };
  std::vector<Open> open;
  // The sorted members of every open object, innermost last: one buffer for the whole walk.
  std::vector<const JMember*> sorted;
  auto enter = [&](const JV& value) {
    const JArray* array = value.array();
    const JObject* object = value.object();
    if ((array == nullptr || array->empty()) && (object == nullptr || object->empty())) {
      visitor.leaf(value);
      return;
    }
    Open frame{&value};
    if (object != nullptr && order == KeyOrder::sorted) {
      frame.sortedAt = sorted.size();
      frame.isSorted = true;
      for (const JMember& m : object->members()) sorted.push_back(&m);
      std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(frame.sortedAt), sorted.end(),
                 [](const JMember* a, const JMember* b) { return a->key < b->key; });
    }
    visitor.open(array != nullptr);
    open.push_back(frame);
  };
  enter(root);
  while (!open.empty()) {
    Open& top = open.back();
    const std::size_t at = top.next++;
    const JArray* array = top.container->array();
    const std::size_t size = array != nullptr ? array->size() : top.container->object()->count();
    if (at == size) {
      visitor.close(array != nullptr);
      if (top.isSorted) sorted.resize(top.sortedAt);
      open.pop_back();
      continue;
    }
    if (at > 0) visitor.comma();
    if (array != nullptr) {
      enter((*array)[at]);
      continue;
    }
    const JMember& member = top.isSorted ? *sorted[top.sortedAt + at] : top.container->object()->members()[at];
    visitor.key(member.key);
    enter(member.value);  // may move `top` and `sorted`; neither is used after this
  }
}

}  // namespace quv::workflow::JSONV
