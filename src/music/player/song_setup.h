// Setting a song up to play: its layers, tempo, length and frames, resolved against a program exactly as
// the song player enters it. The analysis tools call the same function, so that what they measure is what
// the game plays.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "music/render/effects.h"
#include "music/render/error.h"
#include "music/track/layer.h"
#include "music/track/program.h"
#include "music/track/song.h"
#include "util/result.h"

namespace music::player {

// The tempo of a song as it plays.
struct CurrentTempo {
  float bpm = 120;          // start tempo, beats per minute (at least 1)
  float ratio = 1;          // end tempo / start tempo (at least 0.001)
  float length = 0;         // song length in beats (at least the float epsilon)
  float beats_per_bar = 4;  // at least 1
  track::Tempo curve() const { return track::Tempo{bpm, ratio, length}; }
};

// What one pass of a song plays where its passes differ (track/passes.h): per "@layer" line, which of its
// names (0: the first), and per alternate group of that layer, which option.
struct PassPlan {
  std::vector<std::size_t> layers;
  std::vector<std::vector<std::size_t>> groups;
};

// A song resolved against a program: its layers, tempo, start and end frames.
struct SongSetup {
  std::string name;
  const track::Song* song = nullptr;  // owned by the program
  // Per "@layer" line: owned by the program, or for a layer with alternates by `pass_layers`.
  std::vector<const track::Layer*> layers;
  std::shared_ptr<const std::vector<track::Layer>> pass_layers;  // the layers as this pass plays them
  PassPlan plan;
  CurrentTempo tempo;
  float skip = 0;                 // beats into the song where it starts
  std::uint64_t start_frame = 0;  // the frame of `skip`
  std::uint64_t end_frame = 0;    // the frame of the song's length
};

// `name` entered `skip` beats in, at `bpm` when given (else the song's tempo), playing the pass `plan`
// chooses (the first options without one). Fails with UnknownSong or UnknownLayer.
util::Result<SongSetup, render::PlayerError> setup_song(const track::SongProgram& program,
                                                        std::string_view name, float skip = 0.0f,
                                                        std::optional<float> bpm = std::nullopt,
                                                        const PassPlan& plan = {});

// The pass `pass` (0 the first) of `song` as a sequence of passes plays it: every alternate line and group
// at option pass mod its count. For tools that measure a given pass.
PassPlan sequence_pass(const track::SongProgram& program, const track::Song& song, std::size_t pass);

// Whether the song's passes may differ: a "@layer" line with alternates, or a layer with alternate groups.
bool passes_differ(const track::SongProgram& program, const track::Song& song);

// The frames from the song start to `beat` on the tempo curve (truncated, saturating, at least 0).
std::uint64_t frames_at(const track::Tempo& tempo, double beat);

// The song's parameter defaults overlaid with the live values.
render::Params effective_params(const std::map<std::string, float>& defaults, const render::Params& live);

// The live value of `name`, else the song's default, else 0.
float param_value(const render::Params& live, const track::Song* song, std::string_view name);

// A layer's volume when its song starts: its binding's parameter times scale (at least 0), else its volume.
float starting_volume(const track::Layer& layer, const render::Params& live, const track::Song* song);

// A song whose only jump is an unconditional jump to itself, without tempo change, loops inside its mixer
// from this beat; nullopt for any other song.
std::optional<float> song_loop_skip(const SongSetup& setup);

}  // namespace music::player
