// libFuzzer target over graphs of several documents that import each other: the input drives a small
// generator of documents (songs, layers placing layers of other documents, sounds whose names collide,
// and imports written every way a path can be written: plain, through directories, "./", "..", absolute,
// with aliases), which are then loaded twice: from memory as the game loads its documents, and from files
// in a temporary directory (with a directory link back to itself) as a reader of the file system would.
//
// Each load must end (a document reached again under another path is merged once), every query and the
// song budgets must answer, and on disk no document may be read twice. Short songs are rendered.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "music/render/bank.h"
#include "music/render/budget.h"
#include "music/render/render.h"
#include "music/track/limits.h"
#include "music/track/program.h"
#include "music/track/source.h"

namespace {

namespace fs = std::filesystem;
namespace render = music::render;
namespace mtrack = music::track;

constexpr double kMaxFuzzSeconds = 2.0;

std::string doc_name(std::size_t i) {
  return std::string("d").append(std::to_string(i)).append(".track");
}

// The temporary directory of this process: documents at its top, "sub/" beside them, and "x" a link
// to the directory itself, so that x/d0.track, x/x/d0.track, ... all name d0.track.
const fs::path& work_dir() {
  // Removed when the fuzzer exits normally; a crash leaves it for the reproduction.
  struct Dir {
    fs::path path;
    Dir()
        : path(fs::temp_directory_path() /
               std::string("lumarel-fuzz-graph-").append(std::to_string(::getpid()))) {
      fs::remove_all(path);
      fs::create_directories(path / "sub");
      fs::create_directory_symlink(".", path / "x");
    }
    ~Dir() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  };
  static const Dir dir;
  return dir.path;
}

// An import path naming document `target`, written one of several ways.
std::string import_path(FuzzedDataProvider& in, std::size_t target) {
  const std::string name = doc_name(target);
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return name;
    case 1:
      return "x/" + name;
    case 2:
      return "./x/../" + name;
    case 3:
      return "x/x/x/" + name;
    case 4:
      return "sub/../" + name;
    case 5:
      return (work_dir() / name).string();
    case 6:
      return "sub/" + name;  // no such file on disk; in memory, the file name alone counts
    default:
      return "../" + work_dir().filename().string() + "/" + name;
  }
}

std::string generate(FuzzedDataProvider& in, std::size_t index, std::size_t count) {
  std::string text;
  const std::size_t imports = in.ConsumeIntegralInRange<std::size_t>(0, 3);
  for (std::size_t k = 0; k < imports; ++k) {
    text += "@import " + import_path(in, in.ConsumeIntegralInRange<std::size_t>(0, count - 1));
    if (in.ConsumeBool()) text += " as a" + std::to_string(k);
    text += "\n";
  }
  const std::string i = std::to_string(index);
  // Names shared by every document collide on merging; names of their own do not.
  const std::string layer = in.ConsumeBool() ? "shared" : "l" + i;
  text += "# Songs\n## s" + i + "\n@tempo " + std::to_string(in.ConsumeIntegralInRange(30, 300)) + "\n";
  text += "@layer " + layer + "\n";
  if (in.ConsumeBool())
    text += "@jump s" + std::to_string(in.ConsumeIntegralInRange<std::size_t>(0, count - 1)) + "\n";
  text += "# Layers\n## " + layer + "\n";
  const std::string sound = in.ConsumeBool() ? "kick" : "sine";
  text += sound + " 0 " + std::to_string(in.ConsumeIntegralInRange(-24, 24)) + " 0.5\n";
  const std::size_t placements = in.ConsumeIntegralInRange<std::size_t>(0, 3);
  for (std::size_t k = 0; k < placements; ++k) {
    const std::size_t other = in.ConsumeIntegralInRange<std::size_t>(0, count - 1);
    text += "subtrack " + (in.ConsumeBool() ? std::string("shared") : "l" + std::to_string(other)) + " " +
            std::to_string(in.ConsumeIntegralInRange(0, 4)) + "\n";
  }
  if (in.ConsumeBool()) text += "motif m 1 " + sound + "\n# Motifs\n## m\n0 0 0.25\n0.25 7 0.25\n";
  text += "# Sounds\n## kick\nsine 1\n@volume 0." + std::to_string(in.ConsumeIntegralInRange(1, 9)) + "\n";
  // A few raw bytes of the input, for the parser to meet something unexpected now and then.
  if (in.ConsumeBool()) text += in.ConsumeRandomLengthString(64);
  return text;
}

void check_program(const mtrack::SongProgram& program) {
  (void)program.cyclic_subtracks();
  (void)program.deep_subtracks();
  (void)program.unresolved_jump_targets();
  (void)program.unresolved_jump_markers();
  const render::DocumentBank bank(program);
  const std::optional<fs::path> base = fs::path("/nonexistent-lumarel-fuzz");
  for (const auto& song : program.document.sections.songs.items) {
    (void)program.song_length(song.name);
    std::vector<const mtrack::Layer*> layers;
    for (const std::string& name : song.value.layers)
      if (const mtrack::Layer* layer = program.resolve_layer(name)) layers.push_back(layer);
    const float length = std::max(render::song_length(song.value, layers, bank), 1e-3f);
    const mtrack::Tempo tempo{std::max(song.value.tempo.bpm, 1.0f), std::max(song.value.tempo.ratio, 0.001f),
                              length};
    if (!render::check_song_budget(layers, tempo, bank, base)) continue;
    if (!(tempo.seconds_at(length) <= kMaxFuzzSeconds)) continue;
    for (const mtrack::Layer* layer : layers) {
      std::vector<std::string> stack{layer->name};
      if (!(tempo.seconds_at(render::layer_content_end_recursive(bank, *layer, stack)) <= kMaxFuzzSeconds))
        continue;
      auto buffer = render::render_layer_buffer(*layer, tempo, bank, base);
      if (!buffer) continue;
      for (float x : *buffer)
        if (!std::isfinite(x)) {
          std::fprintf(stderr, "layer '%s' rendered a sample that is not finite\n", layer->name.c_str());
          std::abort();
        }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(1, 6);
  std::vector<mtrack::Source> sources;
  for (std::size_t i = 0; i < count; ++i) sources.emplace_back(doc_name(i), generate(in, i, count));

  // From memory, as the game loads its documents.
  if (auto program = mtrack::SongProgram::from_sources(doc_name(0), sources)) {
    check_program(*program);
  } else {
    (void)program.error().message();
  }

  // From files: each document is its canonical path, read at most once however it is reached.
  const fs::path& dir = work_dir();
  for (std::size_t i = 0; i < 6; ++i) fs::remove(dir / doc_name(i));
  for (const auto& [name, text] : sources) std::ofstream(dir / name, std::ios::binary) << text;
  auto entry = mtrack::TrackDocument::parse_with(sources.front().second, false);
  if (!entry) return 0;
  std::map<fs::path, int> reads;
  auto resolved = music::document::resolve_imports_with_strictness(
      *entry, dir, false, false, [&](const fs::path& path) -> std::optional<music::document::LoadedSource> {
        auto text = mtrack::read_source(path);
        if (!text) return std::nullopt;
        const fs::path identity = fs::canonical(path);
        if (++reads[identity] > 1) {
          std::fprintf(stderr, "'%s' was read twice\n", identity.c_str());
          std::abort();
        }
        return music::document::LoadedSource{std::move(*text), identity};
      });
  if (!resolved) {
    (void)resolved.error().message();
    return 0;
  }
  if (auto program = mtrack::SongProgram::from_document(std::move(*entry), dir)) check_program(*program);
  return 0;
}
