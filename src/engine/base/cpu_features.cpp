#include "engine/base/cpu_features.h"

namespace quv::cpu {

#if defined(__x86_64__)
bool haveAVX2() {
  static const bool have =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  return have;
}
#endif

}  // namespace quv::cpu
