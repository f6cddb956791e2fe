// The game's own songs, rendered and measured as a listener hears them: every song of the main graph (and
// the pause and menu loops) is rendered once from the embedded documents, the way the game loads them, and
// checked against the mastering targets of the soundtrack: loudness window, true peak, a level flow between
// songs that follow each other, every bound layer heard, no silent hole and seamless loops; and against
// what a listener hears besides: a spectrum that falls without a cliff, no jump in momentary level where
// one song hands over to the next, and bars that do not all sound alike.
//
// Each test prints its figures as a table, so a failing row names the song, the layer and the number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../support/signal_analysis.h"
#include "audio/audio.h"
#include "audio/main_graph.h"
#include "music/analysis/loudness.h"
#include "music/analysis/signal.h"
#include "music/analysis/song_mix.h"
#include "music/track/track.h"
#include "song_measures.h"

namespace {

namespace analysis = music::analysis;
namespace render = music::render;
using music::track::SongProgram;

// The documents of the main graph in the order the game merges them; the entry is intro.track.
const std::vector<std::string> kMainGraph(std::begin(audio::kMainGraphDocuments),
                                          std::end(audio::kMainGraphDocuments));

// The songs of the main graph, and which act's verse each one is measured against.
struct SongRow {
  const char* song;
  const char* verse;  // the verse of its act; empty for songs outside an act
};
const SongRow kSongs[] = {
    {"intro", ""},       {"verse", "verse"},   {"rush", "verse"},    {"wire", "verse"},   {"bridge", ""},
    {"boss", "verse"},   {"victory", ""},      {"verse2", "verse2"}, {"rush2", "verse2"}, {"wire2", "verse2"},
    {"boss2", "verse2"}, {"verse3", "verse3"}, {"rush3", "verse3"},  {"wire3", "verse3"}, {"boss3", "verse3"},
};

// The loops played on their own documents.
const char* const kLoops[] = {"pause.track", "menu.track"};

constexpr double kLoudest = -14.0;  // LUFS, integrated at parameter defaults
constexpr double kQuietest = -18.0;
constexpr double kPeakAtDefaults = -1.0;   // dBTP
constexpr double kPeakAllBoundUp = -0.5;   // dBTP, every bound parameter at 1
constexpr double kWidest = 0.9;            // left/right correlation at defaults: a song in stereo
constexpr double kFlowStep = 2.0;          // LU between a song and the one that follows it
constexpr double kLayerFloor = -10.0;      // LU: a bound layer alone at 1 against its song
constexpr double kLayerRise = 0.5;         // LU: the song's rise when the layer's parameter goes 0 -> 1
constexpr double kHoleDbfs = -50.0;        // no 50 ms window below this
constexpr std::size_t kHoleWindow = 2205;  // 50 ms at 44,100 Hz
constexpr double kSeamStepRatio = 1.0;     // seam step no larger than the steps around it
constexpr double kSeamDip = -3.0;          // dB across the seam

const std::string* find_text(const std::string& name) {
  for (const audio::TrackSource& source : audio::embedded_tracks())
    if (source.name == name) return &source.text;
  return nullptr;
}

std::unique_ptr<SongProgram> load(const std::string& entry, const std::vector<std::string>& names) {
  std::vector<music::track::Source> sources;
  for (const std::string& name : names) {
    const std::string* text = find_text(name);
    if (!text) {
      ADD_FAILURE() << "not embedded: " << name;
      continue;
    }
    sources.emplace_back(name, *text);
  }
  auto program = SongProgram::from_sources(entry, sources);
  if (!program) {
    ADD_FAILURE() << entry << ": " << program.error().message();
    return nullptr;
  }
  return std::make_unique<SongProgram>(std::move(program).value());
}

double lufs_of(const std::vector<float>& mix) {
  auto measured = analysis::measure_loudness(mix, false);
  EXPECT_TRUE(measured) << (measured ? "" : measured.error().message());
  return measured ? measured->integrated_lufs : -INFINITY;
}

double peak_of(const std::vector<float>& mix) {
  auto measured = analysis::measure_loudness(mix, true);
  EXPECT_TRUE(measured) << (measured ? "" : measured.error().message());
  return measured ? measured->true_peak_dbtp : INFINITY;
}

// Loudness of a short loop: measured over two passes, since the gate needs whole 400 ms blocks and a
// looping song is heard repeated.
double loop_lufs(const std::vector<float>& mix) {
  std::vector<float> twice(mix);
  twice.insert(twice.end(), mix.begin(), mix.end());
  return lufs_of(twice);
}

// One bound layer of a song, measured.
struct BoundLayer {
  std::string layer;
  std::string param;
  double alone_lu = 0;  // alone at parameter 1, relative to the song at its defaults
  double rise_lu = 0;   // the song's rise when this parameter goes from 0 to 1
};

// One looping layer's seam.
struct LayerSeam {
  std::string layer;
  analysis::Seam seam;
};

struct Measured {
  double lufs = 0;             // at defaults
  double peak = 0;             // dBTP at defaults
  double peak_all_up = 0;      // dBTP with every bound parameter at 1
  double correlation = 1;      // at defaults
  double quietest_window = 0;  // dBFS, the quietest 50 ms window inside the song at defaults
  std::vector<BoundLayer> bound;
  std::vector<LayerSeam> seams;
  std::vector<std::pair<std::string, float>> jumps;  // target and skip, in order
  std::vector<float> mix;                            // at defaults, as heard
  std::uint64_t end_frame = 0;
  analysis::RenderedSong rendered;
};

double power_db_ratio(double a, double b) {
  return a > 0 && b > 0 ? 10.0 * std::log10(a / b) : 0.0;
}

double rms_dbfs(std::span<const float> stereo) {
  return stereo.empty() ? -INFINITY : analysis::to_db(lumarel::testing::rms(stereo));
}

// The quietest 50 ms window of frames [from, to) of an interleaved stereo signal, in 10 ms steps.
double quietest_window(std::span<const float> stereo, std::size_t from, std::size_t to) {
  to = std::min(to, stereo.size() / 2);
  double quietest = INFINITY;
  for (std::size_t at = from; at + kHoleWindow <= to; at += kHoleWindow / 5)
    quietest = std::min(quietest, rms_dbfs(stereo.subspan(2 * at, 2 * kHoleWindow)));
  return quietest;
}

// Renders and measures one song of a program.
Measured measure(const SongProgram& program, const std::string& name) {
  Measured m;
  analysis::LayerCache cache;
  auto rendered = analysis::render_song(program, name, {}, std::nullopt, cache);
  if (!rendered) {
    ADD_FAILURE() << name << ": " << rendered.error().message();
    return m;
  }
  const analysis::RenderedSong& song = *rendered;
  const std::vector<float> defaults = analysis::song_volumes(song, song.params);
  m.mix = analysis::mix_song(song, defaults);
  m.end_frame = song.end_frame;
  const bool loops = std::any_of(song.layers.begin(), song.layers.end(), [](auto* l) { return l->loop; });
  const std::span<const float> heard(m.mix.data(), std::min<std::size_t>(m.mix.size(), 2 * song.end_frame));
  const std::vector<float> song_mix(heard.begin(), heard.end());
  m.lufs = loops ? loop_lufs(song_mix) : lufs_of(m.mix);
  m.peak = peak_of(m.mix);
  m.correlation = analysis::measure_signal(heard).correlation;
  m.quietest_window = quietest_window(m.mix, 0, song.end_frame);

  // Every bound parameter at 1, then each bound layer on its own and its parameter's rise.
  render::Params all_up = song.params;
  for (const auto* layer : song.layers)
    if (layer->volume_binding) all_up[layer->volume_binding->param] = 1.0f;
  m.peak_all_up = peak_of(analysis::mix_song(song, analysis::song_volumes(song, all_up)));
  for (std::size_t i = 0; i < song.layers.size(); ++i) {
    const auto& binding = song.layers[i]->volume_binding;
    if (!binding) continue;
    render::Params up = song.params;
    up[binding->param] = 1.0f;
    const std::vector<float> volumes = analysis::song_volumes(song, up);
    std::vector<float> alone(volumes.size(), 0.0f);
    alone[i] = volumes[i];
    std::vector<float> raised = analysis::mix_song(song, volumes);
    raised.resize(std::min(raised.size(), song_mix.size()));
    std::vector<float> solo = analysis::mix_song(song, alone, false);
    solo.resize(std::min(solo.size(), song_mix.size()));
    const double raised_lufs = loops ? loop_lufs(raised) : lufs_of(raised);
    const double alone_lufs = loops ? loop_lufs(solo) : lufs_of(solo);
    m.bound.push_back({song.layers[i]->name, binding->param, alone_lufs - m.lufs, raised_lufs - m.lufs});
  }
  for (std::size_t i = 0; i < song.layers.size(); ++i) {
    const auto loop_start = song.loop_start(i);
    if (!loop_start) continue;
    m.seams.push_back({song.layers[i]->name, analysis::measure_loop_seam(*song.buffers[i], *loop_start)});
  }
  if (const auto* s = program.resolve_song(name)) {
    for (const auto& jump : s->jumps) m.jumps.emplace_back(jump.target, jump.skip);
    for (const auto& at : s->jump_ats) m.jumps.emplace_back(at.jump.target, at.jump.skip);
  }
  m.rendered = std::move(*rendered);
  return m;
}

// The measured songs, rendered on first use: the main graph's songs, or the loops on their own
// documents. CTest runs every test case in a process of its own, so each case renders only what it reads.
std::map<std::string, Measured>& measured() {
  static std::map<std::string, Measured> songs;
  return songs;
}

// The main graph as the game loads it, loaded on first use.
const SongProgram* main_graph() {
  static std::unique_ptr<SongProgram> program = load("intro.track", kMainGraph);
  return program.get();
}

bool has(const std::string& name) {
  auto& songs = measured();
  if (songs.count(name)) return true;
  for (const char* loop : kLoops) {
    if (name != loop) continue;
    auto program = load(loop, {loop});
    if (program) songs[loop] = measure(*program, program->entry);
    return songs.count(name) > 0;
  }
  if (!songs.count(kSongs[0].song)) {
    const SongProgram* program = main_graph();
    if (!program) return false;
    for (const SongRow& row : kSongs) songs[row.song] = measure(*program, row.song);
  }
  return songs.count(name) > 0;
}

const Measured& song(const std::string& name) {
  return measured().at(name);
}

void check_window_headroom_and_width() {
  std::printf("%-8s %8s %8s %9s %6s %9s\n", "song", "LUFS", "dBTP", "dBTP(up)", "corr", "quietest");
  for (const SongRow& row : kSongs) {
    if (!has(row.song)) {
      ADD_FAILURE() << row.song;
      return;
    }
    const Measured& m = song(row.song);
    std::printf("%-8s %8.2f %8.2f %9.2f %6.2f %9.1f\n", row.song, m.lufs, m.peak, m.peak_all_up,
                m.correlation, m.quietest_window);
    EXPECT_GE(m.lufs, kQuietest) << row.song;
    EXPECT_LE(m.lufs, kLoudest) << row.song;
    EXPECT_LE(m.peak, kPeakAtDefaults) << row.song;
    EXPECT_LE(m.peak_all_up, kPeakAllBoundUp) << row.song << " with every bound parameter at 1";
    EXPECT_LE(m.correlation, kWidest) << row.song << ": left/right correlation";
  }
}

void check_flow() {
  for (const SongRow& row : kSongs) {
    if (!has(row.song)) {
      ADD_FAILURE() << row.song;
      return;
    }
    for (const auto& [target, skip] : song(row.song).jumps) {
      if (target == row.song || !has(target)) continue;
      const double step = song(target).lufs - song(row.song).lufs;
      std::printf("%-8s -> %-8s %+6.2f LU\n", row.song, target.c_str(), step);
      EXPECT_LE(std::fabs(step), kFlowStep) << row.song << " -> " << target;
    }
  }
}

void check_bosses_and_rushes() {
  for (const SongRow& row : kSongs) {
    const std::string name = row.song;
    if (name.rfind("boss", 0) != 0 && name.rfind("rush", 0) != 0) continue;
    if (!has(name) || !has(row.verse)) {
      ADD_FAILURE() << name;
      return;
    }
    std::printf("%-8s %+6.2f LU over %s\n", row.song, song(name).lufs - song(row.verse).lufs, row.verse);
    EXPECT_GE(song(name).lufs, song(row.verse).lufs) << name << " against " << row.verse;
  }
}

void check_bound_layers() {
  for (const SongRow& row : kSongs) {
    if (!has(row.song)) {
      ADD_FAILURE() << row.song;
      return;
    }
    for (const BoundLayer& b : song(row.song).bound) {
      std::printf("%-18s %-8s alone %+6.2f LU  rise %+5.2f LU\n", b.layer.c_str(), b.param.c_str(),
                  b.alone_lu, b.rise_lu);
      EXPECT_GE(b.alone_lu, kLayerFloor) << b.layer << " alone at " << b.param << " 1";
      EXPECT_GE(b.rise_lu, kLayerRise) << b.layer << ": raising " << b.param << " from 0 to 1";
    }
  }
}

void check_holes() {
  for (const SongRow& row : kSongs) {
    if (!has(row.song)) {
      ADD_FAILURE() << row.song;
      return;
    }
    const Measured& from = song(row.song);
    // The entry song starts the game out of silence; its first 100 ms may rise from nothing.
    const std::size_t start = std::string(row.song) == "intro" ? 2 * kHoleWindow : 0;
    EXPECT_GE(quietest_window(from.mix, start, from.end_frame), kHoleDbfs) << row.song;
    for (const auto& [target, skip] : from.jumps) {
      if (!has(target)) continue;
      const Measured& to = song(target);
      // The last 100 ms of the song joined to the first 100 ms of its follower from the skipped beat.
      const std::size_t span = 2 * kHoleWindow;
      const std::size_t entry =
          static_cast<std::size_t>(render::song_end_frame(to.rendered.tempo, std::max(skip, 0.0f)));
      std::vector<float> join;
      const std::size_t end = std::min<std::size_t>(from.end_frame, from.mix.size() / 2);
      join.insert(join.end(), from.mix.begin() + 2 * (end - std::min(end, span)), from.mix.begin() + 2 * end);
      const std::size_t begin = std::min(entry, to.mix.size() / 2);
      join.insert(join.end(), to.mix.begin() + 2 * begin,
                  to.mix.begin() + 2 * std::min(begin + span, to.mix.size() / 2));
      const double quietest = quietest_window(join, 0, join.size() / 2);
      EXPECT_GE(quietest, kHoleDbfs) << row.song << " -> " << target << " (skip " << skip << ")";
    }
  }
}

void check_seams(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (!has(name)) {
      ADD_FAILURE() << name;
      return;
    }
    for (const LayerSeam& s : song(name).seams) {
      const bool clean = s.seam.step_ratio <= kSeamStepRatio && s.seam.level_change_db >= kSeamDip;
      if (!clean)
        std::printf("%-18s seam step ratio %.2f level %+.1f dB\n", s.layer.c_str(), s.seam.step_ratio,
                    s.seam.level_change_db);
      EXPECT_LE(s.seam.step_ratio, kSeamStepRatio) << s.layer;
      EXPECT_GE(s.seam.level_change_db, kSeamDip) << s.layer;
    }
  }
}

