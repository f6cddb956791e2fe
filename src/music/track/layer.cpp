// Layer blocks: directives, clip lines, note curves, placement overrides, and the layer writer.
#include "music/track/layer.h"

#include <cmath>

#include "music/track/parse_support.h"
#include "music/track/sound.h"

namespace music::track {

using namespace detail;

// Reads the text lines of a layer into clips and settings, and writes them back in a form the
// reader accepts. Layer::parse walks the lines and sorts them by their first character: '@' lines
// are cut into directives, '|' lines add alternates, indented lines refine the latest clip, and
// the rest become new clips. Clips are appended to one list per kind, and the returned kind tells
// the parser which list's last element the following indented lines belong to. The order of lines
// therefore carries meaning, and the writer has to respect the same grouping.
std::vector<std::string_view> split_directives(std::string_view line) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Starts at 1 so that the leading '@' does not cut off an empty piece. In "@volume 0.5 @pan 0.2"
  // the cut falls at index 12, giving "@volume 0.5" and "@pan 0.2". An '@' without a letter after
  // it stays inside its piece.
  for (std::size_t i = 1; i < line.size(); ++i) {
    const char next = i + 1 < line.size() ? line[i + 1] : '\0';
    const bool letter = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
    if (line[i] == '@' && letter) {
      pieces.push_back(trim(line.substr(start, i - start)));
      start = i;
    }
  }
  pieces.push_back(trim(line.substr(start)));
  return pieces;
}

// Repeating a directive replaces the earlier value, except for effects, which add up in the order
// written.
util::Result<void, ParseError> apply_layer_directive(Layer& layer, std::string_view name,
                                                     std::string_view rest, std::size_t line) {
  const Words words = split_whitespace(rest);
  if (name == "volume") {
    if (words.empty()) return util::fail(err(line, "@volume needs a value or 'param <name>'"));
    if (words[0] == "param") {
      if (words.size() < 2) return util::fail(err(line, "@volume param needs a parameter name"));
      VolumeBinding binding{std::string(words[1]), 1.0f};
      if (words.size() > 2) {
        LUMAREL_TRY(binding.scale, parse_float(words[2], "volume scale", line));
      }
      // The plain volume is left as it is, so a layer can hold both a volume and a binding when
      // the plain one was written first.
      layer.volume_binding = std::move(binding);
    } else {
      LUMAREL_TRY(layer.volume, parse_float(rest, "volume", line));
      // A plain volume ends an earlier binding. This makes the order of the two lines matter, and
      // Layer::serialize writes the plain one first for that reason.
      layer.volume_binding.reset();
    }
  } else if (name == "pan") {
    LUMAREL_TRY(layer.pan, parse_float(rest, "pan", line));
  } else if (name == "mute") {
    LUMAREL_TRY(layer.mute, parse_bool(rest, "mute", line));
  } else if (name == "solo") {
    LUMAREL_TRY(layer.solo, parse_bool(rest, "solo", line));
  } else if (name == "loop") {
    if (words.empty()) return util::fail(err(line, "loop needs a length"));
    LUMAREL_TRY(const float length, parse_beat(words[0], "loop", line));
    // Starts from 0 on each @loop, so a second "@loop 8" also clears the skip of an earlier "@loop
    // 16 skip 4". Both values are stored only once the tokens have been checked.
    float skip = 0.0f;
    if (words.size() > 1) {
      if (words[1] != "skip") return util::fail(err(line, "unexpected loop token " + quote(words[1])));
      if (words.size() < 3) return util::fail(err(line, "loop skip needs a value"));
      LUMAREL_TRY(skip, parse_beat(words[2], "skip", line));
      if (words.size() > 3) return util::fail(err(line, "extra tokens after loop skip"));
    }
    layer.loop = length;
    layer.loop_skip = skip;
  } else if (name == "root") {
    LUMAREL_TRY(layer.root, parse_pitch(rest, "root", line));
  } else if (name == "tuning") {
    layer.tuning = std::string(rest);
  } else if (name == "effect") {
    LUMAREL_TRY(Effect effect, parse_effect(rest, line));
    // Appended, not replaced: two @effect lines give two effects in that order.
    layer.effects.push_back(std::move(effect));
  } else if (name == "passes") {
    LUMAREL_TRY(layer.passes, parse_passes(words, line));
  } else {
    return util::fail(err(line, "unknown layer directive " + quote(name)));
  }
  return {};
}

