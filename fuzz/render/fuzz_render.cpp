// libFuzzer target over track documents from text to audio: a document is parsed as the game parses it,
// and every layer of every short song is rendered with its effects (sung text, tunings, motifs,
// sub-tracks and reverbs included). Songs longer than a few seconds are skipped so that each input stays
// quick; the limits themselves are covered by the tests. Every rendered buffer must be finite, and
// never longer than the longest a layer may be.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "music/render/bank.h"
#include "music/render/render.h"
#include "music/track/limits.h"
#include "music/track/program.h"

namespace {

namespace render = music::render;
namespace mtrack = music::track;

// Seconds of song rendered per input at most; a render of this length takes milliseconds.
constexpr double kMaxFuzzSeconds = 4.0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto program = mtrack::SongProgram::from_sources("0.track", {{"0.track", std::string(text)}});
  if (!program) return 0;
  const render::DocumentBank bank(*program);
  const render::Params params;
  // Sample files resolve under a directory that does not exist: the fuzzer must not read the disk.
  const std::optional<std::filesystem::path> base = std::filesystem::path("/nonexistent-lumarel-fuzz");
  for (const auto& song : program->document.sections.songs.items) {
    std::vector<const mtrack::Layer*> layers;
    for (const std::string& name : song.value.layers)
      if (const mtrack::Layer* layer = program->resolve_layer(name)) layers.push_back(layer);
    const float length = std::max(render::song_length(song.value, layers, bank), 1e-3f);
    const mtrack::Tempo tempo{std::max(song.value.tempo.bpm, 1.0f), std::max(song.value.tempo.ratio, 0.001f),
                              length};
    if (!(tempo.seconds_at(length) <= kMaxFuzzSeconds)) continue;
    for (const mtrack::Layer* layer : layers) {
      std::vector<std::string> stack{layer->name};
      if (!(tempo.seconds_at(render::layer_content_end_recursive(bank, *layer, stack)) <= kMaxFuzzSeconds))
        continue;
      if (layer->loop && !(tempo.seconds_at(*layer->loop) <= kMaxFuzzSeconds)) continue;
      auto buffer = render::render_layer_buffer(*layer, tempo, bank, base, params);
      if (!buffer) {
        (void)buffer.error().message();
        continue;
      }
      if (buffer->size() > 2 * mtrack::kMaxSongFrames) {
        std::fprintf(stderr, "layer '%s' rendered %zu samples\n", layer->name.c_str(), buffer->size());
        std::abort();
      }
      for (float x : *buffer) {
        if (!std::isfinite(x)) {
          std::fprintf(stderr, "layer '%s' rendered a sample that is not finite\n", layer->name.c_str());
          std::abort();
        }
      }
    }
  }
  return 0;
}