// The song at its defaults as heard to its end, without the tails of layers that do not loop.
std::vector<float> heard(const Measured& m) {
  return {m.mix.begin(),
          m.mix.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(m.mix.size(), 2 * m.end_frame))};
}

constexpr double kBandStep = 6.0;       // dB between neighbouring octave bands from 250 Hz to 8 kHz
constexpr double kMomentaryStep = 3.0;  // LU between the last 400 ms of a song and what follows
constexpr double kBarLikeness = 0.8;    // some bar's onsets correlate below this with its neighbour's

void check_spectrum() {
  std::printf("%-8s  %s\n", "song", "octave bands 63 Hz .. 8 kHz (dB) at defaults");
  for (const SongRow& row : kSongs) {
    if (!has(row.song)) {
      ADD_FAILURE() << row.song;
      return;
    }
    const auto bands = lumarel::testing::octave_levels(heard(song(row.song)));
    std::printf("%-8s ", row.song);
    for (double band : bands) std::printf(" %6.1f", band);
    std::printf("\n");
    for (std::size_t b = 2; b + 1 < bands.size(); ++b)
      EXPECT_LE(std::fabs(bands[b + 1] - bands[b]), kBandStep)
          << row.song << ": " << lumarel::testing::kOctaveCentres[b] << " Hz to "
          << lumarel::testing::kOctaveCentres[b + 1] << " Hz";
  }
}

