// Measuring rendered audio in tests: level, peak, fundamental by autocorrelation, formants by linear
// prediction, the level of one harmonic, clicks by the local jump of the waveform's slope, spectral
// centroid. Small and self-contained so that the tests check the singer and the renderer against numbers
// computed independently of them. One home for the speech and the music tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace lumarel::testing {

inline double rms(std::span<const float> x) {
  double s = 0.0;
  for (float v : x) s += static_cast<double>(v) * v;
  return x.empty() ? 0.0 : std::sqrt(s / static_cast<double>(x.size()));
}

inline double peak(std::span<const float> x) {
  double p = 0.0;
  for (float v : x) p = std::max(p, static_cast<double>(std::abs(v)));
  return p;
}

// The fundamental in Hz of x (at rate fs), from the strongest normalized autocorrelation peak between
// `low` and `high` Hz, refined by a parabola through the peak.
inline double fundamental(std::span<const float> x, double fs, double low = 60.0, double high = 1200.0) {
  const auto min_lag = static_cast<std::size_t>(fs / high);
  const auto max_lag = static_cast<std::size_t>(fs / low);
  std::vector<double> r(max_lag + 2, 0.0);
  const std::size_t n = x.size() - max_lag - 2;
  double energy = 0.0;
  for (std::size_t i = 0; i < n; ++i) energy += static_cast<double>(x[i]) * x[i];
  for (std::size_t lag = min_lag - 1; lag <= max_lag + 1; ++lag) {
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<double>(x[i]) * x[i + lag];
    r[lag] = s / std::max(energy, 1e-30);
  }
  std::size_t best = min_lag;
  for (std::size_t lag = min_lag; lag <= max_lag; ++lag)
    if (r[lag] > r[best]) best = lag;
  // Prefer the shortest lag whose peak is nearly as strong (avoids reporting a sub-octave).
  for (std::size_t lag = min_lag; lag < best; ++lag) {
    if (r[lag] > 0.9 * r[best] && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
      best = lag;
      break;
    }
  }
  const double a = r[best - 1], b = r[best], c = r[best + 1];
  const double denom = a - 2.0 * b + c;
  const double shift = std::abs(denom) > 1e-12 ? 0.5 * (a - c) / denom : 0.0;
  return fs / (static_cast<double>(best) + shift);
}

// Low-pass (windowed sinc at 0.45 of the new Nyquist) and keep every fourth sample.
inline std::vector<double> decimate4(std::span<const float> x) {
  constexpr int taps = 101;
  constexpr double cutoff = 0.45 / 4.0;  // of the input rate
  std::vector<double> h(taps);
  double sum = 0.0;
  for (int i = 0; i < taps; ++i) {
    const double m = i - (taps - 1) / 2.0;
    const double sinc =
        m == 0.0 ? 2.0 * cutoff : std::sin(2.0 * std::numbers::pi * cutoff * m) / (std::numbers::pi * m);
    const double window = 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * i / (taps - 1));
    h[i] = sinc * window;
    sum += h[i];
  }
  for (double& v : h) v /= sum;
  std::vector<double> out;
  for (std::size_t i = taps; i < x.size(); i += 4) {
    double s = 0.0;
    for (int k = 0; k < taps; ++k) s += h[k] * x[i - k];
    out.push_back(s);
  }
  return out;
}

// Linear prediction coefficients (a[0] = 1) of a frame, by autocorrelation and Levinson-Durbin.
inline std::vector<double> lpc(std::span<const double> frame, int order) {
  std::vector<double> r(order + 1, 0.0);
  for (int lag = 0; lag <= order; ++lag)
    for (std::size_t i = lag; i < frame.size(); ++i) r[lag] += frame[i] * frame[i - lag];
  r[0] *= 1.0 + 1e-9;
  std::vector<double> a(order + 1, 0.0), prev;
  a[0] = 1.0;
  double err = r[0];
  for (int i = 1; i <= order && err > 0.0; ++i) {
    double acc = r[i];
    for (int j = 1; j < i; ++j) acc += a[j] * r[i - j];
    const double k = -acc / err;
    prev = a;
    for (int j = 1; j < i; ++j) a[j] = prev[j] + k * prev[i - j];
    a[i] = k;
    err *= 1.0 - k * k;
  }
  return a;
}

// Roots of z^p + a1 z^(p−1) + … + ap by Durand-Kerner iteration.
inline std::vector<std::complex<double>> roots(std::span<const double> a) {
  const int p = static_cast<int>(a.size()) - 1;
  std::vector<std::complex<double>> z(p);
  for (int i = 0; i < p; ++i) z[i] = std::pow(std::complex<double>(0.4, 0.9), i);
  const auto eval = [&](std::complex<double> x) {
    std::complex<double> v = 1.0;
    for (int i = 1; i <= p; ++i) v = v * x + a[i];
    return v;
  };
  for (int iter = 0; iter < 500; ++iter) {
    for (int i = 0; i < p; ++i) {
      std::complex<double> d = 1.0;
      for (int j = 0; j < p; ++j)
        if (j != i) d *= z[i] - z[j];
      z[i] -= eval(z[i]) / d;
    }
  }
  return z;
}