namespace {

struct Placement {
  float transpose = 0.0f;
  std::optional<std::string> tuning;
};

// "[transpose n] [tuning name]" in any order; `kind` names the clip in messages.
util::Result<Placement, ParseError> parse_placement(const Words& words, std::size_t i, std::string_view kind,
                                                    std::size_t line) {
  // The caller chooses the start index, because the number of words before the options differs
  // between motif and subtrack lines. A repeated option overwrites the earlier one.
  Placement placement;
  while (i < words.size()) {
    const std::string_view word = words[i++];
    if (word == "transpose") {
      LUMAREL_TRY(placement.transpose,
                  parse_next_float(words, i, "transpose", "transpose needs a value", line));
    } else if (word == "tuning") {
      if (i >= words.size()) return util::fail(err(line, "tuning needs a name"));
      placement.tuning = std::string(words[i++]);
    } else {
      return util::fail(err(line, "unexpected " + std::string(kind) + " token " + quote(word)));
    }
  }
  return placement;
}

}  // namespace

// The first word decides the kind, and anything other than "motif", "subtrack" or an audio file
// name is taken as the sound of a note. A clip is appended only as the last step of its branch, so
// a line that fails leaves the clip lists of `layer` unchanged.
util::Result<ClipKind, ParseError> add_clip_line(Layer& layer, std::string_view text, std::size_t line) {
  // Clip lines are most of a document: reuse one word list per thread instead of allocating one per
  // line. Nothing below calls back into add_clip_line.
  thread_local Words words;
  document::split_whitespace_into(text, words);
  if (words.empty()) return util::fail(err(line, "empty track line"));
  if (words[0] == "motif") {
    if (words.size() < 2) return util::fail(err(line, "motif needs a name"));
    if (words.size() < 3) return util::fail(err(line, "motif needs start"));
    MotifInstance instance;
    instance.motif = std::string(words[1]);
    LUMAREL_TRY(instance.start, parse_beat(words[2], "start", line));
    if (words.size() < 4) return util::fail(err(line, "motif needs a sound"));
    instance.sound = std::string(words[3]);
    LUMAREL_TRY(Placement placement, parse_placement(words, 4, "motif", line));
    instance.transpose = placement.transpose;
    instance.tuning = std::move(placement.tuning);
    layer.motif_instances.push_back(std::move(instance));
    return ClipKind::MotifInstance;
  }
  if (words[0] == "subtrack") {
    if (words.size() < 2) return util::fail(err(line, "subtrack needs a name"));
    if (words.size() < 3) return util::fail(err(line, "subtrack needs start"));
    SubtrackInstance instance;
    instance.layer = std::string(words[1]);
    LUMAREL_TRY(instance.start, parse_beat(words[2], "start", line));
    // The sound is optional here, unlike for motifs. "subtrack bass 8 lead transpose 12" takes
    // "lead" as the sound and reads options from word 4; "subtrack bass 8 transpose 12" has no
    // sound and reads them from word 3. A sound called "transpose" or "tuning" can't be given in
    // this place.
    std::size_t i = 3;
    if (i < words.size() && words[i] != "transpose" && words[i] != "tuning")
      instance.sound = std::string(words[i++]);
    LUMAREL_TRY(Placement placement, parse_placement(words, i, "subtrack", line));
    instance.transpose = placement.transpose;
    instance.tuning = std::move(placement.tuning);
    layer.subtrack_instances.push_back(std::move(instance));
    return ClipKind::SubtrackInstance;
  }
  // Checked before the word counts, so that even a short line starting with a file name gets this
  // hint instead of "note needs pitch".
  if (is_audio_filename(words[0])) {
    return util::fail(err(line, "audio clips were replaced by sampler sounds: define '<name>: sample \"" +
                                    std::string(words[0]) + "\"' under '# Sounds' and place it as a note"));
  }
  if (words.size() < 2) return util::fail(err(line, "note needs start"));
  if (words.size() < 3) return util::fail(err(line, "note needs pitch"));
  if (words.size() < 4) return util::fail(err(line, "note needs duration"));
  LUMAREL_TRY(const float start, parse_beat(words[1], "start", line));
  LUMAREL_TRY(const float pitch, parse_pitch(words[2], "pitch", line));
  LUMAREL_TRY(const float duration, parse_beat(words[3], "duration", line));
  Note note = Note::plain(std::string(words[0]), start, pitch, duration);
  // The four fixed words are known to exist by now, so the span may be empty but never starts past
  // the end.
  LUMAREL_CHECK(parse_note_options(note, std::span(words).subspan(4), line));
  // Counts the note about to be added, so the limit is tested before the list grows.
  LUMAREL_CHECK(check_note_count(layer.notes.size() + 1, line));
  layer.notes.push_back(std::move(note));
  return ClipKind::Note;
}