void check_hand_overs() {
  for (const SongRow& row : kSongs) {
    if (!has(row.song)) {
      ADD_FAILURE() << row.song;
      return;
    }
    const Measured& from = song(row.song);
    const std::size_t end = std::min<std::size_t>(from.end_frame, from.mix.size() / 2);
    const double last = lumarel::testing::momentary_lufs(from.mix, end - std::min<std::size_t>(end, 17640));
    for (const auto& [target, skip] : from.jumps) {
      if (!has(target)) continue;
      const Measured& to = song(target);
      const auto entry = render::song_end_frame(to.rendered.tempo, std::max(skip, 0.0f));
      const double first = lumarel::testing::momentary_lufs(to.mix, entry);
      std::printf("%-8s -> %-8s (skip %2.0f) momentary %+5.2f LU\n", row.song, target.c_str(), skip,
                  first - last);
      EXPECT_LE(std::fabs(first - last), kMomentaryStep) << row.song << " -> " << target << " skip " << skip;
    }
  }
}

void check_bars_differ() {
  for (const SongRow& row : kSongs) {
    if (!has(row.song)) {
      ADD_FAILURE() << row.song;
      return;
    }
    const Measured& m = song(row.song);
    const std::vector<double> onsets = lumarel::testing::onset_strength(m.mix);
    // A bar's onset pattern: the onset strength summed over each of its sixteen sixteenth notes.
    const auto pattern = [&](int bar) {
      std::vector<double> slots(16, 0.0);
      for (int slot = 0; slot < 16; ++slot) {
        const double beat = 4.0 * bar + slot / 4.0;
        const std::size_t a = render::song_end_frame(m.rendered.tempo, beat) / 441;
        const std::size_t b = render::song_end_frame(m.rendered.tempo, beat + 0.25) / 441;
        for (std::size_t f = a; f < std::min(b, onsets.size()); ++f) slots[slot] += onsets[f];
      }
      return slots;
    };
    double least = 1.0;
    const int bars = static_cast<int>(m.rendered.length / 4);
    for (int bar = 0; bar + 1 < bars; ++bar)
      least = std::min(least, lumarel::testing::correlation(pattern(bar), pattern(bar + 1)));
    std::printf("%-8s least bar-to-bar onset correlation %.2f\n", row.song, least);
    EXPECT_LT(least, kBarLikeness) << row.song << ": every bar's onsets like its neighbour's";
  }
}

