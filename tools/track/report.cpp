// lumarel-track report ENTRY [FILE...] [--state NAME=VALUE,...]...
//
// A mastering report for composers: renders every song of the graph in each state (by default at its
// parameter defaults, then with every bound parameter at 1; or in the states given) and prints one row
// per song and state: integrated loudness, loudness range, true peak, DC offset, left/right correlation
// and the worst loop seam among its looping layers (the largest step ratio, the deepest level dip and
// the layer of that step). Songs without layers (documents of sounds) are left out. Below each row, one line
// per layer whose volume is bound to a parameter: the layer's own loudness at parameter 1 relative to the
// row's song loudness, and how much the song's loudness rises when that parameter goes from 0 to 1 (the
// state's other values kept). A song whose passes differ gets one row per pass ("pass 2" and on), each
// alternate taken in sequence. Exits 1 naming the song when a song fails to render (the other songs are
// still reported). The whole report is bounded by its own budget of synthesis and measuring work: past
// it, the report stops and exits 1 naming the limit and the song it stopped before.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

#include "commands.h"
#include "load_sources.h"
#include "music/analysis/loudness.h"
#include "music/analysis/signal.h"
#include "music/analysis/song_mix.h"
#include "music/render/bank.h"
#include "music/render/budget.h"
#include "music/render/render.h"
#include "music/track/limits.h"
#include "music/track/program.h"

namespace tools::track {
namespace {

namespace analysis = music::analysis;
namespace render = music::render;

struct State {
  std::string label;
  render::Params values;
  bool all_bound_at_one = false;  // the default second state
};

int usage(const std::string& why) {
  if (!why.empty()) std::cerr << "lumarel-track report: " << why << "\n";
  std::cerr << "usage: lumarel-track report ENTRY [FILE...] [--state NAME=VALUE,...]...\n";
  return 2;
}

bool parse_state(const std::string& text, State& state) {
  state.label = text;
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    const std::size_t eq = item.find('=');
    if (eq == 0 || eq == std::string::npos) return false;
    float value = 0.0f;
    const char* end = item.data() + item.size();
    auto [ptr, ec] = std::from_chars(item.data() + eq + 1, end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return false;
    state.values[item.substr(0, eq)] = value;
  }
  return !state.values.empty();
}

std::string db_text(double value, int width, bool sign = false) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(1) << std::setw(width);
  if (std::isinf(value)) {
    out << (value < 0 ? "-inf" : "inf");
  } else {
    if (sign && value >= 0) {
      out.width(0);
      std::ostringstream signed_text;
      signed_text << std::fixed << std::setprecision(1) << '+' << value;
      out << std::setw(width) << signed_text.str();
    } else {
      out << value;
    }
  }
  return out.str();
}

// Renders songs on demand and remembers the integrated loudness of each mix it measured.
class Reporter {
 public:
  Reporter(const music::track::SongProgram& program, std::filesystem::path base)
      : program_(program), base_(std::move(base)) {}

  // Layers are kept for the rows of one song only: the cache of a whole graph could hold gigabytes.
  void next_song() {
    cache_ = analysis::LayerCache();
    rows_.clear();
  }

  // The text of a row already measured under the same parameters (a song with no bound layer reads the
  // same in its "bound=1" state as at its defaults), or nullptr.
  const std::string* row(const std::string& key) const {
    const auto it = rows_.find(key);
    return it == rows_.end() ? nullptr : &it->second;
  }
  void remember_row(const std::string& key, std::string text) { rows_[key] = std::move(text); }

  util::Result<analysis::RenderedSong, render::PlayerError> render(const std::string& song,
                                                                   const render::Params& params,
                                                                   std::size_t pass = 0) {
    return analysis::render_song(program_, song, params, base_, cache_, pass);
  }

  // Integrated loudness of the song's mix under `params`, or of one layer of it alone (unclipped).
  util::Result<double, std::string> loudness(const std::string& song, const render::Params& params,
                                             std::optional<std::size_t> alone = std::nullopt) {
    std::ostringstream key;
    key << song << '|' << (alone ? static_cast<long>(*alone) : -1L);
    for (const auto& [name, value] : params) key << '|' << name << '=' << std::hexfloat << value;
    if (const auto it = measured_.find(key.str()); it != measured_.end()) return it->second;
    auto rendered = render(song, params);
    if (!rendered) return util::fail(rendered.error().message());
    std::vector<float> volumes = analysis::song_volumes(*rendered, rendered->params);
    if (alone) {
      for (std::size_t i = 0; i < volumes.size(); ++i)
        if (i != *alone) volumes[i] = 0.0f;
    }
    auto measured = analysis::measure_loudness(analysis::mix_song(*rendered, volumes, !alone), false);
    if (!measured) return util::fail(measured.error().message());
    measured_[key.str()] = measured->integrated_lufs;
    return measured->integrated_lufs;
  }

