/*
 * Picks the core library's vector units from an environment variable and reports a wrong value on
 * stderr.
 */
#include "platform/kernels.h"

#include <cstdio>
#include <cstdlib>

#include "core/encode.h"

namespace platform {

bool ApplyVectorUnitsFromEnvironment(const char* program) {
  const char* asked = std::getenv("PALLARIZER_VECTOR_UNITS");
  // An empty value counts as unset: the units stay untouched and the result is success.
  if (asked == nullptr || *asked == '\0') return true;
  pz::TVectorUnits units{};
  if (!pz::ParseVectorUnits(asked, units)) {
    std::fprintf(stderr,
                 "%s: PALLARIZER_VECTOR_UNITS is '%s'; it takes plain, avx2, avx512 or widest\n",
                 program, asked);
    return false;
  }
  pz::SetVectorUnits(units);
  return true;
}

}  // namespace platform
