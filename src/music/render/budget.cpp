// The render cost of a layer, estimated by walking its instances without placing a note, and the song
// budgets checked against the sum.
#include "music/render/budget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <variant>
#include <vector>

#include "music/render/flatten.h"
#include "music/render/render.h"
#include "music/render/samples.h"
#include "music/render/sounds.h"
#include "music/render/sung_phrase.h"
#include "music/synth/dc_blocker.h"
#include "music/track/limits.h"
#include "util/sample_rate.h"

namespace music::render {
namespace {

constexpr double kRate = util::kSampleRate;
constexpr double kMaxFrames = static_cast<double>(track::kMaxSongFrames);

// Stage weights, measured against one oscillator of a synthesized voice (one stage-frame). A singer
// runs a glottal source, three formant filters, a nasal filter and noise; a reverb runs eight combs and
// four all-passes per channel; a resampled sample interpolates and reads its envelope.
constexpr double kSingerStages = 96.0;
constexpr double kReverbStages = 24.0;
constexpr double kEffectStages = 4.0;
constexpr double kSampleStages = 2.0;
// Building one curve point (copied per repeat, turned into a frequency) against one stage-frame.
constexpr double kPointStages = 8.0;
// A singer reads its pitch and volume curves by a linear search once every 16 frames.
constexpr double kSungControlFrames = 16.0;

// `x` within [lo, hi], and lo for NaN: a value that is not a number must not make a sum one.
double bounded(double x, double lo, double hi) {
  // std::clamp would hand a NaN straight through, since both of its comparisons are false.
  // Infinities need no case of their own: they clamp to an end. `lo` must not exceed `hi`.
  return std::isnan(x) ? lo : std::clamp(x, lo, hi);
}

// The sound a placed note plays: the bank's, else a default instrument.
struct NoteSound {
  // `sound` points into the bank, while `fallback` is owned here, so what get() returns lives only
  // as long as this object stays where it is.
  const track::Sound* sound = nullptr;
  std::optional<track::Sound> fallback;
  const track::Sound* get() const { return sound ? sound : fallback ? &*fallback : nullptr; }
};

// The running totals of one layer's walk, shared by all its nested instances. It is an aggregate
// filled by position in estimate_layer_cost, so a field added or moved here must be added or moved
// there too.
struct Walk {
  const track::Tempo& tempo;
  const SoundBank& bank;
  const std::optional<std::filesystem::path>& base;
  std::optional<double> loop_frames;
  // The names of the sub-tracks being expanded now, outermost first, for the depth limit and for
  // finding cycles. They are views into the document's instances.
  std::vector<std::string_view> stack;
  std::size_t notes = 0;
  std::size_t instances = 0;
  bool stopped = false;  // flattening would fail here: the render reports it
  // The furthest frame a counted note reaches: a maximum, since notes that overlap share one
  // buffer.
  double end_frames = 0.0;
  double note_bytes = 0.0;
  double work = 0.0;
  // Keyed by path so that a file used by many notes is opened once and its frames enter the bytes
  // once.
  std::map<std::string, double, std::less<>> sample_frames;  // path → frames at 44,100 Hz
  // A maximum too: the bytes count a single resampled buffer, the longest, however many sampled
  // notes there are.
  double largest_resample = 0.0;
  std::map<std::string, NoteSound, std::less<>> sounds;
};

// Looks each name up once per walk. A name that neither the bank nor the default instruments know
// is remembered as well, and gives null each time. The pointer stays valid while the walk lasts,
// because map nodes do not move.
const track::Sound* sound_of(Walk& w, std::string_view name) {
  auto it = w.sounds.find(name);
  if (it == w.sounds.end()) {
    NoteSound s;
    s.sound = w.bank.sound(name);
    if (!s.sound) s.fallback = default_instrument(name);
    it = w.sounds.emplace(std::string(name), std::move(s)).first;
  }
  // Taken from the stored entry and not from `s`: a fallback's address is only final once it sits
  // in the map.
  return it->second.get();
}

// A file whose header cannot be read is remembered as 0 frames, so it is not opened again for the
// next note.
double header_frames(Walk& w, const std::string& path) {
  auto it = w.sample_frames.find(path);
  if (it == w.sample_frames.end())
    it = w.sample_frames.emplace(path, sample_file_frames(path).value_or(0.0)).first;
  return it->second;
}

// One placed note: `start` and `duration` in beats after overrides, `pitch` after transposition,
// `curve_points` the points of its curves before repetition.
void count_note(Walk& w, const track::Note& note, std::string_view sound_name, double start, double duration,
                double pitch, double curve_points) {
  // Added before the returns below: a note with an unknown sound, or one past the loop's end,
  // still takes its bytes as a placed note.
  w.note_bytes += static_cast<double>(sizeof(PlacedNote) + note.segments.size() * sizeof(track::NoteSegment) +
                                      note.volume_curve.size() * sizeof(track::WavePoint) +
                                      note.arpeggio.offsets.size() * sizeof(float) + sound_name.size() +
                                      (note.text ? note.text->size() : 0));
  const track::Sound* sound = sound_of(w, sound_name);
  if (!sound) return;  // an unknown sound fails the render
  const double start_s = w.tempo.seconds_at(static_cast<float>(start));
  const double end_s = w.tempo.seconds_at(static_cast<float>(start + duration));
  if (!std::isfinite(start_s) || !std::isfinite(end_s)) return;  // refused when rendered
  const double from_s = bounded(start_s, 0.0, track::kMaxSongSeconds);
  // With `from_s` as the lower end, a note that ends before it starts has length 0, never a
  // negative one that would lower the sums.
  const double to_s = bounded(end_s, from_s, track::kMaxSongSeconds);
  const double start_frame = from_s * kRate;
  if (w.loop_frames && start_frame >= *w.loop_frames) return;  // not heard
  const double release = bounded(sound->envelope.release.time, 0.0, track::kMaxSongSeconds);
  // A note from 1.0 s to 1.5 s with a release of 0.25 s sounds for 0.75 s, which is 33,075 frames
  // at 44,100 Hz.
  const double frames = (to_s - from_s + release) * kRate;
  const double points = curve_points * std::max<double>(note.repeat, 1.0);

  // A sung sound is counted as singers alone: the return below passes over any sample zones and
  // harmonics it has.
  if (is_sung(sound)) {
    const double singers = std::max<double>(sound->voice->ensemble, 1.0);
    // The curves are built once for the whole ensemble but read by each singer. One singer over
    // 16,000 frames with 10 points costs 1,536,000 + 1,000 * 10 + 80 = 1,546,080.
    w.work +=
        singers * (frames * kSingerStages + frames / kSungControlFrames * points) + points * kPointStages;
    w.end_frames = std::max(w.end_frames, start_frame + frames);
    return;
  }
  // There is no return at the end of this branch: a sound with both zones and harmonics or noise
  // pays for both.
  if (!sound->sample_zones.empty()) {
    const track::SampleZone& zone = select_zone(sound->sample_zones, static_cast<float>(pitch));
    const double source = header_frames(w, resolve_path(w.base, zone.path).string());
    // Twelve semitones up double the speed, so 44,100 source frames play in 22,050. The bounds
    // keep the speed finite and above zero for the division below.
    const double speed = std::exp2(bounded(pitch, -256.0, 256.0) / 12.0);
    // The note's duration plays no part: the sample counts at its full resampled length, and as
    // one frame if its header gave none.
    const double played = bounded(std::floor(source / speed), 1.0, kMaxFrames);
    w.largest_resample = std::max(w.largest_resample, played);
    w.work += played * kSampleStages + points * kPointStages;
    w.end_frames = std::max(w.end_frames, start_frame + played);
  }
  if (!sound->harmonics.empty() || sound->noise != 0.0f) {
    // Two stages are the base of any voice. Three harmonics with noise and a filter make 2 + 3 + 1
    // + 1 = 7 per frame.
    const double stages = 2.0 + static_cast<double>(sound->harmonics.size()) +
                          (sound->noise != 0.0f ? 1.0 : 0.0) + (sound->filter.cutoff > 0.0f ? 1.0 : 0.0) +
                          (sound->distortion > 0.0f ? 1.0 : 0.0) + (sound->vibrato.depth > 0.0f ? 1.0 : 0.0);
    w.work += frames * stages + (points + static_cast<double>(note.arpeggio.offsets.size())) * kPointStages;
    w.end_frames = std::max(w.end_frames, start_frame + frames);
  }
}

// Where a list of notes lands, with the offsets and transpositions of the enclosing instances
// already summed. An empty `sound` leaves each note its own. `trim` and `overrides` concern only
// the notes directly in the list, not those of instances nested below it.
struct Placement {
  double offset = 0.0;
  double transposition = 0.0;
  std::optional<std::string_view> sound;
  std::optional<track::Trim> trim;
  const std::vector<track::NoteOverride>* overrides = nullptr;
};

void count_notes(Walk& w, std::span<const track::Note> notes, const Placement& p) {
  std::size_t from = 0;
  std::size_t to = notes.size();
  if (p.trim) {
    from = std::min<std::size_t>(p.trim->from, notes.size());
    // Clamping the count to what is left avoids running past the end. Of 10 notes, a trim from 8
    // with count 5 gives 8 and 9; one from 12 gives none.
    to = from + std::min<std::size_t>(p.trim->count, notes.size() - from);
  }
  for (std::size_t i = from; i < to && !w.stopped; ++i) {
    const track::Note& note = notes[i];
    double start = note.start, duration = note.duration(), pitch = note.pitch;
    double curve_points = static_cast<double>(note.segments.size() + 1 + note.volume_curve.size());
    bool skip = false;
    if (p.overrides)
      for (const track::NoteOverride& o : *p.overrides) {
        // `index` counts in the untrimmed list, as `i` does. When several overrides name one note,
        // the last start, duration or pitch wins, one skip is enough, and curve points add up.
        if (o.index != i) continue;
        skip = skip || o.skip;
        if (o.start) start = *o.start;
        if (o.duration) duration = *o.duration;
        if (o.pitch) pitch = *o.pitch;
        if (o.pitch_curve) curve_points += static_cast<double>(o.pitch_curve->size());
      }
    if (skip) continue;
    // Counts over the whole walk, nested instances included, but without skipped notes. Exactly
    // the limit is still allowed.
    if (++w.notes > track::kMaxNotesPerLayer) {
      w.stopped = true;
      return;
    }
    count_note(w, note, p.sound ? *p.sound : std::string_view(note.sound), p.offset + start, duration,
               p.transposition + pitch, curve_points);
  }
}

// Counts the layer's own notes, then its motifs, then recurses into its sub-tracks. Once `stopped`
// is set, every level returns without counting more, and the totals so far stand.
void walk_layer(Walk& w, const track::Layer& layer, const Placement& p) {
  count_notes(w, layer.notes, p);
  for (const track::MotifInstance& instance : layer.motif_instances) {
    if (w.stopped || ++w.instances > track::kMaxInstancesPerLayer) {
      w.stopped = true;
      return;
    }
    const track::Motif* motif = w.bank.motif(instance.motif);
    if (!motif) continue;
    // A motif instance names its own sound, so one set by an enclosing sub-track does not reach
    // its notes. Offsets add up: a sub-track at beat 8, a motif at 4 in it and a note at 1.5 give
    // beat 13.5.
    const Placement inner{p.offset + instance.start, p.transposition + instance.transpose,
                          std::string_view(instance.sound), instance.trim, &instance.overrides};
    count_notes(w, motif->notes, inner);
  }
  for (const track::SubtrackInstance& instance : layer.subtrack_instances) {
    if (w.stopped || ++w.instances > track::kMaxInstancesPerLayer ||
        w.stack.size() >= track::kMaxSubtrackDepth ||
        std::find(w.stack.begin(), w.stack.end(), instance.layer) != w.stack.end()) {
      w.stopped = true;
      return;
    }
    const track::Layer* sub = w.bank.layer(instance.layer);
    if (!sub) continue;
    // The enclosing sound is passed down unless this instance sets its own.
    Placement inner{p.offset + instance.start, p.transposition + instance.transpose, p.sound, instance.trim,
                    &instance.overrides};
    if (instance.sound) inner.sound = *instance.sound;
    w.stack.push_back(instance.layer);
    walk_layer(w, *sub, inner);
    // Popped so that the same layer may be placed again beside this one: only a layer inside
    // itself is a cycle.
    w.stack.pop_back();
  }
}

// "1.5 GiB", "890 MiB".
std::string bytes_text(double bytes) {
  char text[32];
  if (bytes >= 1024.0 * 1024.0 * 1024.0)
    std::snprintf(text, sizeof text, "%.3g GiB", bytes / (1024.0 * 1024.0 * 1024.0));
  else
    std::snprintf(text, sizeof text, "%.3g MiB", bytes / (1024.0 * 1024.0));
  return text;
}

std::string work_text(double work) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", work);
  return text;
}

}  // namespace

