// lumarel-track render ENTRY [FILE...] --song NAME [--param NAME=VALUE]... --out OUT.wav
//
// Renders every layer of one song once (all layers in parallel, mute and solo honoured), mixes them the
// way the mixer starts the song (each layer at its binding's value or its volume, master 1, the
// mixer's soft clipper) and writes a 44,100 Hz stereo float WAV. Prints the levels of every layer and
// of the master, and the render's wall time.
#include <sndfile.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <limits>

#include "commands.h"
#include "load_sources.h"
#include "music/mixer/master_mix.h"
#include "music/player/bank.h"
#include "music/player/error.h"
#include "music/player/render.h"
#include "music/track/program.h"

namespace tools::track {
namespace {

namespace player = music::player;
namespace mtrack = music::track;

struct RenderOptions {
  std::string entry;
  std::vector<std::string> files;
  std::string song;
  std::string out;
  player::Params params;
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

// Running peak and sum of squares of an interleaved stereo signal.
struct Level {
  float peak = 0.0f;
  double sum = 0.0;
  void add(float x) {
    peak = std::max(peak, std::fabs(x));
    sum += static_cast<double>(x) * x;
  }
  double rms(std::size_t samples) const {
    return samples ? std::sqrt(sum / static_cast<double>(samples)) : 0.0;
  }
};

int fail(const player::PlayerError& error) {
  std::cerr << "error: " << error.message() << "\n";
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
  if (!program) return fail(player::PlayerError::document(program.error().message()));

  const mtrack::Song* song = program->resolve_song(o.song);
  if (!song) return fail(player::PlayerError::unknown_song(o.song));
  std::vector<const mtrack::Layer*> layers;
  for (const std::string& name : song->layers) {
    const mtrack::Layer* layer = program->resolve_layer(name);
    if (!layer) return fail(player::PlayerError::unknown_layer(name));
    layers.push_back(layer);
  }

  // The song's tempo and length as the song player enters it; the given parameters over its defaults.
  const player::DocumentBank bank(*program);
  const float length =
      std::max(player::song_length(*song, layers, bank), std::numeric_limits<float>::epsilon());
  const mtrack::Tempo tempo{std::max(song->tempo.bpm, 1.0f), std::max(song->tempo.ratio, 0.001f), length};
  player::Params params(song->params.begin(), song->params.end());
  for (const auto& [name, value] : o.params) params[name] = value;
  const auto param = [&](const std::string& name) {
    const auto it = params.find(name);
    return it == params.end() ? 0.0f : it->second;
  };

  // Sample files resolve next to the entry document.
  const std::filesystem::path base = std::filesystem::absolute(o.entry).parent_path();
  const auto started = std::chrono::steady_clock::now();
  auto rendered = player::render_layers_threaded(layers, bank, base, true, tempo, params);
  const double wall_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  if (!rendered) return fail(rendered.error());

  // The mix runs to the song's end frame, or on through the tails of layers that do not loop.
  const std::uint64_t end_frame = player::song_end_frame(tempo, length);
  std::uint64_t frames = end_frame;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if ((*rendered)[i] && !layers[i]->loop)
      frames = std::max<std::uint64_t>(frames, (*rendered)[i]->size() / 2);
  }
  std::vector<float> mix(2 * frames, 0.0f);
  std::vector<Level> layer_levels(layers.size());
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const auto& buffer = (*rendered)[i];
    if (!buffer || buffer->empty()) continue;
    const mtrack::Layer& layer = *layers[i];
    const float volume =
        layer.volume_binding
            ? std::max(param(layer.volume_binding->param) * layer.volume_binding->scale, 0.0f)
            : layer.volume;
    const std::size_t size = buffer->size();
    // A looping layer repeats from its loop start until the song ends, as in the mixer.
    const std::size_t loop_start = std::min(
        size, 2 * static_cast<std::size_t>(player::song_end_frame(tempo, std::max(layer.loop_skip, 0.0f))));
    const bool loops = layer.loop && loop_start + 2 <= size;
    const std::size_t span = loops ? 2 * static_cast<std::size_t>(end_frame) : size;
    std::size_t pos = 0;
    for (std::size_t s = 0; s < span && s < mix.size(); s += 2) {
      if (pos + 2 > size) {
        if (!loops) break;
        pos = loop_start;
      }
      const float l = (*buffer)[pos] * volume, r = (*buffer)[pos + 1] * volume;
      mix[s] += l;
      mix[s + 1] += r;
      layer_levels[i].add(l);
      layer_levels[i].add(r);
      pos += 2;
    }
  }
  Level master;
  for (float& x : mix) {
    x = music::mixer::soft_clip(x);
    master.add(x);
  }

  SF_INFO info{};
  info.samplerate = static_cast<int>(player::kSampleRate);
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
  for (std::size_t i = 0; i < layers.size(); ++i) {
    std::cout << "layer " << layers[i]->name << " peak " << layer_levels[i].peak << " rms "
              << layer_levels[i].rms(mix.size()) << "\n";
  }
  std::cout << "master peak " << master.peak << " rms " << master.rms(mix.size()) << "\n";
  std::cout << std::setprecision(1) << "render " << wall_ms << " ms (" << frames << " frames, "
            << static_cast<double>(frames) / player::kSampleRate * 1000.0 / std::max(wall_ms, 1e-3)
            << "x real time)\n";
  return 0;
}

}  // namespace tools::track
