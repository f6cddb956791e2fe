// The largest values the music engine accepts. Documents and sample files come from composers and from
// whoever hands a file to the tools, so every size that decides an allocation or a loop count has a bound
// here; a value past one is an error naming the limit (a line error while parsing, a player error while
// rendering), never an allocation attempt. The README's format reference lists the same numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/sample_rate.h"

namespace music::track {

// Beat positions and lengths (note starts and durations, song and loop lengths, markers, skips,
// subtitles). A float holds every 1/256 beat exactly up to 2^16 beats; past that, notes written on a
// sixteenth grid start to drift, so anything larger is a typo rather than music.
inline constexpr float kMaxBeat = 65536.0f;

// Pitches in semitones from A 440. ±256 semitones spans 21 octaves each way, far outside hearing, and
// keeps every frequency and every tuning ratio finite in a float.
inline constexpr float kMaxPitch = 256.0f;

// The longest time a song or any layer of it may play, in seconds, and the same in frames at 44,100 Hz.
// A layer is rendered whole into memory before it is heard: ten minutes of interleaved stereo floats is
// about 212 MB per layer, which several layers rendered side by side still fit in a desktop's memory.
inline constexpr double kMaxSongSeconds = 600.0;
inline constexpr std::uint64_t kMaxSongFrames =
    static_cast<std::uint64_t>(kMaxSongSeconds * util::kSampleRate);

// Notes written in one layer or motif block, and notes a layer may hold once its motif and sub-track
// instances are expanded. Every note is a voice rendered in turn; the whole song set holds fewer than
// 3,000, and 50,000 already take tens of seconds to render.
inline constexpr std::size_t kMaxNotesPerBlock = 20000;
inline constexpr std::size_t kMaxNotesPerLayer = 50000;

// How deep sub-tracks may nest (a layer placing a layer placing a layer ...), and how many motif and
// sub-track instances one layer may expand into once nested instances are counted each time they are
// placed. The song set nests two deep; each level is a frame of the flattener, and layers that place each
// other twice over double the instances with every level, so both are bounded before any note is placed.
inline constexpr std::size_t kMaxSubtrackDepth = 32;
inline constexpr std::size_t kMaxInstancesPerLayer = 50000;

// How often a note's pitch and volume curves may repeat within it ("repeat N"). Each repetition copies
// the curve's points; a curve repeated more than 1,024 times a note is a tremolo, which the sound's own
// tremolo does without the copies.
inline constexpr std::uint32_t kMaxRepeat = 1024;

// Singers of a voice ensemble. Each singer is a full synthesis pass over the phrase; a choir of 16 is
// already far thicker than anything in the song set (which uses at most 3).
inline constexpr std::uint32_t kMaxEnsemble = 16;

// The budget of one song, checked before any of it is rendered: the bytes its layers hold once rendered
// (buffers, placed notes, decoded samples) and its synthesis work in stage-frames (each frame of a voice,
// a singer or a resampled sample, times the stages it runs through; see render/budget.h). Each limit
// above bounds one note or one layer; these bound their sum, since the song player holds the song it
// plays and renders the next beside it: two songs at their budget stay under 1.2 GiB. A core renders
// about 2e9 stage-frames a second, so a song at its work budget takes some 5 s of one core. The song set's
// largest song holds 53 MB and takes 1.5e8 stage-frames (bench/budget prints the figures).
inline constexpr std::size_t kMaxSongBytes = std::size_t{512} << 20;
inline constexpr double kMaxSongWork = 1e10;

// The work of one "lumarel-track report" over a whole graph: rendering every song in each state and
// measuring its loudness, in the same stage-frames (a frame of measured mix counts as the stages of the
// measure). About 8 s of one core; the song set's report takes half of it, which is as wide a margin as
// a report that must end within seconds allows.
inline constexpr double kMaxReportWork = 2e10;

// Reverb room size and predelay (seconds). The delay lines grow with the room size (about 6,000 frames
// per line at 4) and the predelay ring with its seconds; past these, the effect is an echo chamber no
// longer worth its memory.
inline constexpr float kMaxReverbRoom = 4.0f;
inline constexpr float kMaxReverbPredelay = 2.0f;

// Bytes of one track document. The whole song set is about 100 KB; a document larger than this is
// not one a person wrote, and reading it whole would only stall the tools.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{8} << 20;

// Sample files: the sample rates the decoder's output is accepted at (anything outside is a broken or
// hostile header; converting 1 Hz to 44,100 Hz multiplies the length 44,100 times), and the longest
// sample in seconds, the same bound as a song since a sample is played whole.
inline constexpr int kMinSampleRate = 1000;
inline constexpr int kMaxSampleRate = 768000;
inline constexpr double kMaxSampleSeconds = kMaxSongSeconds;

}  // namespace music::track