 private:
  const music::track::SongProgram& program_;
  std::filesystem::path base_;
  analysis::LayerCache cache_;
  std::map<std::string, double> measured_;
  std::map<std::string, std::string> rows_;
};

// Stage-frames of measuring one frame of a mix: the full measure (gated loudness, range, 4x oversampled
// true peak) and the integrated loudness alone, against the work unit of the render budget.
constexpr double kFullMeasureStages = 160.0;
constexpr double kQuickMeasureStages = 40.0;

// What one row of `song` in `state` would take to render and measure, estimated before rendering it.
// A later pass (`pass` above 0) renders again only the layers whose passes differ (the others come from the
// cache of the song's rows) and has no bound-layer lines.
double row_cost(const music::track::SongProgram& program, const music::track::Song& song, const State& state,
                const std::filesystem::path& base, std::size_t pass = 0) {
  std::vector<const music::track::Layer*> layers;
  std::vector<bool> differs;
  std::size_t bound = 0;
  for (std::size_t i = 0; i < song.layers.size(); ++i)
    if (const music::track::Layer* layer = program.resolve_layer(song.layers[i])) {
      layers.push_back(layer);
      differs.push_back(!layer->alternates.empty() || song.layer_alternates.contains(i));
      if (layer->volume_binding) ++bound;
    }
  const render::DocumentBank bank(program);
  const float length = std::max(render::song_length(song, layers, bank), 1e-6f);
  const music::track::Tempo tempo{std::max(song.tempo.bpm, 1.0f), std::max(song.tempo.ratio, 0.001f), length};
  // A song past its own budget fails at once when rendered, naming its limit: it costs the report nothing.
  if (!render::check_song_budget(layers, tempo, bank, base, state.values)) return 0.0;
  double work = 0.0;
  for (std::size_t i = 0; i < layers.size(); ++i)
    if (pass == 0 || differs[i])
      work += render::estimate_layer_cost(*layers[i], tempo, bank, base, state.values).work;
  // A song with no bound layer reads the same in the "bound=1" state as at its defaults: that row is a copy.
  if (state.all_bound_at_one && bound == 0 && state.values.empty()) return 0.0;
  const double renders = state.all_bound_at_one ? 2.0 : 1.0;
  const auto frames = static_cast<double>(render::song_end_frame(tempo, length));
  if (pass > 0) return work * renders + frames * kFullMeasureStages;
  return work * renders +
         frames * (kFullMeasureStages + static_cast<double>(3 * bound) * kQuickMeasureStages);
}

// One row and its bound-layer lines (those under the first pass only); an error message names what failed.
util::Result<void, std::string> report_song(Reporter& reporter, const std::string& song_name,
                                            const State& state, std::size_t pass) {
  // The state's values; the default second state sets every parameter a layer is bound to to 1.
  render::Params params = state.values;
  auto first = reporter.render(song_name, params, pass);
  if (!first) return util::fail(first.error().message());
  std::vector<std::size_t> bound;
  for (std::size_t i = 0; i < first->layers.size(); ++i) {
    if (first->layers[i]->volume_binding && first->buffers[i]) bound.push_back(i);
  }
  if (state.all_bound_at_one) {
    for (std::size_t i : bound) params[first->layers[i]->volume_binding->param] = 1.0f;
  }
  std::ostringstream row_key;
  row_key << song_name << '#' << pass;
  for (const auto& [name, value] : params) row_key << '|' << name << '=' << std::hexfloat << value;
  const std::string label = pass == 0 ? state.label : state.label + " pass " + std::to_string(pass + 1);
  std::ostringstream head;
  head << std::left << std::setw(14) << song_name << std::setw(16) << label;
  if (const std::string* same = reporter.row(row_key.str())) {
    std::cout << head.str() << *same;
    return {};
  }
  auto rendered = state.all_bound_at_one ? reporter.render(song_name, params, pass) : std::move(first);
  if (!rendered) return util::fail(rendered.error().message());
  std::ostringstream out;

  const std::vector<float> mix =
      analysis::mix_song(*rendered, analysis::song_volumes(*rendered, rendered->params));
  auto loudness = analysis::measure_loudness(mix);
  if (!loudness) return util::fail(loudness.error().message());
  const analysis::SignalStats stats = analysis::measure_signal(mix);

  // The worst seam among the looping layers: the largest step ratio and the deepest level dip.
  double worst_ratio = 0.0, worst_change = 0.0;
  std::string worst_layer = "-";
  for (std::size_t i = 0; i < rendered->layers.size(); ++i) {
    const auto loop_start = rendered->loop_start(i);
    if (!loop_start) continue;
    const analysis::Seam seam = analysis::measure_loop_seam(*rendered->buffers[i], *loop_start);
    if (seam.step_ratio > worst_ratio) {
      worst_ratio = seam.step_ratio;
      worst_layer = rendered->layers[i]->name;
    }
    worst_change = std::min(worst_change, seam.level_change_db);
  }

  out << db_text(loudness->integrated_lufs, 7) << db_text(loudness->range_lu, 6)
      << db_text(loudness->true_peak_dbtp, 7) << std::fixed << std::setprecision(5) << std::setw(10)
      << stats.dc << std::setprecision(2) << std::setw(7) << stats.correlation;
  if (worst_layer == "-") {
    out << "     -      -\n";
  } else {
    out << std::setw(7) << worst_ratio << db_text(worst_change, 7, true) << " " << worst_layer << "\n";
  }

  for (std::size_t i : bound) {
    if (pass > 0) break;  // the bound-layer lines under the first pass only
    const auto& binding = *rendered->layers[i]->volume_binding;
    render::Params at_one = params, at_zero = params;
    at_one[binding.param] = 1.0f;
    at_zero[binding.param] = 0.0f;
    auto layer_at_one = reporter.loudness(song_name, at_one, i);
    if (!layer_at_one) return util::fail(layer_at_one.error());
    auto song_at_one = reporter.loudness(song_name, at_one);
    if (!song_at_one) return util::fail(song_at_one.error());
    auto song_at_zero = reporter.loudness(song_name, at_zero);
    if (!song_at_zero) return util::fail(song_at_zero.error());
    out << "    " << std::left << std::setw(20) << rendered->layers[i]->name << std::setw(10) << binding.param
        << std::right << " alone at 1" << db_text(*layer_at_one - loudness->integrated_lufs, 7, true)
        << " LU   song rise 0->1" << db_text(*song_at_one - *song_at_zero, 7, true) << " LU\n";
  }
  std::cout << head.str() << out.str();
  reporter.remember_row(row_key.str(), out.str());
  return {};
}

}  // namespace

