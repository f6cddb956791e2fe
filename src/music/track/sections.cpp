// The document-layer interface of the track content kinds.
#include "music/track/sections.h"

namespace music::track {

// Walks the kinds through for_each and parses the blocks into the list whose title equals the
// section's exactly. The result is true for a claimed section and false for a title no kind has,
// which leaves everything unchanged; a parse error is reported as a failure instead.
util::Result<bool, document::ParseError> TrackSections::try_parse_into(const document::TopSection& section) {
  bool claimed = false;
  util::Result<void, document::ParseError> result;
  for_each([&](std::string_view title, auto& list) {
    // for_each cannot stop early, so once a list has claimed the section the remaining calls
    // return here.
    if (claimed || title != section.title) return;
    claimed = true;
    using List = std::remove_reference_t<decltype(list)>;
    // Blocks go into a separate list first, so a failing block leaves the lines and items already
    // held untouched. On success they are appended, so a second section of the same title adds to
    // the first.
    auto parsed = List::from_blocks(section.blocks);
    if (!parsed) {
      result = util::fail(std::move(parsed).error());
      return;
    }
    list.lines.insert(list.lines.end(), section.lines.begin(), section.lines.end());
    for (auto& item : parsed->items) list.items.push_back(std::move(item));
  });
  if (!result) return util::fail(std::move(result).error());
  return claimed;
}

void TrackSections::merge_first_wins(TrackSections&& other) {
  songs.merge_first_wins(std::move(other.songs));
  layers.merge_first_wins(std::move(other.layers));
  sounds.merge_first_wins(std::move(other.sounds));
  tunings.merge_first_wins(std::move(other.tunings));
  waves.merge_first_wins(std::move(other.waves));
  subtitles.merge_first_wins(std::move(other.subtitles));
  chords.merge_first_wins(std::move(other.chords));
  motifs.merge_first_wins(std::move(other.motifs));
  snapshots.merge_first_wins(std::move(other.snapshots));
  reverb_presets.merge_first_wins(std::move(other.reverb_presets));
}

void TrackSections::qualify_collisions(const TrackSections& existing, TrackSections& imported,
                                       std::string_view alias) {
  // One map gathers the renames of every kind before any is applied, because references cross
  // kinds: a song names layers, other songs, motifs and sounds.
  document::RenameMap renames;
  imported.songs.collisions(existing.songs, alias, renames);
  imported.layers.collisions(existing.layers, alias, renames);
  imported.sounds.collisions(existing.sounds, alias, renames);
  imported.tunings.collisions(existing.tunings, alias, renames);
  imported.waves.collisions(existing.waves, alias, renames);
  imported.subtitles.collisions(existing.subtitles, alias, renames);
  imported.chords.collisions(existing.chords, alias, renames);
  imported.motifs.collisions(existing.motifs, alias, renames);
  imported.snapshots.collisions(existing.snapshots, alias, renames);
  imported.reverb_presets.collisions(existing.reverb_presets, alias, renames);
  if (renames.empty()) return;
  imported.for_each([&](std::string_view, auto& list) { list.apply_renames(renames); });
}

void TrackSections::set_origin(const std::filesystem::path& path) {
  for_each([&](std::string_view, auto& list) { list.set_origin(path); });
}

void TrackSections::serialize(std::string& out) const {
  for_each([&](std::string_view title, const auto& list) { list.serialize(out, title); });
}

}  // namespace music::track
