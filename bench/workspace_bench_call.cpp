// The reference of the disabled-timer benchmark: a call the compiler cannot inline or drop.
#include <benchmark/benchmark.h>

namespace quv::bench {

void emptyCall(const char* label) { benchmark::DoNotOptimize(label); }

}  // namespace quv::bench