struct Resonance {
  double frequency;  // Hz
  double bandwidth;  // Hz
};

// The resonances of one analysis frame (rate fs), lowest first: LPC poles above 90 Hz narrower than
// 600 Hz.
inline std::vector<Resonance> resonances(std::span<const double> frame, double fs, int order) {
  std::vector<double> w(frame.size());
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const double emphasized = frame[i] - (i > 0 ? 0.9 * frame[i - 1] : 0.0);
    w[i] = emphasized * (0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * i / (frame.size() - 1)));
  }
  std::vector<Resonance> out;
  for (const auto& z : roots(lpc(w, order))) {
    if (z.imag() <= 0.0) continue;
    const double f = std::arg(z) * fs / (2.0 * std::numbers::pi);
    const double bw = -std::log(std::abs(z)) * fs / std::numbers::pi;
    if (f > 90.0 && bw < 600.0) out.push_back({f, bw});
  }
  std::sort(out.begin(), out.end(),
            [](const Resonance& x, const Resonance& y) { return x.frequency < y.frequency; });
  return out;
}

// The median over 25 ms frames (10 ms apart) of the index-th resonance of x at 44.1 kHz, analysed at
// a quarter of the rate with order-12 prediction (five formants and the presence peaks up to 5.5 kHz).
inline double median_formant(std::span<const float> x, double fs, std::size_t index) {
  const std::vector<double> d = decimate4(x);
  const double rate = fs / 4.0;
  const auto frame = static_cast<std::size_t>(0.025 * rate);
  const auto hop = static_cast<std::size_t>(0.010 * rate);
  std::vector<double> found;
  for (std::size_t at = 0; at + frame <= d.size(); at += hop) {
    const auto res = resonances(std::span(d).subspan(at, frame), rate, 12);
    if (res.size() > index) found.push_back(res[index].frequency);
  }
  if (found.empty()) return 0.0;
  std::nth_element(found.begin(), found.begin() + found.size() / 2, found.end());
  return found[found.size() / 2];
}

// How far the waveform jumps around sample i compared with the phonemes on either side: the largest
// sample-to-sample step within ±2 ms of i divided by the largest step in the 20 ms before and in the
// 20 ms after that window. A smooth transition stays near or below 1; a click (a step, or a level or
// filter switched in one sample) stands out above both neighbours.
inline double click_ratio(std::span<const float> x, std::size_t i, double fs) {
  const auto largest_step = [&](std::ptrdiff_t a, std::ptrdiff_t b) {
    a = std::max<std::ptrdiff_t>(a, 1);
    b = std::min<std::ptrdiff_t>(b, static_cast<std::ptrdiff_t>(x.size()));
    double m = 0.0;
    for (std::ptrdiff_t k = a; k < b; ++k) m = std::max(m, static_cast<double>(std::abs(x[k] - x[k - 1])));
    return m;
  };
  const auto c = static_cast<std::ptrdiff_t>(i);
  const auto near = static_cast<std::ptrdiff_t>(0.002 * fs);
  const auto wide = static_cast<std::ptrdiff_t>(0.022 * fs);
  const double here = largest_step(c - near, c + near + 1);
  const double sides = std::max(largest_step(c - wide, c - near), largest_step(c + near + 1, c + wide));
  return here / std::max(sides, 1e-9);
}

// One frame of a pitch track: the fundamental (Hz), how periodic the frame is (the normalized
// autocorrelation at that lag, 0 .. 1) and its RMS.
struct PitchFrame {
  double f0 = 0.0, clarity = 0.0, rms = 0.0;
};

