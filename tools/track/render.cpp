// lumarel-track render ENTRY [FILE...] --song NAME [--param NAME=VALUE]... --out OUT.wav
//
// Renders every layer of one song once (all layers in parallel, mute and solo honoured), mixes them the
// way the mixer starts the song (each layer at its binding's value or its volume, master 1, the
// mixer's soft clipper) and writes a 44,100 Hz stereo float WAV. Prints the levels of every layer and
// of the master (peak, RMS, integrated loudness, loudness range, true peak), and the render's wall time.
#include <sndfile.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <limits>

#include "commands.h"
#include "load_sources.h"
#include "music/analysis/loudness.h"
#include "music/analysis/signal.h"
#include "music/analysis/song_mix.h"
#include "music/render/error.h"
#include "music/render/render.h"
#include "music/track/limits.h"
#include "music/track/numbers.h"
#include "music/track/program.h"
#include "util/sample_rate.h"

namespace tools::track {
namespace {

namespace render = music::render;
namespace mtrack = music::track;
namespace analysis = music::analysis;

struct RenderOptions {
  std::string entry;
  std::vector<std::string> files;
  std::string song;
  std::string out;
  render::Params params;
};

int usage(const std::string& why) {
  if (!why.empty()) std::cerr << "lumarel-track render: " << why << "\n";
  std::cerr
      << "usage: lumarel-track render ENTRY [FILE...] --song NAME [--param NAME=VALUE]... --out OUT.wav\n";
  return 2;
}

bool parse_float(const std::string& text, float& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

int fail(const render::PlayerError& error) {
  std::cerr << "error: " << printable(error.message()) << "\n";
  return 1;
}

}  // namespace

int run_render(const Args& args) {
  RenderOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (a == "--song") {
      const std::string* v = value();
      if (!v) return usage("--song needs a name");
      o.song = *v;
    } else if (a == "--out") {
      const std::string* v = value();
      if (!v) return usage("--out needs a file name");
      o.out = *v;
    } else if (a == "--param") {
      const std::string* v = value();
      const std::size_t eq = v ? v->find('=') : std::string::npos;
      float number = 0.0f;
      if (!v || eq == 0 || eq == std::string::npos || !parse_float(v->substr(eq + 1), number)) {
        return usage("--param needs NAME=VALUE");
      }
      o.params[v->substr(0, eq)] = number;
    } else if (a.starts_with("--")) {
      return usage("unknown option '" + a + "'");
    } else if (o.entry.empty()) {
      o.entry = a;
    } else {
      o.files.push_back(a);
    }
  }
  if (o.entry.empty() || o.song.empty() || o.out.empty()) return usage("");

  auto loaded = load_sources(o.entry, o.files);
  if (!loaded) {
    std::cerr << "lumarel-track: " << loaded.error() << "\n";
    return 2;
  }
  auto program = mtrack::SongProgram::from_sources(loaded->entry, loaded->sources);
  if (!program) return fail(render::PlayerError::document(load_error_text(*loaded, program.error())));

  // Sample files resolve next to the entry document.
  const std::filesystem::path base = std::filesystem::absolute(o.entry).parent_path();
  analysis::LayerCache cache;
  // The mix is one buffer of the whole song: a song past the longest a layer may play is refused before
  // anything is rendered.
  const std::string where = "song '" + o.song + "'";
  if (const mtrack::Song* song = program->resolve_song(o.song)) {
    const float length = program->song_length(o.song).value_or(0.0f);
    const mtrack::Tempo tempo{std::max(song->tempo.bpm, 1.0f), std::max(song->tempo.ratio, 0.001f), length};
    if (const double seconds = tempo.seconds_at(length); !(seconds <= mtrack::kMaxSongSeconds)) {
      char ends[32];
      std::snprintf(ends, sizeof ends, "%.6g", seconds);
      return fail(
          render::PlayerError::too_long(std::string("it ends at ") + ends + " s, past the " +
                                        mtrack::format_float(static_cast<float>(mtrack::kMaxSongSeconds)) +
                                        " s a song may play")
              .in(where));
    }
  }
  const auto started = std::chrono::steady_clock::now();
  auto rendered = analysis::render_song(*program, o.song, o.params, base, cache);
  const double wall_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  if (!rendered) {
    render::PlayerError error = rendered.error();
    if (error.kind == render::PlayerError::Kind::TooLong ||
        error.kind == render::PlayerError::Kind::TooCostly ||
        error.kind == render::PlayerError::Kind::OutOfMemory)
      error = std::move(error).in(where);
    return fail(error);
  }

  // Each layer at its binding's value or its volume, as the mixer starts the song.
  const std::vector<float> volumes = analysis::song_volumes(*rendered, rendered->params);
  const std::vector<float> mix = analysis::mix_song(*rendered, volumes);
  const std::size_t frames = mix.size() / 2;
  const auto loudness = analysis::measure_loudness(mix);
  if (!loudness) {
    std::cerr << "error: " << loudness.error().message() << "\n";
    return 1;
  }

  SF_INFO info{};
  info.samplerate = static_cast<int>(util::kSampleRate);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(o.out.c_str(), SFM_WRITE, &info);
  if (!file) {
    std::cerr << "error: could not write audio file '" << o.out << "': " << sf_strerror(nullptr) << "\n";
    return 1;
  }
  const sf_count_t written = sf_writef_float(file, mix.data(), static_cast<sf_count_t>(frames));
  sf_close(file);
  if (written != static_cast<sf_count_t>(frames)) {
    std::cerr << "error: could not write audio file '" << o.out << "': short write\n";
    return 1;
  }

  std::cout << std::fixed << std::setprecision(4);
  for (std::size_t i = 0; i < rendered->layers.size(); ++i) {
    std::vector<float> alone(volumes.size(), 0.0f);
    alone[i] = volumes[i];
    const analysis::SignalStats layer = analysis::measure_signal(analysis::mix_song(*rendered, alone, false));
    std::cout << "layer " << rendered->layers[i]->name << " peak " << layer.peak << " rms " << layer.rms
              << "\n";
  }
  const analysis::SignalStats master = analysis::measure_signal(mix);
  std::cout << "master peak " << master.peak << " rms " << master.rms << std::setprecision(1) << " loudness "
            << loudness->integrated_lufs << " LUFS range " << loudness->range_lu << " LU true peak "
            << loudness->true_peak_dbtp << " dBTP\n";
  std::cout << std::setprecision(1) << "render " << wall_ms << " ms (" << frames << " frames, "
            << static_cast<double>(frames) / util::kSampleRate * 1000.0 / std::max(wall_ms, 1e-3)
            << "x real time)\n";
  return 0;
}

}  // namespace tools::track