RenderCost estimate_layer_cost(const track::Layer& layer, const track::Tempo& tempo, const SoundBank& bank,
                               const std::optional<std::filesystem::path>& base, const Params& params) {
  Walk w{tempo, bank, base, {}, {}, 0, 0, false, 0.0, 0.0, 0.0, {}, 0.0, {}};
  if (layer.loop) w.loop_frames = static_cast<double>(song_end_frame(tempo, *layer.loop));
  walk_layer(w, layer, Placement{});

  // A loop sounds to its end even when its notes stop earlier, and notes may ring past it, so the
  // later of the two counts. The cap comes before the tails are added.
  double frames = std::min(std::max(w.end_frames, w.loop_frames.value_or(0.0)), kMaxFrames);
  double effect_work = 0.0;
  // If the effects cannot be resolved, the layer is counted without their tails and work.
  if (auto effects = apply_layer_effects(layer.effects, bank, tempo)) {
    frames += static_cast<double>(effects_tail_frames(*effects, util::kSampleRate, params));
    for (const track::Effect& effect : *effects)
      effect_work += std::holds_alternative<track::Reverb>(effect) ? kReverbStages : kEffectStages;
  }
  frames += static_cast<double>(synth::kDcBlockerTailFrames);

  RenderCost cost;
  double samples = 0.0;
  for (const auto& [path, source] : w.sample_frames) samples += source;
  // The buffer is stereo floats, 8 bytes a frame: a minute at 44,100 Hz takes 21,168,000 bytes.
  // Samples count one float a frame.
  cost.bytes = frames * 2.0 * sizeof(float) + w.note_bytes + (samples + w.largest_resample) * sizeof(float);
  // Effects run over the whole buffer, tails included: with one reverb, 1,000 frames add 1,000 *
  // (24 + 2) = 26,000.
  cost.work = w.work + frames * (effect_work + 2.0);  // + the DC blocker, both channels
  return cost;
}