// Note overrides collect in the order written, while trim is a single value: a later trim line
// replaces the earlier one.
util::Result<void, ParseError> apply_placement_override(std::vector<NoteOverride>& overrides,
                                                        std::optional<Trim>& trim_out, std::string_view text,
                                                        std::size_t line) {
  const Words words = split_whitespace(text);
  if (words.empty()) return util::fail(err(line, "empty placement override"));
  if (words[0] == "trim") {
    if (words.size() < 3) return util::fail(err(line, "trim needs <from> <count>"));
    if (words.size() > 3) return util::fail(err(line, "trim takes only <from> <count>"));
    auto from = read_u32(words[1]);
    if (!from) return util::fail(err(line, "invalid number for trim from: " + quote(words[1])));
    auto count = read_u32(words[2]);
    if (!count) return util::fail(err(line, "invalid number for trim count: " + quote(words[2])));
    trim_out = Trim{*from, *count};
    return {};
  }
  if (words[0] != "note")
    return util::fail(err(line, "placement override must be 'note' or 'trim', got " + quote(words[0])));
  if (words.size() < 2) return util::fail(err(line, "note override needs an index"));
  // Only the fields named on the line are assigned; serialize_overrides later hands the whole
  // override to the writer.
  NoteOverride o;
  auto index = read_u32(words[1]);
  if (!index) return util::fail(err(line, "invalid index for note index: " + quote(words[1])));
  o.index = *index;
  std::size_t i = 2;
  while (i < words.size()) {
    const std::string_view field = words[i++];
    const std::string needs = "override " + quote(field) + " needs a value";
    if (field == "pitch") {
      if (i >= words.size()) return util::fail(err(line, needs));
      LUMAREL_TRY(o.pitch, parse_pitch(words[i++], "pitch", line));
    } else if (field == "start") {
      if (i >= words.size()) return util::fail(err(line, needs));
      LUMAREL_TRY(o.start, parse_beat(words[i++], "start", line));
    } else if (field == "duration") {
      if (i >= words.size()) return util::fail(err(line, needs));
      LUMAREL_TRY(o.duration, parse_beat(words[i++], "duration", line));
    } else if (field == "glide") {
      if (i >= words.size()) return util::fail(err(line, needs));
      LUMAREL_TRY(o.glide, parse_pitch(words[i++], "glide", line));
    } else if (field == "volume") {
      LUMAREL_TRY(o.volume, parse_next_float(words, i, "volume", needs, line));
    } else if (field == "text") {
      if (i >= words.size()) return util::fail(err(line, needs));
      if (!words[i].starts_with('"')) return util::fail(err(line, "override text must be quoted"));
      bool bound = false;
      LUMAREL_TRY(o.text, read_quoted(words, i, bound, line));
      o.text_bound = bound;
    } else if (field == "pitch-curve") {
      // The points run to the end of the line.
      if (i >= words.size()) return util::fail(err(line, needs));
      // The words are views into `text`, so the distance between the pointers is the word's
      // position in the line. In "note 2 pitch-curve X" the X is at 19, and the points are parsed
      // from there. With copied words the subtraction would be meaningless.
      const std::size_t offset = static_cast<std::size_t>(words[i].data() - text.data());
      LUMAREL_TRY(o.pitch_curve, parse_wave_points(text.substr(offset), line));
      // Ends the loop. Any field meant for this override has to stand before "pitch-curve", since
      // what follows is read as points.
      i = words.size();
    } else if (field == "skip") {
      o.skip = true;
    } else {
      return util::fail(err(line, "unknown override field " + quote(field)));
    }
  }
  overrides.push_back(std::move(o));
  return {};
}

