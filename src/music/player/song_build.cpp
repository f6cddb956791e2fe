#include "music/player/song_build.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "music/render/bank.h"
#include "music/render/flatten.h"
#include "music/synth/pitch.h"
#include "music/system/channel.h"
#include "util/sample_rate.h"

namespace music::player {

using render::DocumentBank;
using render::LayerBuffer;
using render::Params;
using render::PlayerError;
using util::kSampleRate;

namespace {

// Every layer of a resolved song, with the live parameters over the song's defaults.
util::Result<std::vector<std::optional<LayerBuffer>>, PlayerError> render_setup(
    const track::SongProgram& program, const SongSetup& setup, const Params& live, bool honour_mute_solo,
    const std::optional<std::filesystem::path>& base) {
  DocumentBank bank(program);
  const Params params = effective_params(setup.song->params, live);
  auto buffers =
      render::render_layers_threaded(setup.layers, bank, base, honour_mute_solo, setup.tempo.curve(), params);
  // A song past a limit or a budget says which song it is.
  if (!buffers && (buffers.error().kind == PlayerError::Kind::TooLong ||
                   buffers.error().kind == PlayerError::Kind::TooCostly ||
                   buffers.error().kind == PlayerError::Kind::OutOfMemory))
    return util::fail(PlayerError(buffers.error()).in("song '" + setup.name + "'"));
  return buffers;
}

// How long before a line a note may have ended and still ring past it (its release aside): reverbs and
// echoes of the song set die away within this.
constexpr double kTailWindowSeconds = 6.0;
// How long a tail rings past its line at most; the last few milliseconds of a longer one fade out.
constexpr double kLongestTailSeconds = 4.0;
constexpr std::size_t kTailFadeFrames = kSampleRate / 100;
// Below this a tail's last samples are silence and are dropped.
constexpr float kSilence = 1e-6f;

// Where a layer of the song is at song frame `frame`, as its mixer layer has played it: looping layers wrap
// into their loop. Nothing when a layer that does not loop on has run out.
std::optional<std::uint64_t> layer_frame(const track::Layer& layer, const track::Tempo& curve,
                                         std::uint64_t frame) {
  if (!layer.loop) return frame;
  const std::uint64_t loop_frames = render::song_end_frame(curve, *layer.loop);
  if (frame < loop_frames) return frame;
  const std::uint64_t loop_start = frames_at(curve, std::max(layer.loop_skip, 0.0f));
  if (loop_start >= loop_frames) return std::nullopt;
  const std::uint64_t at = loop_start + (frame - loop_frames) % (loop_frames - loop_start);
  // On the loop's start again: what sounds past the line is what the repeat just ended leaves.
  return at == loop_start ? loop_frames : at;
}

// Whether layer `i` of a song plays the same in two passes.
bool same_in_both(const PassPlan& a, const PassPlan& b, std::size_t i) {
  auto at = [i](const auto& v) { return i < v.size() ? v[i] : std::decay_t<decltype(v[0])>{}; };
  return at(a.layers) == at(b.layers) && at(a.groups) == at(b.groups);
}

// The name under which the program holds `tuning`; nothing for equal temperament or an unknown one.
std::optional<std::string> tuning_name(const track::SongProgram& program, const track::Tuning* tuning) {
  for (const auto& item : program.document.sections.tunings.items)
    if (&item.value == tuning) return item.name;
  return std::nullopt;
}

// The layer's notes that start before `frame` and may still sound there, flattened, as layers of plain
// notes (one per tuning they sound in) that render exactly as the layer did, without its loop.
util::Result<std::vector<track::Layer>, PlayerError> notes_before(const track::SongProgram& program,
                                                                  const render::SoundBank& bank,
                                                                  const track::Layer& layer,
                                                                  const track::Tempo& curve,
                                                                  std::uint64_t frame) {
  render::Voicing voicing{&synth::equal_temperament(), layer.root};
  if (layer.tuning)
    if (const track::Tuning* t = bank.tuning(*layer.tuning)) voicing.tuning = t;
  std::vector<render::PlacedNote> placed;
  std::vector<std::string> stack;
  if (auto flat =
          render::flatten_into(layer, 0.0f, 0.0f, std::nullopt, voicing, nullptr, bank, stack, placed);
      !flat)
    return util::fail(flat.error());
  const double line_s = static_cast<double>(frame) / kSampleRate;
  std::map<std::pair<const track::Tuning*, float>, track::Layer> by_voicing;
  for (render::PlacedNote& p : placed) {
    if (frames_at(curve, p.note.start) >= frame) continue;
    const track::Sound* sound = bank.sound(p.note.sound);
    const double release = sound ? std::max(static_cast<double>(sound->envelope.release.time), 0.0) : 0.0;
    if (curve.seconds_at(p.note.start + p.note.duration()) + release + kTailWindowSeconds < line_s) continue;
    auto [it, fresh] = by_voicing.try_emplace({p.voicing.tuning, p.voicing.reference});
    track::Layer& out = it->second;
    if (fresh) {
      out.name = layer.name;
      out.effects = layer.effects;
      out.pan = layer.pan;
      out.root = p.voicing.reference;
      if (p.voicing.tuning != &synth::equal_temperament())
        out.tuning = tuning_name(program, p.voicing.tuning);
    }
    out.notes.push_back(std::move(p.note));
  }
  std::vector<track::Layer> layers;
  for (auto& [key, l] : by_voicing) layers.push_back(std::move(l));
  return layers;
}

}  // namespace

track::Layer one_motif_layer(std::string_view motif, std::string_view sound, float transpose) {
  track::Layer layer;
  layer.name = std::string(motif);
  track::MotifInstance instance;
  instance.motif = std::string(motif);
  instance.sound = std::string(sound);
  instance.start = 0;
  instance.transpose = transpose;
  layer.motif_instances.push_back(std::move(instance));
  layer.volume = 1;
  layer.pan = 0;
  layer.root = 440;
  return layer;
}

util::Result<std::vector<float>, PlayerError> render_outgoing_tail(
    const track::SongProgram& program, const HandOverLine& line, const Params& live,
    const std::optional<std::filesystem::path>& base) {
  auto setup = setup_song(program, line.song, line.skip, line.bpm, line.plan);
  if (!setup) return util::fail(setup.error());
  const track::Tempo curve = setup->tempo.curve();
  DocumentBank bank(program);
  std::vector<track::Layer> parts;
  std::vector<std::pair<std::uint64_t, float>> placement;  // per part: the layer's frame at the line, volume
  for (std::size_t i = 0; i < setup->layers.size() && i < line.volumes.size(); ++i) {
    if (!(line.volumes[i] > 0.0f)) continue;
    const track::Layer& layer = *setup->layers[i];
    // A fold lands on a loop's start only when that is the song's start.
    if (line.replaces_fold && layer.loop && layer.loop_skip != 0.0f) continue;
    const std::optional<std::uint64_t> at = layer_frame(layer, curve, line.frame);
    if (!at || *at == 0) continue;
    auto layers = notes_before(program, bank, layer, curve, *at);
    if (!layers) return util::fail(layers.error());
    for (track::Layer& l : *layers) {
      parts.push_back(std::move(l));
      placement.emplace_back(*at, line.volumes[i]);
    }
  }
  std::vector<float> tail;
  if (parts.empty()) return tail;
  std::vector<const track::Layer*> pointers;
  for (const track::Layer& l : parts) pointers.push_back(&l);
  auto buffers = render::render_layers_threaded(pointers, bank, base, false, curve,
                                                effective_params(setup->song->params, live));
  if (!buffers) return util::fail(buffers.error());

  const std::size_t longest = 2 * static_cast<std::size_t>(kLongestTailSeconds * kSampleRate);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::optional<LayerBuffer>& buffer = (*buffers)[k];
    const std::size_t from = 2 * static_cast<std::size_t>(placement[k].first);
    if (!buffer || buffer->size() <= from) continue;
    const std::size_t n = std::min(buffer->size() - from, longest);
    if (tail.size() < n) tail.resize(n, 0.0f);
    const float volume = placement[k].second;
    for (std::size_t s = 0; s < n; ++s) tail[s] += (*buffer)[from + s] * volume;
  }
  while (!tail.empty() && std::fabs(tail.back()) < kSilence) tail.pop_back();
  tail.resize(tail.size() & ~std::size_t{1});
  if (tail.size() == longest) {
    // Cut at the longest a tail rings: faded, not clicked.
    const std::size_t fade = std::min(kTailFadeFrames, tail.size() / 2);
    for (std::size_t f = 0; f < fade; ++f) {
      const float gain = static_cast<float>(f) / static_cast<float>(fade);
      tail[tail.size() - 2 * (f + 1)] *= gain;
      tail[tail.size() - 2 * (f + 1) + 1] *= gain;
    }
  }
  return tail;
}