int run_report(const Args& args) {
  std::string entry;
  std::vector<std::string> files;
  std::vector<State> states;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--state") {
      State state;
      if (i + 1 >= args.size() || !parse_state(args[++i], state))
        return usage("--state needs NAME=VALUE,...");
      states.push_back(std::move(state));
    } else if (a.starts_with("--")) {
      return usage("unknown option '" + a + "'");
    } else if (entry.empty()) {
      entry = a;
    } else {
      files.push_back(a);
    }
  }
  if (entry.empty()) return usage("");
  if (states.empty()) {
    states.push_back(State{"defaults", {}, false});
    states.push_back(State{"bound=1", {}, true});
  }

  auto loaded = load_sources(entry, files);
  if (!loaded) {
    std::cerr << "lumarel-track: " << loaded.error() << "\n";
    return 2;
  }
  auto program = music::track::SongProgram::from_sources(loaded->entry, loaded->sources);
  if (!program) {
    std::cerr << "error: " << load_error_text(*loaded, program.error()) << "\n";
    return 1;
  }

  // Sample files resolve next to the entry document.
  Reporter reporter(*program, std::filesystem::absolute(entry).parent_path());

  std::cout << std::left << std::setw(14) << "song" << std::setw(16) << "state" << std::right << std::setw(7)
            << "LUFS" << std::setw(6) << "LRA" << std::setw(7) << "dBTP" << std::setw(10) << "DC"
            << std::setw(7) << "corr" << std::setw(7) << "seam" << std::setw(7) << "dip"
            << " layer\n";
  // The report as a whole is bounded like one song: a graph of hundreds of songs would otherwise run on
  // for minutes. Each row's cost is estimated before it is rendered, and the report stops at the first
  // row that would take it past its budget.
  const std::filesystem::path base = std::filesystem::absolute(entry).parent_path();
  std::size_t songs = 0, reported = 0;
  for (const auto& song : program->document.sections.songs.items) songs += song.value.layers.empty() ? 0 : 1;
  double spent = 0.0;
  int code = 0;
  for (const auto& song : program->document.sections.songs.items) {
    if (song.value.layers.empty()) continue;  // a document of sounds only: nothing to master
    // A song whose passes differ gets a row for each pass before they repeat.
    const std::size_t passes = music::analysis::distinct_passes(*program, song.value);
    bool failed = false;
    double cost = 0.0;
    for (const State& state : states)
      for (std::size_t pass = 0; pass < passes; ++pass)
        cost += row_cost(*program, song.value, state, base, pass);
    if (spent + cost > music::track::kMaxReportWork) {
      std::cerr << "error: report stopped before song '" << song.name
                << "': the report would take more than the " << std::setprecision(3)
                << music::track::kMaxReportWork << " stage-frames a report may take (" << reported << " of "
                << songs << " songs reported)\n";
      return 1;
    }
    spent += cost;
    ++reported;
    reporter.next_song();
    for (const State& state : states) {
      for (std::size_t pass = 0; pass < passes && !failed; ++pass) {
        if (auto r = report_song(reporter, song.name, state, pass); !r) {
          std::cerr << "error: song '" << song.name << "': " << r.error() << "\n";
          code = 1;
          failed = true;
        }
      }
      if (failed) break;
    }
  }
  return code;
}

}  // namespace tools::track