util::Result<void, PlayerError> check_song_budget(std::span<const track::Layer* const> layers,
                                                  const track::Tempo& tempo, const SoundBank& bank,
                                                  const std::optional<std::filesystem::path>& base,
                                                  const Params& params) {
  RenderCost total;
  const track::Layer* largest = nullptr;
  const track::Layer* costliest = nullptr;
  RenderCost largest_cost, costliest_cost;
  for (const track::Layer* layer : layers) {
    if (!layer) continue;
    // Each layer is estimated on its own, so a sample file used by two layers counts in both.
    const RenderCost cost = estimate_layer_cost(*layer, tempo, bank, base, params);
    total.bytes += cost.bytes;
    total.work += cost.work;
    if (!largest || cost.bytes > largest_cost.bytes) {
      largest = layer;
      largest_cost = cost;
    }
    if (!costliest || cost.work > costliest_cost.work) {
      costliest = layer;
      costliest_cost = cost;
    }
  }
  // Written as a negated <= so that a NaN total is refused, not let through. `largest` is set
  // here: with no layer counted the total is 0 and passes.
  if (!(total.bytes <= static_cast<double>(track::kMaxSongBytes)))
    return util::fail(PlayerError::too_long(
        "its layers would hold " + bytes_text(total.bytes) + ", past the " +
        bytes_text(static_cast<double>(track::kMaxSongBytes)) + " a song may hold; the largest is layer '" +
        largest->name + "' with " + bytes_text(largest_cost.bytes)));
  // Reached only when the bytes fit, so a song past both budgets is reported as too long.
  if (!(total.work <= track::kMaxSongWork))
    return util::fail(PlayerError::too_costly(
        "rendering would take " + work_text(total.work) + " stage-frames of synthesis, past the " +
        work_text(track::kMaxSongWork) + " a song may take; the costliest is layer '" + costliest->name +
        "' with " + work_text(costliest_cost.work)));
  return {};
}

}  // namespace music::render
