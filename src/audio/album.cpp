/*
 * Reads an album folder into named track texts and decides whether it can play. A folder is
 * accepted once its main-graph documents are read and build into a song program; an optional
 * document that can't be read is filled in from the embedded tracks. Problems come in two grades:
 * an unreadable or unbuildable main graph makes album_or_built_in return the embedded album whole,
 * while missing songs, subtitles or cues are only reported on standard error and the folder's
 * album still plays.
 */
#include "audio/album.h"

#include <iostream>

#include "audio/main_graph.h"
#include "music/track/error_location.h"
#include "music/track/source.h"

namespace audio {
namespace {

// Documents the folder may leave out: the built-in ones play instead.
constexpr const char* kOptionalDocuments[] = {"stingers.track", "pause.track", "menu.track"};

// The set piece the game starts on a cue of each song family, by the song's name.
const char* set_piece_of(std::string_view song) {
  // Matched by prefix, so a song named "verse2" also needs a "wave". A null result means that no
  // cue is required of the song.
  if (song.starts_with("verse")) return "wave";
  if (song.starts_with("rush")) return "surge";
  if (song.starts_with("wire")) return "curtain";
  if (song.starts_with("boss")) return "boss";
  return nullptr;
}

// The sources follow the order of kMainGraphDocuments, not that of `tracks`. Tracks under other
// names are left out, and a listed name without a track is skipped without an error.
std::vector<music::track::Source> sources_of(const TrackSources& tracks) {
  std::vector<music::track::Source> sources;
  for (const char* name : kMainGraphDocuments) {
    for (const TrackSource& track : tracks)
      if (track.name == name) sources.emplace_back(track.name, track.text);
  }
  return sources;
}

}  // namespace

util::Result<music::track::SongProgram, std::string> album_graph(const TrackSources& tracks) {
  const auto sources = sources_of(tracks);
  auto program = music::track::SongProgram::from_sources(kMainGraphEntry, sources);
  if (!program)
    return util::fail(music::track::locate_error(program.error(), kMainGraphEntry, sources).text());
  return std::move(*program);
}

util::Result<TrackSources, std::string> read_album(const std::filesystem::path& dir) {
  TrackSources tracks;
  for (const char* name : kMainGraphDocuments) {
    const std::filesystem::path file = dir / name;
    // With an error code, exists() doesn't throw; a path that can't be checked counts as absent.
    std::error_code error;
    if (!std::filesystem::exists(file, error))
      return util::fail(std::string("no '").append(name).append("'"));
    auto text = music::track::read_document_file(file);
    if (!text) return util::fail(std::string("'").append(name).append("': ").append(text.error()));
    tracks.push_back({name, std::move(*text)});
  }
  for (const char* name : kOptionalDocuments) {
    auto text = music::track::read_document_file(dir / name);
    // Any failed read, not just an absent file, leads to the built-in document, and its error text
    // is dropped.
    if (text) {
      tracks.push_back({name, std::move(*text)});
      continue;
    }
    for (const TrackSource& built_in : embedded_tracks())
      if (built_in.name == name) tracks.push_back(built_in);
  }
  // Built only as a check and then discarded; callers that need the program build it again from
  // the tracks.
  if (auto graph = album_graph(tracks); !graph) return util::fail(std::move(graph).error());
  return tracks;
}

std::vector<std::string> album_lacks(const music::track::SongProgram& program) {
  std::vector<std::string> lacks;
  for (const char* name : kMainGraphSongs) {
    const music::track::Song* song = program.resolve_song(name);
    if (!song) {
      lacks.push_back(std::string("no song '").append(name).append("'"));
      // A missing song is one lack; its subtitles and cues aren't looked at.
      continue;
    }
    const auto* subtitles = program.resolve_subtitles(name);
    if (!subtitles || subtitles->subtitles.empty())
      lacks.push_back(std::string("song '").append(name).append("' has no subtitle"));
    const char* piece = set_piece_of(name);
    if (!piece) continue;
    // A cue is a motif the song's layers place, named without the song's prefix (see collect_cues).
    const std::string prefix = std::string(name) + "_";
    bool placed = false;
    for (const std::string& layer_name : song->layers) {
      const music::track::Layer* layer = program.resolve_layer(layer_name);
      if (!layer) continue;
      // For a song "rush1", the motif "rush1_surge_a" becomes "surge_a" and matches "surge"; an
      // unprefixed "surge_a" matches too. In a song named "boss", "boss_intro" becomes "intro" and
      // doesn't count as a "boss" cue.
      const auto check = [&](const music::track::MotifInstance& instance) {
        std::string_view cue = instance.motif;
        if (cue.starts_with(prefix)) cue.remove_prefix(prefix.size());
        placed = placed || cue.starts_with(piece);
      };
      for (const auto& instance : layer->motif_instances) check(instance);
      for (const auto& group : layer->alternates)  // cues count inside alternates too (see collect_cues)
        for (const auto& option : group)
          for (const auto& instance : option.motif_instances) check(instance);
    }
    if (!placed)
      lacks.push_back(
          std::string("song '").append(name).append("' places no '").append(piece).append("' motif"));
  }
  return lacks;
}

std::string lacks_line(const std::filesystem::path& dir, const std::vector<std::string>& lacks) {
  if (lacks.empty()) return {};
  std::string line = std::string("Album '").append(dir.string()).append("' lacks: ");
  for (std::size_t i = 0; i < lacks.size(); ++i) line.append(i ? "; " : "").append(lacks[i]);
  return line;
}

TrackSources album_or_built_in(const std::filesystem::path& dir) {
  auto tracks = read_album(dir);
  if (!tracks) {
    std::cerr << "Album '" << dir.string() << "': " << tracks.error() << "; playing the built-in album\n";
    return embedded_tracks();
  }
  if (auto graph = album_graph(*tracks)) {
    if (const std::string line = lacks_line(dir, album_lacks(*graph)); !line.empty())
      std::cerr << line << "\n";
  }
  // The move is explicit because `*tracks` refers into the result object, which a plain return
  // would copy from.
  return std::move(*tracks);
}

}  // namespace audio