// ---- layer blocks -----------------------------------------------------------------------------

util::Result<Layer, document::ParseError> Layer::parse(const std::vector<std::string>& lines) {
  Layer layer;
  // A line adds at most one note, so the list never has to grow while parsing.
  layer.notes.reserve(lines.size());
  // Targets of indented lines: the latest note line, or the latest motif or subtrack instance line.
  enum class Target { None, Note, Motif, Subtrack };
  // Says which list's last element an indented line refines. Directives and rests set it back to
  // None, so an indented line after them is an error instead of changing an older clip. Blank
  // lines leave it alone.
  Target target = Target::None;
  // The clips of the latest clip line live in `layer`, or in an option of its last alternate group.
  bool in_group = false;
  // Indented lines do not clear this, so a note with its curves, or a motif with its overrides,
  // can still become the first option of a group.
  Target last_plain = Target::None;  // the latest clip line when it is outside a group and nothing followed
  // Evaluated anew at each use instead of keeping a reference, because adding an option or a group
  // can move the layers already stored.
  auto owner = [&]() -> Layer& { return in_group ? layer.alternates.back().back() : layer; };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t number = i + 1;
    const std::string& raw = lines[i];
    // Has to look at the raw line, as trimming removes the indentation.
    const bool indented = !raw.empty() && (raw[0] == ' ' || raw[0] == '\t');
    const std::string_view line = trim(raw);
    if (line.empty()) continue;
    // Tested before the indentation, so an indented '@' line is a directive too and always applies
    // to the layer itself, even after an alternate.
    if (line[0] == '@') {
      for (std::string_view piece : split_directives(line)) {
        auto [name, rest] = split_first_word(piece.substr(1));
        if (auto ok = apply_layer_directive(layer, name, rest, number); !ok)
          return util::fail(at_line(number, std::move(ok).error()));
      }
      target = Target::None;
      in_group = false;
      last_plain = Target::None;
      continue;
    }
    if (!indented && line[0] == '|') {
      // An alternate of the clip line before it: that line opens the group unless it is in one already.
      if (!in_group) {
        if (last_plain == Target::None)
          return util::fail(at_line(number, err(number, "'|' alternate needs a clip line before it")));
        // The clip was already added to the layer as an ordinary one, so it is moved out, along
        // with the curves or overrides it has gathered. "kick 0 A2 1", "| snare 0 A2 1" and "|"
        // end up as one group of three options (kick, snare, rest), with no note left in
        // layer.notes. Leaving the clip behind would store it twice.
        Layer first;
        switch (last_plain) {
          case Target::None:
            break;
          case Target::Note:
            first.notes.push_back(std::move(layer.notes.back()));
            layer.notes.pop_back();
            break;
          case Target::Motif:
            first.motif_instances.push_back(std::move(layer.motif_instances.back()));
            layer.motif_instances.pop_back();
            break;
          case Target::Subtrack:
            first.subtrack_instances.push_back(std::move(layer.subtrack_instances.back()));
            layer.subtrack_instances.pop_back();
            break;
        }
        layer.alternates.push_back({std::move(first)});
        // Later '|' lines now extend this group instead of opening another, until a directive or
        // an ordinary clip line ends it.
        in_group = true;
        last_plain = Target::None;
      }
      // Added before the check for a rest, because an empty option counts as a pass of its own.
      layer.alternates.back().emplace_back();
      target = Target::None;
      const std::string_view rest = trim(line.substr(1));
      if (rest.empty()) continue;  // a rest: nothing plays this pass
      auto kind = add_clip_line(layer.alternates.back().back(), rest, number);
      if (!kind) return util::fail(at_line(number, std::move(kind).error()));
      target = *kind == ClipKind::Note            ? Target::Note
               : *kind == ClipKind::MotifInstance ? Target::Motif
                                                  : Target::Subtrack;
      continue;
    }
    if (indented) {
      const std::string_view first = split_first_word(line).first;
      // Overrides start with "note" or "trim", so these two words can only mean a note curve.
      // Under a motif or subtrack they are reported as a curve without a note.
      if (first == "pitch" || first == "volume") {
        if (target != Target::Note)
          return util::fail(
              document::ParseError::at_line(number, LayerBodyError{LayerBodyError::Kind::CurveWithoutNote}));
        if (auto ok = apply_note_curve(owner().notes.back(), line, number); !ok)
          return util::fail(at_line(number, std::move(ok).error()));
        continue;
      }
      util::Result<void, ParseError> ok;
      if (target == Target::Motif) {
        ok = apply_placement_override(owner().motif_instances.back().overrides,
                                      owner().motif_instances.back().trim, line, number);
      } else if (target == Target::Subtrack) {
        ok = apply_placement_override(owner().subtrack_instances.back().overrides,
                                      owner().subtrack_instances.back().trim, line, number);
      } else {
        return util::fail(document::ParseError::at_line(
            number, LayerBodyError{LayerBodyError::Kind::OverrideWithoutInstance}));
      }
      if (!ok) return util::fail(at_line(number, std::move(ok).error()));
      continue;
    }
    auto kind = add_clip_line(layer, line, number);
    if (!kind) return util::fail(at_line(number, std::move(kind).error()));
    // An ordinary clip closes the group, and a '|' after it opens a new one with this clip as
    // first option.
    in_group = false;
    last_plain = *kind == ClipKind::Note            ? Target::Note
                 : *kind == ClipKind::MotifInstance ? Target::Motif
                                                    : Target::Subtrack;
    target = last_plain;
  }
  return layer;
}

