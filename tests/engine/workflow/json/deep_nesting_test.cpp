// Values nested as deep as the parser allows, handled on a worker thread with a small stack: parsing,
// copying, the three equalities, rendering and letting go must not recurse level by level.
#include <pthread.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jsonv_python.h"
#include "engine/workflow/json/jsonv_repr.h"

namespace quv::workflow {
namespace {

// Runs `work` on a thread of its own with a 256 KiB stack, far less than ten thousand frames of any
// recursive walk need.
void onSmallStack(std::function<void()> work) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    (*static_cast<std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// `changed` differs from `document` only at the bottom.
void exercise(const std::string& document, const std::string& changed, const std::string& expectedRepr) {
  auto parsed = JSONV::decode(document);
  ASSERT_TRUE(parsed) << parsed.error().describe();
  JV copy = *parsed;
  EXPECT_TRUE(copy == *parsed);
  EXPECT_TRUE(JSONV::equal(copy, *parsed));
  EXPECT_TRUE(JSONV::schemaEqual(copy, *parsed));
  EXPECT_EQ(JSONV::repr(copy), expectedRepr);
  JV assigned;
  assigned = copy;
  EXPECT_TRUE(assigned == copy);
  auto other = JSONV::decode(changed);
  ASSERT_TRUE(other) << other.error().describe();
  EXPECT_FALSE(*other == copy);
  EXPECT_FALSE(JSONV::equal(*other, copy));
  EXPECT_FALSE(JSONV::schemaEqual(*other, copy));
  assigned = std::move(copy);  // lets go of the old deep value in the assignment
}

TEST(DeepNesting, TenThousandLevelsOnASmallStack) {
  onSmallStack([] {
    const std::string arrays = std::string(10000, '[') + std::string(10000, ']');
    exercise(arrays, std::string(9999, '[') + "1" + std::string(9999, ']'), arrays);

    std::string objects, objectsRepr;
    for (int i = 0; i < 9999; ++i) {
      objects += "{\"k\":";
      objectsRepr += "{'k': ";
    }
    const std::string closing(9999, '}');
    const std::string renamed = objects.substr(0, objects.size() - 5) + "{\"j\":";
    exercise(objects + "{}" + closing, renamed + "{}" + closing, objectsRepr + "{}" + closing);

    // Arrays and objects in turn: 9,998 containers, then an array around 0 and the empty innermost one.
    std::string mixed, mixedRepr, mixedClosing;
    for (int i = 0; i < 4999; ++i) {
      mixed += "[0,{\"a\":";
      mixedRepr += "[0, {'a': ";
      mixedClosing += "}]";
    }
    exercise(mixed + "[0,[]]" + mixedClosing, mixed + "[1,[]]" + mixedClosing, mixedRepr + "[0, []]" + mixedClosing);

    EXPECT_EQ(JSONV::decode(std::string(10001, '[')).error().describe(), "exceeded max depth at 10000");
  });
}

}  // namespace
}  // namespace quv::workflow
