/*
 * Chooses the dither's kernel from what the processor reports it can run. Each processor check is
 * made once and its answer kept; builds for anything but x86-64 leave only the plain kernel.
 */
#include "platform/toolkit/dither_kernel.h"

namespace toolkit {

bool DitherKernelRuns(DitherKernel kernel) {
  switch (kernel) {
    case DitherKernel::kPlain:
      return true;
    case DitherKernel::kVectors: {
#if defined(__x86_64__)
      static const bool runs = __builtin_cpu_supports("avx2");
      return runs;
#else
      return false;
#endif
    }
    case DitherKernel::kPermutes: {
#if defined(__x86_64__)
      // AVX2 is asked for too, since this kernel builds on kVectors.
      static const bool runs = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
                               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
      return runs;
#else
      return false;
#endif
    }
  }
  return false;
}

DitherKernel FastestDitherKernel() {
  // Fastest first: a processor with kPermutes also passes the kVectors test.
  if (DitherKernelRuns(DitherKernel::kPermutes)) return DitherKernel::kPermutes;
  if (DitherKernelRuns(DitherKernel::kVectors)) return DitherKernel::kVectors;
  return DitherKernel::kPlain;
}

}  // namespace toolkit
