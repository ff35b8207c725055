// What the processor offers beyond the build's baseline, for the few loops that have a wider way.
#pragma once

namespace quv::cpu {

#if defined(__x86_64__)
// AVX2 with BMI and BMI2, asked of the processor once.
bool haveAVX2();
#endif

}  // namespace quv::cpu
