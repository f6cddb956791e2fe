#include "music/synth/variation.h"

#include <gtest/gtest.h>

#include <cstring>

namespace music::synth {
namespace {

TEST(Variation, Lowbias32KnownValues) {
  // Zero is the hash's fixed point; 1 is re-derived from the five published steps.
  EXPECT_EQ(lowbias32(0), 0u);
  std::uint32_t x = 1;
  x ^= x >> 16;
  x *= 0x21F0AAADu;
  x ^= x >> 15;
  x *= 0x735A2D97u;
  x ^= x >> 15;
  EXPECT_EQ(lowbias32(1), x);
}

TEST(Variation, RangeAndScaling) {
  for (std::uint32_t seed = 0; seed < 2000; ++seed) {
    const auto v = note_variation(seed, 0.5f, 0.2f);
    EXPECT_GE(v.detune, -0.5f);
    EXPECT_LT(v.detune, 0.5f);
    EXPECT_GE(v.volume_factor, 0.8f);
    EXPECT_LT(v.volume_factor, 1.2f);
  }
  const auto none = note_variation(1234, 0.0f, 0.0f);
  EXPECT_EQ(none.detune, 0.0f);
  EXPECT_EQ(none.volume_factor, 1.0f);
}

TEST(Variation, SeedOfNoteIsStableAndSensitive) {
  const char* name = "lead";
  const auto a = note_seed(name, std::strlen(name), 3.0f, 1.5f);
  EXPECT_EQ(a, note_seed(name, std::strlen(name), 3.0f, 1.5f));
  EXPECT_NE(a, note_seed(name, std::strlen(name), 4.0f, 1.5f));
  EXPECT_NE(a, note_seed(name, std::strlen(name), 3.0f, 2.5f));
  EXPECT_NE(a, note_seed("pad", 3, 3.0f, 1.5f));
  // FNV-1a of the empty string is its offset basis; of "a" the published 0xE40C292C.
  EXPECT_EQ(fnv1a32("", 0), 0x811C9DC5u);
  EXPECT_EQ(fnv1a32("a", 1), 0xE40C292Cu);
}

}  // namespace
}  // namespace music::synth