// A bound parameter 0 -> 1 heard as an event: its song rises by kLayerHeardLu, or one octave band by
// kLayerHeardBand.
constexpr double kLayerHeardLu = 1.5;
constexpr double kLayerHeardBand = 6.0;
constexpr double kBalance = 1.5;   // dB between left and right, broadband
constexpr double kCentred = 0.75;  // dB between left and right in the kick's and the bass's octaves

// The song's mix with these parameters over its defaults, as heard to its end.
std::vector<float> heard_with(const Measured& m, const render::Params& changes) {
  render::Params params = m.rendered.params;
  for (const auto& [name, value] : changes) params[name] = value;
  std::vector<float> mix = analysis::mix_song(m.rendered, analysis::song_volumes(m.rendered, params));
  mix.resize(std::min<std::size_t>(mix.size(), 2 * m.end_frame));
  return mix;
}

double looped_lufs(const std::vector<float>& mix) {
  return loop_lufs(mix);
}

// Left over right in dB, broadband.
double balance_db(std::span<const float> stereo) {
  double left = 0, right = 0;
  for (std::size_t i = 0; i + 1 < stereo.size(); i += 2)
    left += stereo[i] * stereo[i], right += stereo[i + 1] * stereo[i + 1];
  return power_db_ratio(left, right);
}

