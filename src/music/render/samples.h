// Sample files: decoded once per layer, chosen by pitch from a sound's zones, played at a speed under a
// volume envelope.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "music/render/error.h"
#include "music/track/sound.h"
#include "music/track/wave_point.h"
#include "util/result.h"

namespace music::render {

// Decoded mono 44,100 Hz samples, shared between the notes of one layer.
using SharedSamples = std::shared_ptr<const std::vector<float>>;
// Per rendered layer: path text → decoded samples.
using SampleCache = std::map<std::string, SharedSamples, std::less<>>;

// `path` unchanged when absolute or without a base directory, else base / path.
std::filesystem::path resolve_path(const std::optional<std::filesystem::path>& base, std::string_view path);

// Decodes a sample file (through libsndfile, downmixed to mono, converted to 44,100 Hz with
// libsamplerate), or returns the cached decode. OpenSample / DecodeSample on failure.
util::Result<SharedSamples, PlayerError> load_sample(const std::filesystem::path& path, SampleCache& cache);

// The length of a sample file in frames at 44,100 Hz, from its header alone; nullopt when it cannot be
// opened or decoded. For estimating a render before decoding anything.
std::optional<double> sample_file_frames(const std::filesystem::path& path);

// The first zone whose [low, high] holds the pitch, else the zone with the nearest range end (the
// earliest on ties). `zones` must not be empty.
const track::SampleZone& select_zone(std::span<const track::SampleZone> zones, float pitch);

// Plays `samples` at `speed` (linear interpolation), times gain and the volume envelope read over the
// output (0..1). Empty for empty input or speed ≤ 0; else max(floor(len/speed), 1) samples.
std::vector<float> resample_with_volume(std::span<const float> samples, double speed, float gain,
                                        std::span<const track::WavePoint> volume_envelope);

}  // namespace music::render
