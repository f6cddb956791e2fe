/*
 * Turns a song name and a program into what playing needs: the layers of one pass, a clamped
 * tempo, the length, and the start and end frames. A pass plan, such as the one sequence_pass
 * builds, picks among alternates, and setup_song reads it back by the same layer indices. The
 * length is measured only after the layers are chosen, since frames and loop checks rest on it.
 * The remaining functions answer parameter, volume and loop questions about a song.
 */
#include "music/player/song_setup.h"

#include <algorithm>
#include <limits>

#include "music/render/bank.h"
#include "music/render/render.h"
#include "util/frames.h"

namespace music::player {

using render::PlayerError;

std::uint64_t frames_at(const track::Tempo& tempo, double beat) {
  return util::frames_from_seconds(tempo.seconds_at(beat));
}

namespace {

// An index past the end gives 0, so an empty or short plan plays the first names.
template <class T>
std::size_t choice_at(const std::vector<T>& choices, std::size_t i) {
  return i < choices.size() ? static_cast<std::size_t>(choices[i]) : 0;
}

}  // namespace

PassPlan sequence_pass(const track::SongProgram& program, const track::Song& song, std::size_t pass) {
  PassPlan plan;
  for (std::size_t i = 0; i < song.layers.size(); ++i) {
    const auto alt = song.layer_alternates.find(i);
    // The line's own name is option 0 and counts as one more: with two alternates there are 3
    // options, so pass 4 takes option 1, which is alt->second[0].
    const std::size_t options = alt == song.layer_alternates.end() ? 1 : alt->second.size() + 1;
    plan.layers.push_back(pass % options);
    const std::string& chosen =
        plan.layers.back() == 0 ? song.layers[i] : alt->second[plan.layers.back() - 1];
    // Pushed even when the layer does not resolve, so that groups[i] keeps belonging to layer line
    // i.
    plan.groups.emplace_back();
    if (const track::Layer* layer = program.resolve_layer(chosen))
      for (const auto& group : layer->alternates)
        plan.groups.back().push_back(pass % std::max<std::size_t>(group.size(), 1));
  }
  return plan;
}

bool passes_differ(const track::SongProgram& program, const track::Song& song) {
  if (!song.layer_alternates.empty()) return true;
  for (const std::string& name : song.layers)
    if (const track::Layer* layer = program.resolve_layer(name); layer && !layer->alternates.empty())
      return true;
  return false;
}

util::Result<SongSetup, PlayerError> setup_song(const track::SongProgram& program, std::string_view name,
                                                float skip, std::optional<float> bpm, const PassPlan& plan) {
  const track::Song* song = program.resolve_song(name);
  if (!song) return util::fail(PlayerError::unknown_song(std::string(name)));
  SongSetup s;
  s.name = std::string(name);
  s.song = song;
  s.plan = plan;
  auto pass_layers = std::make_shared<std::vector<track::Layer>>();
  pass_layers->reserve(song->layers.size());  // addresses stay put: the setup points into it
  // For each layer line, the index of its copy in pass_layers, if it has one.
  std::vector<std::optional<std::size_t>> own(song->layers.size());
  for (std::size_t i = 0; i < song->layers.size(); ++i) {
    std::string layer_name = song->layers[i];
    if (auto alt = song->layer_alternates.find(i); alt != song->layer_alternates.end()) {
      const std::size_t pick = choice_at(plan.layers, i);
      // A pick beyond the alternates falls back to the line's own name.
      if (pick > 0 && pick <= alt->second.size()) layer_name = alt->second[pick - 1];
    }
    const track::Layer* layer = program.resolve_layer(layer_name);
    if (!layer) return util::fail(PlayerError::unknown_layer(layer_name));
    if (!layer->alternates.empty()) {
      static const std::vector<std::size_t> kFirst;
      own[i] = pass_layers->size();
      pass_layers->push_back(track::layer_for_pass(*layer, i < plan.groups.size() ? plan.groups[i] : kFirst));
    }
    s.layers.push_back(layer);
  }
  for (std::size_t i = 0; i < own.size(); ++i)
    if (own[i]) s.layers[i] = &(*pass_layers)[*own[i]];
  // Moving the shared pointer leaves the vector where it is, so the addresses just stored in
  // s.layers stay valid as long as pass_layers is held.
  s.pass_layers = std::move(pass_layers);
  render::DocumentBank bank(program);
  s.tempo.bpm = std::max(bpm.value_or(song->tempo.bpm), 1.0f);
  s.tempo.ratio = std::max(song->tempo.ratio, 0.001f);
  // Measured on the layers of this pass, so two passes may differ in length; the epsilon keeps it
  // above zero.
  s.tempo.length =
      std::max(render::song_length(*song, s.layers, bank), std::numeric_limits<float>::epsilon());
  s.tempo.beats_per_bar = std::max(static_cast<float>(song->signature.beats_per_bar), 1.0f);
  s.skip = skip;
  // A negative skip starts at frame 0, though s.skip keeps the value given.
  s.start_frame = frames_at(s.tempo.curve(), std::max(skip, 0.0f));
  s.end_frame = render::song_end_frame(s.tempo.curve(), s.tempo.length);
  return s;
}

render::Params effective_params(const std::map<std::string, float>& defaults, const render::Params& live) {
  render::Params out(defaults.begin(), defaults.end());
  // A live value without a default is added too.
  for (const auto& [name, value] : live) out[name] = value;
  return out;
}

float param_value(const render::Params& live, const track::Song* song, std::string_view name) {
  if (auto it = live.find(name); it != live.end()) return it->second;
  if (song)
    for (const auto& [n, v] : song->params)
      if (n == name) return v;
  return 0.0f;
}

// With a binding, a parameter of 0.5 and a scale of 0.8 give 0.4; an unbound volume is returned
// without the clamp at 0.
float starting_volume(const track::Layer& layer, const render::Params& live, const track::Song* song) {
  if (!layer.volume_binding) return layer.volume;
  return std::max(param_value(live, song, layer.volume_binding->param) * layer.volume_binding->scale, 0.0f);
}

std::optional<float> song_loop_skip(const SongSetup& s) {
  // A song whose passes differ is rendered pass by pass.
  if (!s.song->layer_alternates.empty() || (s.pass_layers && !s.pass_layers->empty())) return std::nullopt;
  const auto& jumps = s.song->jumps;
  if (jumps.size() != 1) return std::nullopt;
  const track::Jump& j = jumps.front();
  // A skip at or past the length would leave nothing to loop; the negated comparison turns away
  // NaN as well.
  if (j.condition || j.lines || j.tempo.kind != track::JumpTempo::Kind::None || !(j.skip < s.tempo.length) ||
      j.target != s.name)
    return std::nullopt;
  return j.skip;
}

}  // namespace music::player
