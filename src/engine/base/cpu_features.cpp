/*
 * Each answer sits in a function-local static: the first call probes the processor through the
 * compiler's builtins, later calls only read a bool. Both functions exist only on x86-64, so
 * callers need the same guard.
 */
#include "engine/base/cpu_features.h"

namespace quv::cpu {

#if defined(__x86_64__)
bool haveAVX2() {
  static const bool have =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  return have;
}

bool haveAVX512Bytes() {
  static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
                           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
                           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  return have;
}
#endif

}  // namespace quv::cpu