// The parameters the song's layers are bound to, each once, in the order of the layers.
std::vector<std::string> bound_params(const Measured& m) {
  std::vector<std::string> params;
  for (const auto* layer : m.rendered.layers)
    if (layer->volume_binding &&
        std::find(params.begin(), params.end(), layer->volume_binding->param) == params.end())
      params.push_back(layer->volume_binding->param);
  return params;
}

void check_parameters_heard_and_balance() {
  std::printf("%-8s %-8s %8s %9s\n", "song", "param", "rise LU", "band dB");
  for (const SongRow& row : kSongs) {
    if (!has(row.song)) {
      ADD_FAILURE() << row.song;
      return;
    }
    const Measured& m = song(row.song);
    const std::vector<float> base = heard(m);
    const auto base_bands = lumarel::testing::octave_levels(base);
    render::Params all_up;
    for (const std::string& param : bound_params(m)) {
      all_up[param] = 1.0f;
      const std::vector<float> up = heard_with(m, {{param, 1.0f}});
      const double rise = looped_lufs(up) - m.lufs;
      const auto bands = lumarel::testing::octave_levels(up);
      std::size_t band = 0;
      for (std::size_t b = 1; b < bands.size(); ++b)
        if (bands[b] - base_bands[b] > bands[band] - base_bands[band]) band = b;
      const double band_rise = bands[band] - base_bands[band];
      const bool event = rise >= kLayerHeardLu || band_rise >= kLayerHeardBand;
      std::printf("%-8s %-8s %+8.2f %+5.1f@%-4.0f %s\n", row.song, param.c_str(), rise, band_rise,
                  lumarel::testing::kOctaveCentres[band], event ? "heard" : "faint");
      EXPECT_TRUE(event) << row.song << ": raising " << param << " from 0 to 1 lifts it " << rise
                         << " LU and its loudest-rising octave band " << band_rise << " dB";
    }
    const double balance = balance_db(base), balance_up = balance_db(heard_with(m, all_up));
    std::printf("%-8s left over right %+5.2f dB at defaults, %+5.2f dB with every bound parameter at 1\n",
                row.song, balance, balance_up);
    EXPECT_LE(std::fabs(balance), kBalance) << row.song << " at its defaults";
    EXPECT_LE(std::fabs(balance_up), kBalance) << row.song << " with every bound parameter at 1";
    // The kick and the bass sit in the middle: the two lowest octaves balanced on their own, in the songs
    // of the fight (the rushes, wires and bosses); printed for the others.
    const std::string name = row.song;
    const bool fight = name.rfind("rush", 0) == 0 || name.rfind("wire", 0) == 0 || name.rfind("boss", 0) == 0;
    for (const double centre : {63.0, 125.0}) {
      const double low = lumarel::testing::band_balance_db(base, centre);
      std::printf("%-8s left over right %+5.2f dB at %.0f Hz\n", row.song, low, centre);
      if (fight) {
        EXPECT_LE(std::fabs(low), kCentred) << row.song << " at " << centre << " Hz";
      }
    }
  }
}