util::Result<std::shared_ptr<PreparedSong>, PlayerError> prepare_song(
    const track::SongProgram& program, std::string_view name, float skip, std::optional<float> bpm,
    const Params& live, bool honour_mute_solo, const std::optional<std::filesystem::path>& base,
    const std::optional<HandOverLine>& line, const PassPlan& plan, const std::optional<track::Via>& via) {
  auto setup = setup_song(program, name, skip, bpm, plan);
  if (!setup) return util::fail(setup.error());
  auto buffers = render_setup(program, *setup, live, honour_mute_solo, base);
  if (!buffers) return util::fail(buffers.error());
  auto prepared = std::make_shared<PreparedSong>();
  prepared->setup = std::move(*setup);
  prepared->buffers = std::move(*buffers);
  if (line && line->replaces_fold) {
    // Only the layers whose passes differ: in the others the fold is the outgoing tail already.
    HandOverLine outgoing = *line;
    HandOverLine incoming{std::string(name),
                          prepared->setup.tempo.bpm,
                          0.0f,
                          plan,
                          prepared->setup.end_frame,
                          line->volumes,
                          false};
    for (std::size_t i = 0; i < outgoing.volumes.size(); ++i)
      if (same_in_both(line->plan, plan, i)) outgoing.volumes[i] = incoming.volumes[i] = 0.0f;
    auto tail = render_outgoing_tail(program, outgoing, live, base);
    if (!tail) return util::fail(tail.error());
    auto fold = render_outgoing_tail(program, incoming, live, base);
    if (!fold) return util::fail(fold.error());
    if (tail->size() < fold->size()) tail->resize(fold->size(), 0.0f);
    for (std::size_t k = 0; k < fold->size(); ++k) (*tail)[k] -= (*fold)[k];
    prepared->tail = std::move(*tail);
  } else if (line) {
    auto tail = render_outgoing_tail(program, *line, live, base);
    if (!tail) return util::fail(tail.error());
    prepared->tail = std::move(*tail);
  }
  if (via) {
    // As the game thread would have rendered it once the song came in; a phrase that fails is left out.
    DocumentBank bank(program);
    auto phrase = render::render_layer(one_motif_layer(via->motif, via->sound, 0.0f),
                                       prepared->setup.tempo.curve(), bank, base);
    if (phrase) prepared->transition = std::move(*phrase);
  }
  return prepared;
}

