// libFuzzer target over sample files: the input is the bytes of an audio file (WAV, FLAC, OGG or any
// other format the decoder knows), loaded through the sample loader as a layer would load it, then played
// at a few speeds. The loader must answer an error value or finite samples no longer than the longest
// sample, whatever the header claims.
//
// The file lives in memory (memfd) and is opened through /proc/self/fd, so the loader sees a regular file
// and no disk is touched.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "music/render/samples.h"
#include "music/track/limits.h"
#include "util/sample_rate.h"

namespace {

int memory_file() {
  static const int fd = memfd_create("lumarel-fuzz-sample", MFD_CLOEXEC);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memory_file();
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  music::render::SampleCache cache;
  auto samples = music::render::load_sample(path, cache);
  if (!samples) {
    (void)samples.error().message();
    return 0;
  }
  const std::vector<float>& got = **samples;
  const double longest = music::track::kMaxSampleSeconds * util::kSampleRate + 64.0;
  if (static_cast<double>(got.size()) > longest) {
    std::fprintf(stderr, "%zu samples from a file that may give at most %.0f\n", got.size(), longest);
    std::abort();
  }
  for (float x : got) {
    if (!std::isfinite(x)) {
      std::fprintf(stderr, "a decoded sample is not finite\n");
      std::abort();
    }
  }
  const music::track::WavePoint flat{0.0f, 1.0f, music::track::Curve::linear()};
  for (double speed : {0.5, 1.0, 3.0}) {
    const auto played = music::render::resample_with_volume(got, speed, 1.0f, std::span(&flat, 1));
    for (float x : played) {
      if (!std::isfinite(x)) std::abort();
    }
  }
  return 0;
}