// The frames of a pitch track over x (already filtered); RMS is taken from raw.
inline std::vector<PitchFrame> pitch_frames(std::span<const float> x, std::span<const float> raw, double fs,
                                            double low, double high) {
  const auto frame = static_cast<std::size_t>(0.02 * fs);
  const auto hop = static_cast<std::size_t>(0.005 * fs);
  const auto min_lag = static_cast<std::size_t>(fs / high);
  const auto max_lag = static_cast<std::size_t>(fs / low);
  std::vector<PitchFrame> out;
  for (std::size_t at = 0; at + frame + max_lag + 1 < x.size(); at += hop) {
    PitchFrame p;
    std::vector<double> r(max_lag + 2, 0.0);
    double e0 = 0.0;
    double raw_energy = 0.0;
    for (std::size_t i = 0; i < frame; ++i) {
      e0 += static_cast<double>(x[at + i]) * x[at + i];
      raw_energy += static_cast<double>(raw[at + i]) * raw[at + i];
    }
    p.rms = std::sqrt(raw_energy / static_cast<double>(frame));
    for (std::size_t lag = min_lag - 1; lag <= max_lag + 1; ++lag) {
      double s = 0.0, e1 = 0.0;
      for (std::size_t i = 0; i < frame; ++i) {
        s += static_cast<double>(x[at + i]) * x[at + i + lag];
        e1 += static_cast<double>(x[at + i + lag]) * x[at + i + lag];
      }
      r[lag] = s / std::sqrt(std::max(e0 * e1, 1e-30));
    }
    std::size_t best = min_lag;
    for (std::size_t lag = min_lag; lag <= max_lag; ++lag)
      if (r[lag] > r[best]) best = lag;
    for (std::size_t lag = min_lag; lag < best; ++lag) {
      if (r[lag] > 0.9 * r[best] && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
        best = lag;
        break;
      }
    }
    const double a = r[best - 1], b = r[best], c = r[best + 1];
    const double denom = a - 2.0 * b + c;
    const double shift = std::abs(denom) > 1e-12 ? 0.5 * (a - c) / denom : 0.0;
    p.f0 = fs / (static_cast<double>(best) + shift);
    p.clarity = b;
    out.push_back(p);
  }
  return out;
}

// The pitch of x frame by frame: 20 ms frames every 5 ms of x low-passed at `cutoff` Hz, the best
// normalized autocorrelation lag between `low` and `high` Hz (the shortest lag nearly as strong as the
// best, against sub-octaves), refined by a parabola. Frame RMS is of the unfiltered signal.
// A cutoff between the expected fundamental and its second harmonic measures the period of the first
// harmonic alone, which formants gliding through the upper harmonics do not pull. The low-pass is long
// enough for that: its transition band (about 0.55 × cutoff wide) ends below 2 × f0 when the cutoff is
// 1.5 × f0, so the second harmonic is some 50 dB down. A shorter kernel lets it through, and its phase,
// turned as the first formant sweeps across it, reads as a pitch error of tens of cents.
inline std::vector<PitchFrame> pitch_track(std::span<const float> raw, double fs, double cutoff = 1000.0,
                                           double low = 70.0, double high = 800.0) {
  if (cutoff >= fs / 2.0) return pitch_frames(raw, raw, fs, low, high);
  const int taps = std::max(401, 2 * static_cast<int>(3.0 * fs / cutoff) + 1);  // Hamming: 3.3 fs / taps wide
  const double cut = cutoff / fs;
  std::vector<double> kernel(taps);
  double sum = 0.0;
  for (int i = 0; i < taps; ++i) {
    const double m = i - (taps - 1) / 2.0;
    const double sinc =
        m == 0.0 ? 2.0 * cut : std::sin(2.0 * std::numbers::pi * cut * m) / (std::numbers::pi * m);
    kernel[i] = sinc * (0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * i / (taps - 1)));
    sum += kernel[i];
  }
  std::vector<float> x(raw.size(), 0.0f);
  for (std::size_t n = 0; n < raw.size(); ++n) {
    double acc = 0.0;
    for (int i = 0; i < taps; ++i) {
      const auto k = static_cast<std::ptrdiff_t>(n) + i - (taps - 1) / 2;
      if (k >= 0 && k < static_cast<std::ptrdiff_t>(raw.size()))
        acc += kernel[i] * raw[static_cast<std::size_t>(k)];
    }
    x[n] = static_cast<float>(acc / sum);
  }
  return pitch_frames(x, raw, fs, low, high);
}

// The power-weighted mean frequency (Hz) of x, by a direct Fourier transform of the Hann-windowed
// samples (x is short: a few tens of milliseconds).
inline double spectral_centroid(std::span<const float> x, double fs) {
  const std::size_t n = x.size();
  std::vector<double> w(n);
  for (std::size_t i = 0; i < n; ++i)
    w[i] = x[i] *
           (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n)));
  double weighted = 0.0, total = 0.0;
  for (std::size_t k = 1; k < n / 2; ++k) {
    const double step = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      re += w[i] * std::cos(step * static_cast<double>(i));
      im -= w[i] * std::sin(step * static_cast<double>(i));
    }
    const double power = re * re + im * im;
    weighted += power * static_cast<double>(k) * fs / static_cast<double>(n);
    total += power;
  }
  return total > 0.0 ? weighted / total : 0.0;
}

// Level in dB of the component at `hz` of x (at rate fs), through a Hann window over all of x.
inline double level_db(std::span<const float> x, double hz, double fs) {
  std::complex<double> acc = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                          static_cast<double>(x.size() - 1));
    acc += w * x[i] * std::polar(1.0, -2 * std::numbers::pi * hz * static_cast<double>(i) / fs);
  }
  return 20 * std::log10(std::abs(acc) + 1e-12);
}

}  // namespace lumarel::testing
