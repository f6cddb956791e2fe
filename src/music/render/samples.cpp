// Sample files: decoding through libsndfile, conversion to mono 44,100 Hz through libsamplerate, and
// playback at a speed with a volume envelope.
#include <fcntl.h>
#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "music/render/samples.h"
#include "music/synth/envelope.h"
#include "music/synth/stereo.h"
#include "music/track/limits.h"
#include "music/track/numbers.h"
#include "util/sample_rate.h"

namespace music::render {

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
  if (rate == static_cast<int>(util::kSampleRate) || mono.empty()) return mono;
  const double ratio = static_cast<double>(util::kSampleRate) / rate;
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
  out.resize(static_cast<std::size_t>(data.output_frames_gen));
  return out;
}

}  // namespace

namespace {

// Bytes one frame of an uncompressed file takes at the least, per channel; 0 for compressed containers
// (FLAC, Ogg), whose size says nothing firm about their length: a 10 s FLAC sine holds 441,000 frames
// in 160 KB. Their subformat (FLAC's PCM_16) names the decoded samples, not the bytes on disk.
int pcm_bytes_per_sample(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC:
    case SF_FORMAT_OGG:
      return 0;
    default:
      break;
  }
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return 1;
    case SF_FORMAT_PCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 4;
    case SF_FORMAT_DOUBLE:
      return 8;
    default:
      return 0;
  }
}

