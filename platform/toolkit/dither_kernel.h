// The ways the dither can run on this processor. Private to
// platform/toolkit.
#pragma once

namespace toolkit {

// Each kernel gives the same pixels, bit for bit; they differ only in speed:
// - kPlain: loops the compiler turns into vector code as it can;
// - kVectors: 32-byte vectors (AVX2): blank runs found 32 pixels at a time,
//   the window's classification packed straight from comparisons, edges
//   straightened four words at a time;
// - kPermutes: kVectors, and 64-byte vectors with byte permutes (AVX-512
//   VBMI): an 8-bit row's greys looked up 64 at a time in the colour table
//   held in registers, its window's minimum and maximum taken in the same
//   pass, and the classification 64 pixels at a time.
enum class DitherKernel { kPlain, kVectors, kPermutes };

// Whether this processor runs the kernel (kPlain always). Never raises.
bool DitherKernelRuns(DitherKernel kernel);

// The fastest kernel this processor runs. Never raises.
DitherKernel FastestDitherKernel();

}  // namespace toolkit