// A song as heard with these parameters over its defaults, rendered again for them, since a layer's
// effects may follow a parameter too (a filter that opens in a fight): its loudness as heard to its end,
// and its true peak with every bound parameter at 1 on top.
struct Heard {
  double lufs = -INFINITY;
  double peak_all_up = INFINITY;
};

Heard heard_rendered_with(const std::string& name, const render::Params& changes) {
  Heard h;
  const SongProgram* program = main_graph();
  if (!program) return h;
  analysis::LayerCache cache;
  auto rendered = analysis::render_song(*program, name, changes, std::nullopt, cache);
  if (!rendered) {
    ADD_FAILURE() << name << ": " << rendered.error().message();
    return h;
  }
  const analysis::RenderedSong& s = *rendered;
  std::vector<float> mix = analysis::mix_song(s, analysis::song_volumes(s, s.params));
  mix.resize(std::min<std::size_t>(mix.size(), 2 * s.end_frame));
  h.lufs = loop_lufs(mix);
  render::Params all_up = s.params;
  for (const auto* layer : s.layers)
    if (layer->volume_binding) all_up[layer->volume_binding->param] = 1.0f;
  h.peak_all_up = peak_of(analysis::mix_song(s, analysis::song_volumes(s, all_up)));
  return h;
}

// In a fight (combat, swarm and barrage at 1) the boss and the rush at fury 1 are at least as loud as
// their act's verse: the climax and the reward do not drop in level. The boss opens up in a fight, and
// keeps its headroom doing so.
void check_fights() {
  const render::Params fight = {{"combat", 1.0f}, {"swarm", 1.0f}, {"barrage", 1.0f}};
  render::Params rush_fight = fight;
  rush_fight["fury"] = 1.0f;
  for (const SongRow& row : kSongs) {
    const std::string name = row.song;
    const bool boss = name.rfind("boss", 0) == 0, rush = name.rfind("rush", 0) == 0;
    if (!boss && !rush) continue;
    const Heard verse = heard_rendered_with(row.verse, fight);
    const Heard heard = heard_rendered_with(name, rush ? rush_fight : fight);
    std::printf("%-8s %+6.2f LU over %s in a fight, %6.2f dBTP with every bound parameter at 1\n", row.song,
                heard.lufs - verse.lufs, row.verse, heard.peak_all_up);
    EXPECT_GE(heard.lufs, verse.lufs) << name << " against " << row.verse << " in a fight";
    EXPECT_LE(heard.peak_all_up, kPeakAllBoundUp) << name << " in a fight with every bound parameter at 1";
  }
}

