// Writes real sound files for the tests that read them back: samples, albums' folders, recordings.
#pragma once

#include <sndfile.h>

#include <filesystem>
#include <span>

namespace lumarel::testing {

// Writes `interleaved` (frames of `channels` samples each) to `path` at `rate` in `format`; false when the
// file cannot be opened for writing.
inline bool write_sound_file(const std::filesystem::path& path, std::span<const float> interleaved,
                             int channels, int rate = 44100, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
  sf_close(file);
  return true;
}

}  // namespace lumarel::testing
