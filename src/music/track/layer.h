// Layers: the "# Layers" blocks. A layer is notes, placed motifs and placed layers, plus mixing.
//
//   ## verse_Pulse
//   @loop 16 @volume param combat 0.8          several directives may share a line
//   @effect lowpass 1800
//   pluck 0 0 0.5                               sound start pitch duration [options]
//   motif verse_wave_a 4 pluck transpose 12     motif name start sound [transpose n] [tuning t]
//     note 2 pitch 4                            indented: override of the instance above
//   subtrack verse_Bass 8 lead                  layer start [sound] [transpose n] [tuning t]
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "music/document/error.h"
#include "music/document/outline.h"
#include "music/document/section_list.h"
#include "music/track/effect.h"
#include "music/track/note.h"
#include "music/track/passes.h"
#include "music/track/song.h"
#include "util/result.h"

namespace music::track {

struct MotifInstance {
  std::string motif;
  std::string sound;
  float start = 0.0f;      // beats
  float transpose = 0.0f;  // semitones
  std::optional<std::string> tuning;
  std::vector<NoteOverride> overrides;
  std::optional<Trim> trim;  // "trim from count"
  bool operator==(const MotifInstance&) const = default;
};

struct SubtrackInstance {
  std::string layer;
  std::optional<std::string> sound;  // replaces the sound of every note of the placed layer
  float start = 0.0f;
  float transpose = 0.0f;
  std::optional<std::string> tuning;
  std::vector<NoteOverride> overrides;
  std::optional<Trim> trim;
  bool operator==(const SubtrackInstance&) const = default;
};

struct Layer {
  std::string name;
  std::vector<Note> notes;
  std::vector<MotifInstance> motif_instances;
  std::vector<SubtrackInstance> subtrack_instances;
  std::vector<Effect> effects;
  std::optional<VolumeBinding> volume_binding;  // the volume follows a game parameter
  std::optional<std::string> tuning;            // a "# Tunings" name
  std::optional<float> loop;                    // loop length, beats
  float volume = 1.0f;                          // factor
  float pan = 0.0f;                             // -1 left .. +1 right
  float loop_skip = 0.0f;                       // beats
  float root = 440.0f;                          // Hz of pitch 0
  bool mute = false;
  bool solo = false;
  // Groups of alternate clips, one of each played per pass (passes.h): each option holds the clips of one
  // line (or none, for a rest) in its notes, motif and subtrack instances. Played by a song's own layers.
  std::vector<std::vector<Layer>> alternates;
  PassChoice passes = PassChoice::Sequence;  // how a pass chooses among them

  bool operator==(const Layer&) const = default;

  // Block parser: errors are Line(block line, ...) so that SectionList shifts them to document lines.
  static util::Result<Layer, document::ParseError> parse(const std::vector<std::string>& lines);
  static util::Result<Layer, document::ParseError> parse_nested(const document::Instance& block);
  void serialize(std::string& out) const;
  void rename_references(const document::RenameMap& renames);
};

// Which kind of clip a clip line added.
enum class ClipKind { MotifInstance, Note, SubtrackInstance };

// The "@" directives of one line: cut at every "@" followed by an ASCII letter.
std::vector<std::string_view> split_directives(std::string_view line);
util::Result<void, ParseError> apply_layer_directive(Layer& layer, std::string_view name,
                                                     std::string_view rest, std::size_t line);
util::Result<ClipKind, ParseError> add_clip_line(Layer& layer, std::string_view text, std::size_t line);
// One indented override line ("note i field value ..." or "trim from count").
util::Result<void, ParseError> apply_placement_override(std::vector<NoteOverride>& overrides,
                                                        std::optional<Trim>& trim, std::string_view text,
                                                        std::size_t line);
// Writes a motif or subtrack instance's override lines.
void serialize_overrides(const std::vector<NoteOverride>& overrides, const std::optional<Trim>& trim,
                         std::string& out);

}  // namespace music::track