// Between fury 0.3 and 0.59 a verse stays a verse but leans toward the rush: some octave band rises by
// kFuryLean or more (its power doubles; a layer that follows fury linearly can lift a band by at most
// 5.9 dB over that range, when it alone fills the band).
constexpr double kFuryLean = 3.0;

void check_fury_lean() {
  for (const char* verse : {"verse", "verse2", "verse3"}) {
    if (!has(verse)) {
      ADD_FAILURE() << verse;
      return;
    }
    const Measured& m = song(verse);
    const std::vector<float> low = heard_with(m, {{"fury", 0.3f}}), high = heard_with(m, {{"fury", 0.59f}});
    const auto low_bands = lumarel::testing::octave_levels(low),
               high_bands = lumarel::testing::octave_levels(high);
    std::size_t band = 0;
    for (std::size_t b = 1; b < low_bands.size(); ++b)
      if (high_bands[b] - low_bands[b] > high_bands[band] - low_bands[band]) band = b;
    std::printf("%-8s fury 0.3 -> 0.59 %+5.2f LU, %+4.1f dB at %.0f Hz\n", verse,
                looped_lufs(high) - looped_lufs(low), high_bands[band] - low_bands[band],
                lumarel::testing::kOctaveCentres[band]);
    EXPECT_GE(high_bands[band] - low_bands[band], kFuryLean) << verse << ": fury 0.3 -> 0.59";
  }
}

TEST(SongLevels, BoundParametersAreHeardTheMixIsBalancedAndFightsRise) {
  {
    SCOPED_TRACE("bound parameters heard, left/right balance");
    check_parameters_heard_and_balance();
  }
  {
    SCOPED_TRACE("bosses and rushes against their verse in a fight");
    check_fights();
  }
  {
    SCOPED_TRACE("fury leaning toward the rush");
    check_fury_lean();
  }
}