util::Result<Layer, document::ParseError> Layer::parse_nested(const document::Instance& block) {
  auto layer = parse(block.lines);
  // parse() numbers lines from 1 within the block, so its error is passed on together with the
  // line of the block.
  if (!layer) return util::fail(document::shifted(std::move(layer).error(), block.line));
  layer->name = block.name;
  return layer;
}

// The two leading spaces are part of the format: without them Layer::parse would read these lines
// as new clips. They must follow directly after the clip line they belong to.
void serialize_overrides(const std::vector<NoteOverride>& overrides, const std::optional<Trim>& trim,
                         std::string& out) {
  for (const NoteOverride& o : overrides) serialize_override(o, out);
  if (trim) out += "  trim " + std::to_string(trim->from) + " " + std::to_string(trim->count) + "\n";
}

namespace {

// Leaves out a transpose of 0, the value parse_placement starts from. It also ends the clip line,
// so overrides can be written right after it.
void write_placement(float transpose, const std::optional<std::string>& tuning, std::string& out) {
  if (transpose != 0.0f || std::isnan(transpose)) {
    out += " transpose";
    put(out, transpose);
  }
  if (tuning) out += " tuning " + *tuning;
  out += '\n';
}

// The clip lines of `layer`, each after `prefix`, with their indented lines.
void write_clips(const Layer& layer, const std::string& prefix, std::string& out) {
  // Clips are written by kind, so the order between a note and a motif in the source is not kept,
  // only the order within each kind.
  for (const Note& note : layer.notes) {
    out += prefix + note.sound;
    put(out, note.start);
    put(out, note.pitch);
    put(out, note.duration());
    serialize_note_tail(note, out);
  }
  for (const MotifInstance& instance : layer.motif_instances) {
    out += prefix + "motif " + instance.motif;
    put(out, instance.start);
    out += ' ' + instance.sound;
    write_placement(instance.transpose, instance.tuning, out);
    serialize_overrides(instance.overrides, instance.trim, out);
  }
  for (const SubtrackInstance& instance : layer.subtrack_instances) {
    out += prefix + "subtrack " + instance.layer;
    put(out, instance.start);
    // Has to come before the placement options, since add_clip_line looks for the sound only
    // directly after the start.
    if (instance.sound) out += ' ' + *instance.sound;
    write_placement(instance.transpose, instance.tuning, out);
    serialize_overrides(instance.overrides, instance.trim, out);
  }
}

}  // namespace

