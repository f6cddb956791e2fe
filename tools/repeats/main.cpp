// lumarel-repeats FILE.wav [--block SECONDS] [--residual DB] [--new SHARE] [--stretch SECONDS]
//
// How much of a recording repeats what was heard before it. The recording (a game run written by
// lumarel-sim --audio-out) is cut into blocks of 0.5 s; each block is aligned against the earlier audio
// that resembles it most, and it is a near-repeat when what is left after subtracting that audio (at the
// best gain) lies more than 10 dB under the block. Prints the share of blocks that are new and the
// longest stretch made only of near-repeats; exits 0 when at least 70 % are new and no stretch of 16 s
// is all near-repeats, 1 when not, 2 on bad usage or a file that cannot be read.
//
// The comparison runs at a quarter of the sample rate (content up to about 5 kHz): a near-repeat in the
// band where melody, chords and drums live is heard as one. Candidates come from a coarse match of the
// level envelopes in 10 ms frames; the best few are then aligned sample by sample.
#include <sndfile.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kDecimation = 4;  // 44,100 Hz to 11,025 Hz
constexpr std::size_t kFrame = 110;     // samples of the decimated signal: 10 ms
constexpr std::size_t kHop = 55;        // envelope frames overlap by half, so a copy at any offset lines up
constexpr std::size_t kCandidates = 8;  // envelope matches aligned sample by sample
constexpr double kSilence = 1e-8;       // mean square under which a block is silent (-80 dBFS)

struct Options {
  std::string path;
  double block_seconds = 0.5;
  double residual_db = -10.0;
  double new_share = 0.70;
  double stretch_seconds = 16.0;
};

int usage(const std::string& why) {
  if (!why.empty()) std::cerr << "lumarel-repeats: " << why << "\n";
  std::cerr << "usage: lumarel-repeats FILE.wav [--block SECONDS] [--residual DB] [--new SHARE] "
               "[--stretch SECONDS]\n";
  return 2;
}

bool read_number(std::string_view text, double& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// The file mixed to mono and brought to 11,025 Hz (each sample the mean of four: a gentle low-pass is
// enough for telling audio apart). Empty on failure, with the reason in `error`.
std::vector<float> read_decimated(const std::string& path, std::string& error) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    error = sf_strerror(nullptr);
    return {};
  }
  if (info.samplerate != 44100 || info.channels < 1) {
    sf_close(file);
    error = "expected 44,100 Hz audio";
    return {};
  }
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(info.frames) / kDecimation + 1);
  std::vector<float> chunk(static_cast<std::size_t>(info.channels) * 4096);
  double sum = 0;
  std::size_t count = 0;
  for (;;) {
    const sf_count_t frames = sf_readf_float(file, chunk.data(), 4096);
    if (frames <= 0) break;
    for (sf_count_t f = 0; f < frames; ++f) {
      double mono = 0;
      for (int c = 0; c < info.channels; ++c) mono += chunk[static_cast<std::size_t>(f * info.channels + c)];
      sum += mono / info.channels;
      if (++count == kDecimation) {
        out.push_back(static_cast<float>(sum / kDecimation));
        sum = 0;
        count = 0;
      }
    }
  }
  sf_close(file);
  return out;
}

// Per 10 ms frame, every 5 ms: the log level of the signal and of its first difference (which leans on the
// highs), so that a match of envelopes is a match of both loudness and colour.
struct Envelope {
  std::vector<float> level, bright;
};

Envelope envelope_of(const std::vector<float>& x) {
  Envelope e;
  for (std::size_t start = 0; start + kFrame <= x.size(); start += kHop) {
    double s = 0, d = 0;
    for (std::size_t i = start; i < start + kFrame; ++i) {
      s += static_cast<double>(x[i]) * x[i];
      const double diff = i ? x[i] - x[i - 1] : 0.0;
      d += diff * diff;
    }
    e.level.push_back(static_cast<float>(10 * std::log10(s / kFrame + 1e-12)));
    e.bright.push_back(static_cast<float>(10 * std::log10(d / kFrame + 1e-12)));
  }
  return e;
}

// How far the envelope of `frames` whole frames from hop `a` is from that from hop `b`, after removing
// the mean level difference (a quieter copy is still a copy).
double envelope_distance(const Envelope& e, std::size_t a, std::size_t b, std::size_t frames) {
  constexpr std::size_t kStride = kFrame / kHop;
  double offset = 0;
  for (std::size_t i = 0; i < frames; ++i) offset += e.level[a + kStride * i] - e.level[b + kStride * i];
  offset /= static_cast<double>(frames);
  double distance = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double l = e.level[a + kStride * i] - e.level[b + kStride * i] - offset;
    const double h = e.bright[a + kStride * i] - e.bright[b + kStride * i] - offset;
    distance += l * l + h * h;
  }
  return distance;
}

