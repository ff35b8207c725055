// What the processor offers beyond the build's baseline, for the few loops that have a wider way.
#pragma once

namespace quv::cpu {

#if defined(__x86_64__)
// AVX2 with BMI and BMI2, asked of the processor once.
bool haveAVX2();
// AVX-512 with its byte forms, byte permutes and byte compress (BW, VL, VBMI, VBMI2), with BMI, BMI2 and POPCNT,
// asked of the processor (and of the system, which must save the wide registers) once.
bool haveAVX512Bytes();
#endif

}  // namespace quv::cpu
