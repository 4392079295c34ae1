// The saver's kernels as the environment narrows them: PALLARIZER_VECTOR_UNITS=plain,
// avx2, avx512 or widest (the default), so that one machine can run every kernel.
#pragma once

namespace platform {

// Applies PALLARIZER_VECTOR_UNITS when it is set. An unknown value is an error: a line on
// standard error (naming program) and false.
bool ApplyVectorUnitsFromEnvironment(const char* program = "pallarizer-cli");

}  // namespace platform
