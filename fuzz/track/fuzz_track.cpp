// libFuzzer target over the song documents: parsing (both modes), the writer round trip, and
// loading a graph from several sources.
//
// The input is cut into sources at lines holding only "%%%": the first is "0.track" (the entry),
// the next "1.track" and so on, so one input can import another by name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "music/track/track.h"

namespace {

using music::track::TrackDocument;

[[noreturn]] void fail(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s\n--- first ---\n%s\n--- second ---\n%s\n", what, a.c_str(), b.c_str());
  std::abort();
}

// Written text must parse, and read back to the same values (contours within rounding).
void check_round_trip(const TrackDocument& document) {
  const std::string written = document.to_text();
  auto again = TrackDocument::parse_with(written, false);
  if (!again) fail(("written text does not parse: " + again.error().message()).c_str(), written, "");
  const std::string rewritten = again->to_text();
  if (!music::track::texts_match_within_rounding(written, rewritten))
    fail("written text does not read back to the same values", written, rewritten);
}

std::vector<std::string> split_sources(std::string_view data) {
  std::vector<std::string> parts{std::string()};
  std::size_t start = 0;
  while (start <= data.size()) {
    std::size_t end = data.find('\n', start);
    const std::string_view line =
        data.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line == "%%%") {
      parts.emplace_back();
    } else {
      parts.back() += line;
      if (end != std::string_view::npos) parts.back() += '\n';
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> parts = split_sources(text);
  std::vector<music::track::Source> sources;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    (void)TrackDocument::parse_with(parts[i], true);
    if (auto document = TrackDocument::parse_with(parts[i], false)) check_round_trip(*document);
    sources.emplace_back(std::to_string(i) + ".track", parts[i]);
  }
  auto program = music::track::SongProgram::from_sources("0.track", sources);
  if (!program) {
    (void)program.error().message();
    return 0;
  }
  (void)program->cyclic_subtracks();
  (void)program->unresolved_jump_markers();
  (void)program->unresolved_jump_targets();
  for (const auto& song : program->document.sections.songs.items) (void)program->song_length(song.name);
  for (const auto& layer : program->document.sections.layers.items)
    for (const auto& note : layer.value.notes) (void)note.pitch_curve();
  for (const auto& tuning : program->document.sections.tunings.items)
    for (float step : {-13.5f, -1.0f, 0.0f, 2.25f, 40.0f}) (void)tuning.value.ratio(step);
  (void)program->document.to_text();
  return 0;
}