// Settings that equal what the reader assumes without a directive are left out: volume 1, pan 0,
// root 440, no mute or solo. A NaN differs from its default and is written.
void Layer::serialize(std::string& out) const {
  if (volume != 1.0f || std::isnan(volume)) {
    out += "@volume";
    put(out, volume);
    out += '\n';
  }
  // Must follow the plain volume. In the other order, reading the text back would drop the
  // binding.
  if (volume_binding) {
    out += "@volume param " + volume_binding->param;
    put(out, volume_binding->scale);
    out += '\n';
  }
  if (pan != 0.0f || std::isnan(pan)) {
    out += "@pan";
    put(out, pan);
    out += '\n';
  }
  if (mute) out += "@mute true\n";
  if (solo) out += "@solo true\n";
  if (loop) {
    out += "@loop";
    put(out, *loop);
    // The skip is a part of the @loop line, so it is written only when there is a loop.
    if (loop_skip != 0.0f || std::isnan(loop_skip)) {
      out += " skip";
      put(out, loop_skip);
    }
    out += '\n';
  }
  if (root != 440.0f || std::isnan(root)) {
    out += "@root";
    put(out, root);
    out += '\n';
  }
  if (tuning) out += "@tuning " + *tuning + "\n";
  for (const Effect& effect : effects) out += "@effect " + effect_text(effect) + "\n";
  write_clips(*this, "", out);
  if (passes != PassChoice::Sequence) out += "@passes " + std::string(pass_choice_text(passes)) + "\n";
  // Only the clips of an option are written. Directives are applied to the enclosing layer while
  // parsing, so options carry no settings of their own. Nothing else may be written between the
  // options of a group, because a directive or an unprefixed clip line would end it on reading.
  for (const std::vector<Layer>& group : alternates) {
    for (std::size_t k = 0; k < group.size(); ++k) {
      const bool empty =
          group[k].notes.empty() && group[k].motif_instances.empty() && group[k].subtrack_instances.empty();
      // write_clips gives no output for an option without clips, so the bare '|' stands for it.
      // Without that line the group would lose a pass and the later options would move up by one.
      if (empty) out += "|\n";
      // The first option has no prefix: it reads back as an ordinary clip and joins the group when
      // the next '|' line arrives.
      write_clips(group[k], k == 0 ? "" : "| ", out);
    }
  }
}

// Applies one map to the layer's own name and to the sounds, motifs, layers, tunings and reverb
// presets it refers to. Names of parameters, in the volume binding and in filters, stay as
// written.
void Layer::rename_references(const document::RenameMap& renames) {
  document::rename(name, renames);
  if (tuning) document::rename(*tuning, renames);
  for (Note& note : notes) document::rename(note.sound, renames);
  for (MotifInstance& instance : motif_instances) {
    document::rename(instance.motif, renames);
    document::rename(instance.sound, renames);
    if (instance.tuning) document::rename(*instance.tuning, renames);
  }
  for (SubtrackInstance& instance : subtrack_instances) {
    document::rename(instance.layer, renames);
    if (instance.sound) document::rename(*instance.sound, renames);
    if (instance.tuning) document::rename(*instance.tuning, renames);
  }
  for (Effect& effect : effects)
    if (auto* preset = std::get_if<ReverbPresetRef>(&effect)) document::rename(preset->preset, renames);
  // Options are layers themselves, so the same method covers the clips inside them. A new kind of
  // reference added above is then handled in groups as well.
  for (std::vector<Layer>& group : alternates)
    for (Layer& option : group) option.rename_references(renames);
}

}  // namespace music::track