util::Result<RenderedLayers, PlayerError> render_song_layers(
    const track::SongProgram& program, std::string_view name, const Params& live, bool honour_mute_solo,
    const std::optional<std::filesystem::path>& base) {
  auto prepared = prepare_song(program, name, 0.0f, std::nullopt, live, honour_mute_solo, base);
  if (!prepared) return util::fail(prepared.error());
  return RenderedLayers{std::move((*prepared)->buffers),
                        static_cast<double>((*prepared)->setup.end_frame) / kSampleRate};
}

std::unique_ptr<BuiltSong> build_song(PreparedSong& prepared, const track::SongProgram& program,
                                      float master_volume, const Params& live) {
  const SongSetup& s = prepared.setup;
  auto built = std::make_unique<BuiltSong>();
  AdoptedSong& a = built->adopted;
  built->name = s.name;
  a.tempo = s.tempo;
  a.tempo_param = s.song->tempo_param;
  a.skip = s.skip;
  a.plan = s.plan;
  built->jump_ats = s.song->jump_ats.size();
  const track::Tempo curve = s.tempo.curve();

  std::vector<mixer::MixerLayer> layers;
  std::vector<float> volumes;
  for (std::size_t i = 0; i < s.layers.size(); ++i) {
    const track::Layer& layer = *s.layers[i];
    a.bindings.push_back(layer.volume_binding);
    std::optional<LayerBuffer>& buffer = prepared.buffers[i];
    if (!buffer || buffer->empty()) {
      a.layer_map.push_back(std::nullopt);
      continue;
    }
    a.layer_map.push_back(layers.size());
    volumes.push_back(starting_volume(layer, live, s.song));
    a.buffer_bytes += buffer->capacity() * sizeof(float);
    layers.emplace_back(std::move(*buffer), layer.loop.has_value(),
                        frames_at(curve, std::max(layer.loop_skip, 0.0f)), s.start_frame);
  }
  if (const track::SubtitleTrack* track = program.resolve_subtitles(s.name)) a.subtitles = track->subtitles;

  a.shared = mixer::SharedMix::make(volumes, master_volume);
  std::optional<mixer::SongLoop> loop;
  std::optional<std::uint64_t> follower_switch;
  if (auto skip = song_loop_skip(s)) {
    loop = mixer::SongLoop{frames_at(curve, *skip), s.end_frame};
  } else {
    follower_switch = s.end_frame;
    a.switch_frame = s.end_frame;
    built->end_time = layers.empty() ? 0.0 : static_cast<double>(s.end_frame) / kSampleRate;
    a.shared->set_expects_follower(true);
  }
  std::uint64_t hold_frames = 0;
  if (follower_switch) {
    // One bar before the end, at the tempo the song ends in.
    const double end_beat = curve.beat_at(static_cast<double>(s.end_frame) / kSampleRate);
    const std::uint64_t bar_start = frames_at(curve, std::max(end_beat - s.tempo.beats_per_bar, 0.0));
    hold_frames = s.end_frame - std::min(bar_start, s.end_frame);
  }
  auto [stinger_tx, stinger_rx] = system::channel<mixer::PendingStinger>();
  auto [follower_tx, follower_rx] = system::channel<std::unique_ptr<mixer::MasterMix>>();
  a.stingers = std::move(stinger_tx);
  a.followers = std::move(follower_tx);
  built->mixer =
      std::make_unique<mixer::MasterMix>(std::move(layers), a.shared, s.start_frame, loop, follower_switch,
                                         std::move(stinger_rx), std::move(follower_rx), hold_frames);
  for (std::vector<float>* over : {&prepared.tail, &prepared.transition})
    if (!over->empty()) built->mixer->carry_tail(std::make_unique<std::vector<float>>(std::move(*over)));
  return built;
}

}  // namespace music::player
