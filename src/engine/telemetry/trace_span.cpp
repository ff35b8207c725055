/*
 * Makes random hex ids; 8 bytes give 16 digits.
 */
#include "engine/telemetry/trace_span.h"

#include "engine/base/ids.h"

namespace quv::trace_id {

std::string hex(std::size_t byteCount) { return ids::randomHex(byteCount); }

}  // namespace quv::trace_id
