// The effect processors: each runs once over a whole interleaved stereo buffer, in place, starting
// from silent state (zeroed filters and delay lines). They are applied offline when a layer is
// rendered; nothing here runs on the audio thread, so delay lines are simply allocated per pass.
//
// Buffers are interleaved L/R f32; sample_rate is in Hz (44,100 in the engine). Unless noted, the two
// channels keep separate state.
#pragma once

#include <cstdint>
#include <span>

namespace music::render {

// One-pole low-pass: a = 1 − exp(−2π·max(cutoff, 0)/sr); s += (x − s)·a. Cutoff 0 silences.
void process_lowpass(std::span<float> buffer, float cutoff_hz, std::uint32_t sample_rate);

// One-pole high-pass: a = exp(−2π·max(cutoff, 0)/sr); y = (y_prev + x − x_prev)·a.
void process_highpass(std::span<float> buffer, float cutoff_hz, std::uint32_t sample_rate);

// Feedback delay of max(floor(delay·sr), 1) frames; feedback clamped to [0, 0.95], mix to [0, 1].
void process_echo(std::span<float> buffer, float delay_seconds, float feedback, float mix,
                  std::uint32_t sample_rate);

// Amplitude modulation by (1 − depth) + depth·(0.5 + 0.5·sin φ); depth clamped to [0, 1].
void process_tremolo(std::span<float> buffer, float rate_hz, float depth, std::uint32_t sample_rate);

// Quantizes every sample to steps of 1/2^bits, bits a whole number in [1, 16] (rounded half away
// from zero).
void process_bitcrusher(std::span<float> buffer, float bits);

// Peak compressor with one gain for both channels; threshold as a linear level, ratio ≥ 1 compresses,
// attack and release in seconds.
void process_compressor(std::span<float> buffer, float threshold, float ratio, float attack_s,
                        float release_s, std::uint32_t sample_rate);

// Two-band shelf: the low band (one-pole at the mean of the two frequencies) times 10^(low_db/20), the
// rest times 10^(high_db/20). Both gains at 0 dB leave the buffer bit-identical.
void process_eq(std::span<float> buffer, float low_db, float high_db, float low_freq, float high_freq,
                std::uint32_t sample_rate);

// Four-line Hadamard feedback reverb with an optional predelay of the network input. room_size scales
// the line lengths (kept at one frame or more), decay·0.5 is the feedback, mix blends wet into dry.
void process_reverb(std::span<float> buffer, float room_size, float decay, float mix, float predelay_s,
                    std::uint32_t sample_rate);

}  // namespace music::render
