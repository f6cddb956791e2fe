// Flushing denormal floats to zero on the calling thread.
//
// Decaying filters and feedback lines drift into denormal numbers, which are many times slower on x86.
// Render, audio and singing threads hold a ScopedFlushDenormals for as long as they process samples.
#pragma once

#include <cstdint>

namespace util {

class ScopedFlushDenormals {
 public:
  ScopedFlushDenormals();   // sets flush-to-zero and denormals-are-zero on this thread
  ~ScopedFlushDenormals();  // restores the previous mode
  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

 private:
  std::uint64_t saved_ = 0;
};

}  // namespace util