// Every pass of a song whose passes differ, not only the first: each keeps the loudness window, the true
// peak at its defaults and with every bound parameter at 1, and the flow from the song's first pass.
TEST(SongLevels, EveryPassKeepsTheWindowAndTheHeadroom) {
  auto program = load("intro.track", kMainGraph);
  if (!program) return;
  std::printf("%-8s %4s %8s %8s %9s\n", "song", "pass", "LUFS", "dBTP", "dBTP(up)");
  for (const SongRow& row : kSongs) {
    const music::track::Song* s = program->resolve_song(row.song);
    if (!s) {
      ADD_FAILURE() << row.song;
      continue;
    }
    analysis::LayerCache cache;
    double first = 0;
    const std::size_t passes = analysis::distinct_passes(*program, *s);
    for (std::size_t pass = 0; pass < passes; ++pass) {
      auto rendered = analysis::render_song(*program, row.song, {}, std::nullopt, cache, pass);
      if (!rendered) {
        ADD_FAILURE() << row.song << " pass " << pass + 1 << ": " << rendered.error().message();
        break;
      }
      const analysis::RenderedSong& song = *rendered;
      std::vector<float> mix = analysis::mix_song(song, analysis::song_volumes(song, song.params));
      const double peak = peak_of(mix);
      const bool loops = std::any_of(song.layers.begin(), song.layers.end(), [](auto* l) { return l->loop; });
      if (loops) mix.resize(std::min<std::size_t>(mix.size(), 2 * song.end_frame));
      const double lufs = loops ? loop_lufs(mix) : lufs_of(mix);
      render::Params all_up = song.params;
      for (const auto* layer : song.layers)
        if (layer->volume_binding) all_up[layer->volume_binding->param] = 1.0f;
      const double peak_up = peak_of(analysis::mix_song(song, analysis::song_volumes(song, all_up)));
      if (pass == 0) first = lufs;
      std::printf("%-8s %4zu %8.2f %8.2f %9.2f\n", row.song, pass + 1, lufs, peak, peak_up);
      EXPECT_GE(lufs, kQuietest) << row.song << " pass " << pass + 1;
      EXPECT_LE(lufs, kLoudest) << row.song << " pass " << pass + 1;
      EXPECT_LE(std::fabs(lufs - first), kFlowStep)
          << row.song << " pass " << pass + 1 << " against its first";
      EXPECT_LE(peak, kPeakAtDefaults) << row.song << " pass " << pass + 1;
      EXPECT_LE(peak_up, kPeakAllBoundUp)
          << row.song << " pass " << pass + 1 << " with every bound parameter at 1";
    }
  }
}

// How the songs are heard beyond their levels: a spectrum without a cliff, hand-overs and loop seams
// without a jump in level, and phrases whose bars differ.
TEST(SongLevels, MainGraphFallsSmoothlyFlowsAndItsBarsDiffer) {
  {
    SCOPED_TRACE("octave spectrum");
    check_spectrum();
  }
  {
    SCOPED_TRACE("momentary level at hand-overs and loop seams");
    check_hand_overs();
  }
  {
    SCOPED_TRACE("bars that differ");
    check_bars_differ();
  }
}

TEST(SongLevels, PauseAndMenuLoopWithHeadroomNoHoleAndNoSeam) {
  for (const char* loop : kLoops) {
    if (!has(loop)) {
      ADD_FAILURE() << loop;
      return;
    }
    const Measured& m = song(loop);
    std::printf("%-12s %8.2f LUFS %8.2f dBTP corr %.2f quietest %.1f dBFS\n", loop, m.lufs, m.peak,
                m.correlation, m.quietest_window);
    EXPECT_LE(m.peak, kPeakAtDefaults) << loop;
    // A loop starts the music out of silence; its first 100 ms may rise from nothing.
    EXPECT_GE(quietest_window(m.mix, 2 * kHoleWindow, m.end_frame), kHoleDbfs) << loop;
  }
  check_seams({kLoops[0], kLoops[1]});
}

// The songs of the main graph against every target, one section of the printed table per target.
TEST(SongLevels, MainGraphMeetsItsMasteringTargets) {
  std::vector<std::string> names;
  for (const SongRow& row : kSongs) names.push_back(row.song);
  {
    SCOPED_TRACE("loudness window, true peak and stereo width");
    check_window_headroom_and_width();
  }
  {
    SCOPED_TRACE("level flow between songs that follow each other");
    check_flow();
  }
  {
    SCOPED_TRACE("bosses and rushes against their verse");
    check_bosses_and_rushes();
  }
  {
    SCOPED_TRACE("bound layers");
    check_bound_layers();
  }
  {
    SCOPED_TRACE("holes inside songs and at hand-overs");
    check_holes();
  }
  {
    SCOPED_TRACE("loop seams");
    check_seams(names);
  }
}

}  // namespace