std::uint32_t little_endian_32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// For a RIFF WAV file, whether its "data" chunk claims more bytes than the file holds after it. The
// decoder quietly plays what there is; a header that lies is a broken or hostile file. Chunks are
// walked from the start (at most 64 of them) with reads that never move the decoder's position.
bool wav_data_chunk_overruns(int fd, off_t size) {
  unsigned char header[12];
  if (::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return false;
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return false;
  off_t at = 12;
  for (int chunk = 0; chunk < 64 && at + 8 <= size; ++chunk) {
    unsigned char head[8];
    if (::pread(fd, head, sizeof head, at) != static_cast<ssize_t>(sizeof head)) return false;
    const std::uint32_t length = little_endian_32(head + 4);
    if (std::memcmp(head, "data", 4) == 0) return static_cast<off_t>(length) > size - (at + 8);
    at += 8 + static_cast<off_t>(length) + (length & 1);
  }
  return false;
}

// Opens `path` for reading only when it is a regular file: a FIFO would block the render thread until
// someone wrote to it, and a device or a directory is no sample. The descriptor is opened without
// blocking first and checked with fstat, so nothing can swap the file between the check and the read.
util::Result<int, std::string> open_regular(const std::string& path, off_t& size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return util::fail(std::string(std::strerror(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string why = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
    ::close(fd);
    return util::fail(why);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  size = st.st_size;
  return fd;
}

}  // namespace

util::Result<SharedSamples, PlayerError> load_sample(const std::filesystem::path& path, SampleCache& cache) {
  const std::string key = path.string();
  if (const auto it = cache.find(key); it != cache.end()) return it->second;

  off_t size = 0;
  auto fd = open_regular(key, size);
  if (!fd) return util::fail(PlayerError::open_sample(key, fd.error()));
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndFileCloser> file(sf_open_fd(*fd, SFM_READ, &info, SF_TRUE));
  if (!file) return util::fail(PlayerError::decode_sample(key, sf_strerror(nullptr)));
  if (info.channels < 1 || info.samplerate <= 0) {
    return util::fail(PlayerError::decode_sample(key, "no channels or no sample rate"));
  }
  if (info.samplerate < track::kMinSampleRate || info.samplerate > track::kMaxSampleRate) {
    return util::fail(PlayerError::decode_sample(key, "sample rate " + std::to_string(info.samplerate) +
                                                          " Hz is outside " +
                                                          std::to_string(track::kMinSampleRate) + ".." +
                                                          std::to_string(track::kMaxSampleRate) + " Hz"));
  }
  // The header's length is checked before anything is allocated: against the longest sample, and for
  // uncompressed data against the bytes the file really holds.
  const auto max_frames = static_cast<sf_count_t>(track::kMaxSampleSeconds * info.samplerate);
  if (info.frames < 0 || info.frames > max_frames) {
    return util::fail(PlayerError::too_long(
        "audio file '" + key + "' is longer than the " +
        track::format_float(static_cast<float>(track::kMaxSampleSeconds)) + " s a sample may play"));
  }
  if (const int bytes = pcm_bytes_per_sample(info.format);
      bytes > 0 && info.frames > size / bytes / info.channels) {
    return util::fail(PlayerError::decode_sample(key, "the header claims more frames than the file holds"));
  }
  const int major = info.format & SF_FORMAT_TYPEMASK;
  if ((major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) && wav_data_chunk_overruns(*fd, size)) {
    return util::fail(
        PlayerError::decode_sample(key, "the data chunk claims more bytes than the file holds"));
  }
  // Read in blocks rather than trusting the header's count for the allocation: a compressed file whose
  // header lies ends where its data does.
  const auto channels = static_cast<std::size_t>(info.channels);
  constexpr sf_count_t kBlockFrames = 65536;
  std::vector<float> interleaved;
  std::vector<float> block(static_cast<std::size_t>(kBlockFrames) * channels);
  sf_count_t total = 0;
  while (total < info.frames) {
    const sf_count_t got =
        sf_readf_float(file.get(), block.data(), std::min(kBlockFrames, info.frames - total));
    if (got < 0 || (got == 0 && sf_error(file.get()) != SF_ERR_NO_ERROR)) {
      return util::fail(PlayerError::decode_sample(key, sf_strerror(file.get())));
    }
    if (got == 0) break;
    interleaved.insert(interleaved.end(), block.begin(),
                       block.begin() + static_cast<std::ptrdiff_t>(got) * info.channels);
    total += got;
  }
  auto converted = convert_rate(downmix(interleaved, info.channels), info.samplerate);
  if (!converted) return util::fail(PlayerError::decode_sample(key, converted.error()));
  synth::silence_non_finite(*converted);  // a broken file must not poison the layer with NaN
  auto shared = std::make_shared<const std::vector<float>>(std::move(*converted));
  cache.emplace(key, shared);
  return SharedSamples(shared);
}

std::optional<double> sample_file_frames(const std::filesystem::path& path) {
  off_t size = 0;
  auto fd = open_regular(path.string(), size);
  if (!fd) return std::nullopt;
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndFileCloser> file(sf_open_fd(*fd, SFM_READ, &info, SF_TRUE));
  if (!file || info.channels < 1 || info.samplerate < track::kMinSampleRate ||
      info.samplerate > track::kMaxSampleRate || info.frames < 0)
    return std::nullopt;
  const double frames = static_cast<double>(info.frames) * util::kSampleRate / info.samplerate;
  return std::min(frames, track::kMaxSampleSeconds * util::kSampleRate);
}

const track::SampleZone& select_zone(std::span<const track::SampleZone> zones, float pitch) {
  for (const auto& zone : zones) {
    if (zone.low <= pitch && pitch <= zone.high) return zone;
  }
  const track::SampleZone* best = &zones.front();
  float best_distance = std::numeric_limits<float>::infinity();
  for (const auto& zone : zones) {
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
  if (samples.empty() || !(speed > 0.0)) return {};
  const double wanted = std::floor(static_cast<double>(samples.size()) / speed);
  // Saturating conversion, bounded so that a vanishing speed cannot ask for absurd memory: no layer
  // plays longer than kMaxSongFrames, so more output than that could never be heard.
  constexpr auto kMax = static_cast<double>(track::kMaxSongFrames);
  const std::size_t n = static_cast<std::size_t>(std::clamp(wanted, 1.0, kMax));
  std::vector<float> out(n);
  const std::size_t last = samples.size() - 1;
  // The envelope is read at rising positions: a cursor on its current segment keeps a curve of many
  // points (a repeated one) from costing a search per sample.
  std::size_t segment = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double p = static_cast<double>(i) * speed;
    const std::size_t k = std::min(static_cast<std::size_t>(p), last);
    const float a = samples[k];
    const float b = k + 1 <= last ? samples[k + 1] : a;
    const float fraction = static_cast<float>(p - static_cast<double>(k));
    const float x = static_cast<float>(static_cast<double>(i) / n);
    while (segment + 1 < volume_envelope.size() && volume_envelope[segment + 1].position <= x) ++segment;
    const float env = synth::sample_envelope(volume_envelope.subspan(segment), x);
    out[i] = (a + (b - a) * fraction) * gain * env;
  }
  return out;
}

}  // namespace music::render
