// The ten track content kinds behind the document layer, always in this order (of merging, alias
// qualification, writing and checks): Songs, Layers, Sounds, Tunings, Waves, Subtitles, Chords,
// Motifs, Snapshots, Reverb.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "music/document/document.h"
#include "music/document/section_list.h"
#include "music/track/chords.h"
#include "music/track/layer.h"
#include "music/track/motif.h"
#include "music/track/reverb_preset.h"
#include "music/track/snapshot.h"
#include "music/track/song.h"
#include "music/track/sound.h"
#include "music/track/subtitles.h"
#include "music/track/tuning.h"
#include "music/track/wave.h"
#include "util/result.h"

namespace music::track {

using document::Named;
using document::SectionList;

struct TrackSections {
  SectionList<Song> songs;
  SectionList<Layer> layers;
  SectionList<Sound> sounds;
  SectionList<Tuning> tunings;
  SectionList<Wave> waves;
  SectionList<SubtitleTrack> subtitles;
  SectionList<ChordTrack> chords;
  SectionList<Motif> motifs;
  SectionList<Snapshot> snapshots;
  SectionList<ReverbPreset> reverb_presets;

  // Calls f(title, list) for each kind in the fixed order.
  template <class F>
  void for_each(F&& f) {
    f(std::string_view("Songs"), songs);
    f(std::string_view("Layers"), layers);
    f(std::string_view("Sounds"), sounds);
    f(std::string_view("Tunings"), tunings);
    f(std::string_view("Waves"), waves);
    f(std::string_view("Subtitles"), subtitles);
    f(std::string_view("Chords"), chords);
    f(std::string_view("Motifs"), motifs);
    f(std::string_view("Snapshots"), snapshots);
    f(std::string_view("Reverb"), reverb_presets);
  }
  template <class F>
  void for_each(F&& f) const {
    const_cast<TrackSections*>(this)->for_each([&](std::string_view title, auto& list) {
      f(title, static_cast<const std::remove_reference_t<decltype(list)>&>(list));
    });
  }

  // The document-layer interface (see music/document/document.h).
  util::Result<bool, document::ParseError> try_parse_into(const document::TopSection& section);
  void merge_first_wins(TrackSections&& other);
  static void qualify_collisions(const TrackSections& existing, TrackSections& imported,
                                 std::string_view alias);
  void set_origin(const std::filesystem::path& path);
  void serialize(std::string& out) const;
};

using TrackDocument = document::Document<TrackSections>;

}  // namespace music::track
