// LUMAREL_HOT_LOOPS: marks a function whose loops carry the synthesis, to be compiled twice, for any
// x86-64 processor and for those with AVX2 (eight samples to a vector instead of four, and table reads
// gathered in one instruction), the program choosing once at start-up which one runs.
//
// Both give bit-identical samples: AVX2 alone brings no fused multiply-add (a·b + c stays two
// roundings), and the compiler never reorders floating-point arithmetic to vectorize a loop (no
// -ffast-math), so every sample is computed by the same operations in the same order. Renders stay the
// same on every machine.
//
// With GCC on x86-64 Linux only (the dispatch is a GNU indirect function); not under the sanitizers,
// whose start-up the dispatch would run ahead of; elsewhere the functions are compiled once.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define LUMAREL_HOT_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define LUMAREL_HOT_LOOPS
#endif
