// Sample files: decoding through libsndfile, conversion to mono 44,100 Hz through libsamplerate, and
// playback at a speed with a volume envelope.
#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "music/player/render.h"
#include "music/synth/envelope.h"

namespace music::player {

// An absolute path ignores `base`; a relative one without a base is left to the process's working
// directory.
std::filesystem::path resolve_path(const std::optional<std::filesystem::path>& base, std::string_view path) {
  std::filesystem::path p(path);
  if (p.is_absolute() || !base) return p;
  return *base / p;
}

namespace {

struct SndFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

// Averages the channels of interleaved frames into one.
std::vector<float> downmix(const std::vector<float>& interleaved, int channels) {
  // `channels` must be at least 1, which `load_sample` checks first. Averaging instead of summing
  // keeps full-scale input within full scale: 0.6 and 0.2 give 0.4.
  if (channels == 1) return interleaved;
  const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
  std::vector<float> mono(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c) sum += interleaved[f * static_cast<std::size_t>(channels) + c];
    mono[f] = sum / static_cast<float>(channels);
  }
  return mono;
}

util::Result<std::vector<float>, std::string> convert_rate(const std::vector<float>& mono, int rate) {
  if (rate == static_cast<int>(kSampleRate) || mono.empty()) return mono;
  // Output frames per input frame: a 22,050 Hz file has ratio 2, so 1,000 frames get room for
  // 2,000 plus 16 spare against rounding.
  const double ratio = static_cast<double>(kSampleRate) / rate;
  std::vector<float> out(static_cast<std::size_t>(std::ceil(static_cast<double>(mono.size()) * ratio)) + 16);
  SRC_DATA data{};
  data.data_in = mono.data();
  data.input_frames = static_cast<long>(mono.size());
  data.data_out = out.data();
  data.output_frames = static_cast<long>(out.size());
  data.src_ratio = ratio;
  data.end_of_input = 1;
  if (const int err = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 1); err != 0)
    return util::fail(std::string(src_strerror(err)));
  // The converter may produce fewer frames than there was room for; the unused rest would
  // otherwise play as silence.
  out.resize(static_cast<std::size_t>(data.output_frames_gen));
  return out;
}

}  // namespace

// Only successes are cached, so a failed file is tried again on the next call. The key is the path
// as written: two spellings of one file are decoded separately.
util::Result<SharedSamples, PlayerError> load_sample(const std::filesystem::path& path, SampleCache& cache) {
  const std::string key = path.string();
  if (const auto it = cache.find(key); it != cache.end()) return it->second;

  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndFileCloser> file(sf_open(key.c_str(), SFM_READ, &info));
  if (!file) {
    // libsndfile reports a missing file and an unreadable format alike; tell them apart here.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
      return util::fail(PlayerError::open_sample(key, ec ? ec.message() : "No such file or directory"));
    }
    // No handle exists after a failed open, so the null argument asks libsndfile for its last
    // general error.
    return util::fail(PlayerError::decode_sample(key, sf_strerror(nullptr)));
  }
  // The later steps divide by both values.
  if (info.channels < 1 || info.samplerate <= 0) {
    return util::fail(PlayerError::decode_sample(key, "no channels or no sample rate"));
  }
  constexpr sf_count_t kMaxFrames = sf_count_t{1} << 31;  // about 13 hours at 44.1 kHz
  // Dividing the limit instead of multiplying the frame count avoids overflow. The bound is on
  // samples over all channels, so a stereo file may have 2^30 frames.
  if (info.frames < 0 || info.frames > kMaxFrames / info.channels) {
    return util::fail(PlayerError::decode_sample(key, "file too long"));
  }
  std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
  const sf_count_t got = sf_readf_float(file.get(), interleaved.data(), info.frames);
  // A file that ends early without a reported error is accepted, and the buffer shrinks to the
  // frames that were read.
  if (got < 0 || (got < info.frames && sf_error(file.get()) != SF_ERR_NO_ERROR)) {
    return util::fail(PlayerError::decode_sample(key, sf_strerror(file.get())));
  }
  interleaved.resize(static_cast<std::size_t>(got * info.channels));
  auto converted = convert_rate(downmix(interleaved, info.channels), info.samplerate);
  if (!converted) return util::fail(PlayerError::decode_sample(key, converted.error()));
  for (float& x : *converted) {
    if (!std::isfinite(x)) x = 0.0f;  // a broken file must not poison the layer with NaN
  }
  auto shared = std::make_shared<const std::vector<float>>(std::move(*converted));
  cache.emplace(key, shared);
  return SharedSamples(shared);
}

// `zones` must not be empty, and the returned reference points into it. Bounds are inclusive, and
// where zones overlap the first in the list wins.
const track::SampleZone& select_zone(std::span<const track::SampleZone> zones, float pitch) {
  for (const auto& zone : zones) {
    if (zone.low <= pitch && pitch <= zone.high) return zone;
  }
  const track::SampleZone* best = &zones.front();
  float best_distance = std::numeric_limits<float>::infinity();
  for (const auto& zone : zones) {
    // Distance to the nearer edge: for pitch 30, a zone 0 to 10 is 20 away and a zone 24 to 28 is
    // 2 away, so the second is chosen. On a tie the earlier zone stays.
    const float distance = std::min(std::fabs(zone.low - pitch), std::fabs(zone.high - pitch));
    if (distance < best_distance) {
      best_distance = distance;
      best = &zone;
    }
  }
  return *best;
}

std::vector<float> resample_with_volume(std::span<const float> samples, double speed, float gain,
                                        std::span<const track::WavePoint> volume_envelope) {
  // Written as a negation so that a NaN speed is rejected too.
  if (samples.empty() || !(speed > 0.0)) return {};
  const double wanted = std::floor(static_cast<double>(samples.size()) / speed);
  // Saturating conversion, bounded so that a vanishing speed cannot ask for absurd memory.
  constexpr double kMax = 1ull << 32;
  // 1,000 samples at speed 2 give 500 frames. At least one frame comes out: 3 samples at speed 4
  // floor to 0 and are raised to 1.
  const std::size_t n = static_cast<std::size_t>(std::clamp(wanted, 1.0, kMax));
  std::vector<float> out(n);
  const std::size_t last = samples.size() - 1;
  for (std::size_t i = 0; i < n; ++i) {
    const double p = static_cast<double>(i) * speed;
    // Linear interpolation between neighbours: at speed 1.5, frame 3 reads position 4.5, halfway
    // between samples 4 and 5. The last sample has no right neighbour and is used for both.
    const std::size_t k = std::min(static_cast<std::size_t>(p), last);
    const float a = samples[k];
    const float b = k + 1 <= last ? samples[k + 1] : a;
    const float fraction = static_cast<float>(p - static_cast<double>(k));
    // The envelope runs over the output from 0 to just under 1, so it spans the whole sound at any
    // speed.
    const float env = synth::sample_envelope(volume_envelope, static_cast<float>(static_cast<double>(i) / n));
    out[i] = (a + (b - a) * fraction) * gain * env;
  }
  return out;
}

}  // namespace music::player