// What is left of x after subtracting y at the best gain, relative to x: 1 - (x·y)² / (x·x · y·y).
double residual(const float* x, const float* y, std::size_t n) {
  double xy = 0, xx = 0, yy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    xy += static_cast<double>(x[i]) * y[i];
    xx += static_cast<double>(x[i]) * x[i];
    yy += static_cast<double>(y[i]) * y[i];
  }
  if (xx <= 0 || yy <= 0) return 1.0;
  return std::max(1.0 - xy * xy / (xx * yy), 1e-12);
}

// The smallest residual of the block at `start` (samples) against earlier audio near `candidate`
// (samples), searching one hop either side, first coarsely and then around the best lag.
double best_residual(const std::vector<float>& x, std::size_t start, std::size_t length,
                     std::size_t candidate) {
  const long lo = static_cast<long>(candidate) - static_cast<long>(kHop);
  const long hi = static_cast<long>(candidate) + static_cast<long>(kHop);
  const long last =
      static_cast<long>(start) - static_cast<long>(length);  // earlier audio ends before the block
  double best = 1.0;
  long best_at = -1;
  for (long at = std::max(lo, 0L); at <= std::min(hi, last); at += 4) {
    const double r = residual(&x[start], &x[static_cast<std::size_t>(at)], length);
    if (r < best) best = r, best_at = at;
  }
  if (best_at < 0) return best;
  for (long at = std::max({best_at - 3, lo, 0L}); at <= std::min({best_at + 3, hi, last}); ++at)
    best = std::min(best, residual(&x[start], &x[static_cast<std::size_t>(at)], length));
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    double* target = arg == "--block"      ? &options.block_seconds
                     : arg == "--residual" ? &options.residual_db
                     : arg == "--new"      ? &options.new_share
                     : arg == "--stretch"  ? &options.stretch_seconds
                                           : nullptr;
    if (target) {
      if (!has_value || !read_number(argv[++i], *target)) return usage("invalid value for " + arg);
    } else if (!arg.empty() && arg[0] != '-' && options.path.empty()) {
      options.path = arg;
    } else {
      return usage("unexpected argument '" + arg + "'");
    }
  }
  if (options.path.empty()) return usage("");
  if (options.block_seconds < 0.05) return usage("a block must be at least 0.05 s");

  std::string error;
  const std::vector<float> x = read_decimated(options.path, error);
  if (!error.empty()) {
    std::cerr << "lumarel-repeats: cannot read " << options.path << ": " << error << "\n";
    return 2;
  }
  const double rate = 44100.0 / kDecimation;
  const std::size_t block_frames =
      std::max<std::size_t>(1, static_cast<std::size_t>(options.block_seconds * 100));
  const std::size_t block = block_frames * kFrame;
  const Envelope e = envelope_of(x);
  const std::size_t blocks = x.size() / block;
  const std::size_t hops_per_block = block / kHop;
  const double threshold = std::pow(10.0, options.residual_db / 10.0);

  std::vector<bool> repeat(blocks, false);
  std::vector<std::pair<double, std::size_t>> scored;
  for (std::size_t k = 0; k < blocks; ++k) {
    const std::size_t f0 = k * hops_per_block;  // the block's first hop
    double energy = 0;
    for (std::size_t i = k * block; i < (k + 1) * block; ++i) energy += static_cast<double>(x[i]) * x[i];
    if (energy / static_cast<double>(block) < kSilence) {
      repeat[k] = k > 0;  // silence after the start brings nothing new
      continue;
    }
    if (k == 0) continue;
    scored.clear();
    for (std::size_t s = 0; s + hops_per_block <= f0; ++s)
      scored.emplace_back(envelope_distance(e, f0, s, block_frames), s);
    const std::size_t keep = std::min(kCandidates, scored.size());
    std::partial_sort(scored.begin(), scored.begin() + static_cast<long>(keep), scored.end());
    double best = 1.0;
    for (std::size_t c = 0; c < keep && best > threshold; ++c)
      best = std::min(best, best_residual(x, k * block, block, scored[c].second * kHop));
    repeat[k] = best <= threshold;
  }

  std::size_t repeats = 0, run = 0, longest = 0;
  for (bool r : repeat) {
    repeats += r;
    run = r ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  const double seconds_per_block = static_cast<double>(block) / rate;
  const double share_new = blocks ? 1.0 - static_cast<double>(repeats) / static_cast<double>(blocks) : 1.0;
  const double longest_seconds = static_cast<double>(longest) * seconds_per_block;
  std::printf("%zu blocks of %.2f s, %zu near-repeats (residual under %.1f dB): %.1f %% new\n", blocks,
              seconds_per_block, repeats, options.residual_db, 100.0 * share_new);
  std::printf("longest stretch of near-repeats: %.1f s\n", longest_seconds);
  const bool ok = share_new >= options.new_share && longest_seconds < options.stretch_seconds;
  std::printf("%s: at least %.0f %% new and no %.0f s stretch all near-repeats\n", ok ? "met" : "not met",
              100.0 * options.new_share, options.stretch_seconds);
  return ok ? 0 : 1;
}
