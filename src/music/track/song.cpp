// Song blocks: directives, jumps and their clauses, the tempo curve, and the writer.
#include "music/track/song.h"

#include <algorithm>
#include <cmath>

#include "music/track/parse_support.h"

namespace music::track {

using namespace detail;

// ---- positions and tempo ----------------------------------------------------------------------

SongPosition SongPosition::from_text(std::string_view word) {
  // A word that reads as a number becomes a beat, and anything else is kept as a marker name: "16"
  // is beat 16, "chorus" a name. The @marker directive refuses numeric names for this reason.
  if (auto beat = read_float(word)) return SongPosition{*beat};
  return SongPosition{std::string(word)};
}

std::string SongPosition::to_text() const {
  if (const float* beat = std::get_if<float>(&value)) return format_float(*beat);
  return std::get<std::string>(value);
}

// A position given as a beat is returned as it is, without looking at the markers. A name takes
// the first exact match, and an unknown one gives nullopt, so callers must handle a marker that
// does not exist.
std::optional<float> SongPosition::beat_in(const std::vector<Marker>& markers) const {
  if (const float* beat = std::get_if<float>(&value)) return *beat;
  const std::string& name = std::get<std::string>(value);
  for (const Marker& marker : markers)
    if (marker.name == name) return marker.beat;
  return std::nullopt;
}

namespace {
// Below this distance from 1 the tempo counts as constant (the ramp formula would divide by ~0).
constexpr double kFlatRatio = 0.0001;
}  // namespace

// The tempo moves in a straight line over beats from bpm to bpm * ratio, reached at beat `length`,
// and this is the integral of the time per beat. With bpm 120, ratio 2 and length 8, beat 8 falls
// at 8 / 2 * ln 2 = 2.77 seconds, against 4 at a constant tempo. bpm must not be zero, and for a
// ratio below 1 the beat must stay under length / (1 - ratio), where the logarithm's argument
// reaches zero.
double Tempo::seconds_at(double beat) const {
  const double bps = bpm / 60.0;
  if (std::abs(ratio - 1.0) < kFlatRatio) return beat / bps;
  return length / (bps * (ratio - 1.0)) * std::log(1.0 + beat * (ratio - 1.0) / length);
}

// The inverse of seconds_at, solved for the beat: with bpm 120, ratio 2 and length 8, 2.77 seconds
// gives 8 * (exp(0.693) - 1) = 8. Both must use the same flat test, or a ratio close to 1 would
// convert one way by the ramp and back by the constant tempo.
double Tempo::beat_at(double seconds) const {
  const double bps = bpm / 60.0;
  if (std::abs(ratio - 1.0) < kFlatRatio) return seconds * bps;
  return length / (ratio - 1.0) * (std::exp(seconds * bps * (ratio - 1.0) / length) - 1.0);
}

// Takes the difference of two absolute times because on a ramp the same number of beats lasts
// differently depending on where it starts. With bpm 120, ratio 2 and length 8, beats 0 to 4 take
// 1.62 seconds and beats 4 to 8 take 1.15.
double Tempo::span_seconds(double start, double beats) const {
  return seconds_at(start + beats) - seconds_at(start);
}

std::string_view comparison_text(Comparison comparison) {
  switch (comparison) {
    case Comparison::Less:
      return "<";
    case Comparison::LessEqual:
      return "<=";
    case Comparison::Greater:
      return ">";
    case Comparison::GreaterEqual:
      return ">=";
    case Comparison::Equal:
      return "==";
    case Comparison::NotEqual:
      return "!=";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "==";
}

// ---- jumps ------------------------------------------------------------------------------------

namespace {

// Compares the word with comparison_text of each enumerator, so the spellings live in one place
// for reading and writing. A new comparison must be added to this list as well as to that switch.
std::optional<Comparison> comparison_from_text(std::string_view word) {
  for (Comparison c : {Comparison::Less, Comparison::LessEqual, Comparison::Greater, Comparison::GreaterEqual,
                       Comparison::Equal, Comparison::NotEqual})
    if (comparison_text(c) == word) return c;
  return std::nullopt;
}

// Tells a clause from the optional skip that may come first. A new clause word must be added here,
// or parse_jump_clauses would try to read it as a beat when it directly follows the target.
bool is_clause_keyword(std::string_view word) {
  return word == "tempo" || word == "via" || word == "if" || word == "at";
}

// "at bar" or "at beat", from words[i] ("at") on; advances i past it.
util::Result<JumpLines, ParseError> parse_jump_lines(std::span<const std::string_view> words, std::size_t& i,
                                                     const std::string& directive, std::size_t line) {
  ++i;
  if (i >= words.size()) return util::fail(err(line, directive + " 'at' needs 'bar' or 'beat'"));
  const std::string_view word = words[i++];
  if (word == "bar") return JumpLines::Bar;
  if (word == "beat") return JumpLines::Beat;
  return util::fail(err(line, directive + " 'at' takes 'bar' or 'beat', got " + quote(word)));
}

}  // namespace

// Each clause is optional but the order is fixed: skip, tempo, via, at, if, with "at" also allowed
// after the condition. The index moves past each clause that matches. For example "8 tempo *1.5 at
// bar if plays >= 2" gives skip 8, a Carry factor of 1.5, Bar lines, and a Plays condition of at
// least 2.
util::Result<Jump, ParseError> parse_jump_clauses(std::span<const std::string_view> words, std::string target,
                                                  std::string_view directive, std::size_t line) {
  Jump jump;
  jump.target = std::move(target);
  const std::string name(directive);
  std::size_t i = 0;
  if (i < words.size() && !is_clause_keyword(words[i])) {
    LUMAREL_TRY(jump.skip, parse_beat(words[i], name + " skip", line));
    ++i;
  }
  if (i < words.size() && words[i] == "tempo") {
    ++i;
    if (i >= words.size()) return util::fail(err(line, name + " 'tempo' needs a value"));
    std::string_view value = words[i++];
    // A leading "*" or multiplication sign makes the value a factor, otherwise it is a tempo of
    // its own. The sign takes more than one byte in UTF-8, so its full encoded length is removed,
    // not one character.
    if (value.starts_with("*") || value.starts_with("\u00D7")) {
      value.remove_prefix(value.starts_with("*") ? 1 : std::string_view("\u00D7").size());
      LUMAREL_TRY(jump.tempo.value, parse_finite(value, "jump tempo carry factor", line));
      jump.tempo.kind = JumpTempo::Kind::Carry;
    } else {
      LUMAREL_TRY(jump.tempo.value, parse_finite(value, "jump tempo", line));
      jump.tempo.kind = JumpTempo::Kind::Absolute;
    }
  }
  if (i < words.size() && words[i] == "via") {
    ++i;
    if (i >= words.size()) return util::fail(err(line, name + " 'via' needs a motif name"));
    // Motif and sound are one word each here, because the line was already split at whitespace.
    // The clause is stored in the jump only once both names are present.
    Via via{std::string(words[i++]), {}};
    if (i >= words.size()) return util::fail(err(line, name + " 'via' needs 'sound <name>'"));
    if (words[i] != "sound") return util::fail(err(line, "expected 'sound', got " + quote(words[i])));
    ++i;
    if (i >= words.size()) return util::fail(err(line, name + " 'via sound' needs a sound name"));
    via.sound = std::string(words[i++]);
    jump.via = std::move(via);
  }
  if (i < words.size() && words[i] == "at") {
    LUMAREL_TRY(jump.lines, parse_jump_lines(words, i, name, line));
  }
  if (i < words.size() && words[i] == "if") {
    ++i;
    Condition condition;
    if (i >= words.size()) return util::fail(err(line, "condition needs a source"));
    const std::string_view source = words[i++];
    // "plays" and "random" are reserved: any other word is taken as a parameter name, so a
    // parameter called by one of these two cannot be tested in a condition.
    if (source == "plays") {
      condition.source.kind = ConditionSource::Kind::Plays;
    } else if (source == "random") {
      condition.source.kind = ConditionSource::Kind::Random;
    } else {
      condition.source = ConditionSource{ConditionSource::Kind::Param, std::string(source)};
    }
    if (i >= words.size()) return util::fail(err(line, "condition needs a comparison"));
    auto comparison = comparison_from_text(words[i]);
    if (!comparison) return util::fail(err(line, "unknown comparison " + quote(words[i])));
    condition.comparison = *comparison;
    ++i;
    if (i >= words.size()) return util::fail(err(line, "condition needs a value"));
    // A play count must be a whole number, so "plays >= 1.5" is refused, while the other sources
    // take a float. The count is stored as a float, which is exact up to 16777216 and rounded
    // above.
    if (condition.source.kind == ConditionSource::Kind::Plays) {
      auto count = read_u32(words[i]);
      if (!count)
        return util::fail(err(line, "plays condition needs a whole number, got " + quote(words[i])));
      condition.value = static_cast<float>(*count);
    } else {
      LUMAREL_TRY(condition.value, parse_float(words[i], "condition value", line));
    }
    ++i;
    // Accepted only when no "at" came before the condition. A second one is left unread and fails
    // as extra tokens below.
    if (i < words.size() && words[i] == "at" && !jump.lines) {
      LUMAREL_TRY(jump.lines, parse_jump_lines(words, i, name, line));
    }
    if (i < words.size()) return util::fail(err(line, "extra tokens after condition"));
    jump.condition = std::move(condition);
  }
  // Words left over here mean no condition was parsed, since that branch checks its own end. A
  // clause out of order also lands here: "at bar tempo 90" fails on "tempo".
  if (i < words.size()) return util::fail(err(line, "expected 'if', got " + quote(words[i])));
  return jump;
}

// ---- song blocks ------------------------------------------------------------------------------

namespace {

// Applies one directive to the song. Repeated layers, markers and jumps add up, while a repeated
// length, signature, seed or passes replaces the earlier one. `words` serves directives made of
// single words; layer names may hold spaces and are cut from `rest` instead.
util::Result<void, ParseError> apply_song_directive(Song& song, std::string_view name, std::string_view rest,
                                                    std::size_t line) {
  const Words words = split_whitespace(rest);
  if (name == "layer") {
    // Names may hold spaces; alternates are set apart by " | ".
    std::vector<std::string> names;
    // "Lead | Lead Soft | Lead Dry" gives three names: the first becomes the layer, the others its
    // alternates. The bar needs a space on both sides, so "A|B" stays one name.
    std::string_view left = rest;
    for (std::size_t bar = left.find(" | "); bar != std::string_view::npos; bar = left.find(" | ")) {
      names.emplace_back(trim(left.substr(0, bar)));
      left = left.substr(bar + 3);
    }
    // Takes the text after the last bar, or all of it when there is none. A bare "@layer"
    // therefore yields one empty name, which the check below refuses.
    names.emplace_back(trim(left));
    for (const std::string& n : names)
      if (n.empty()) return util::fail(err(line, "@layer alternates need a name on each side of '|'"));
    song.layers.push_back(names.front());
    // Alternates are keyed by the index of the layer just added, and the writer finds them by that
    // index. Code that removes or reorders layers must update these keys too.
    if (names.size() > 1) song.layer_alternates[song.layers.size() - 1] = {names.begin() + 1, names.end()};
  } else if (name == "passes") {
    LUMAREL_TRY(song.passes, parse_passes(words, line));
  } else if (name == "tempo") {
    if (words.empty()) return util::fail(err(line, "@tempo needs a value or 'param <name>'"));
    if (words[0] == "param") {
      if (words.size() < 2) return util::fail(err(line, "@tempo param needs a parameter name"));
      TempoParam param{std::string(words[1]), 1.0f};
      if (words.size() > 2) {
        LUMAREL_TRY(param.scale, parse_finite(words[2], "tempo scale", line));
      }
      // The parameter form leaves the plain tempo in place, while the plain form below clears the
      // parameter. "@tempo 90" followed by "@tempo param x" therefore keeps both, and the reverse
      // order keeps only the 90.
      song.tempo_param = std::move(param);
    } else {
      LUMAREL_TRY(const float bpm, parse_finite(words[0], "tempo", line));
      float ratio = 1.0f;
      if (words.size() > 1) {
        LUMAREL_TRY(const float end, parse_finite(words[1], "end tempo", line));
        // The end tempo is stored as a ratio to the start: "@tempo 120 180" gives 1.5. A start of
        // zero or less keeps the ratio at 1, which avoids dividing by zero.
        if (bpm > 0.0f) ratio = end / bpm;
      }
      song.tempo = SongTempo{bpm, ratio};
      song.tempo_param.reset();
    }
  } else if (name == "length") {
    LUMAREL_TRY(song.length, parse_beat(rest, "length", line));
  } else if (name == "signature") {
    if (words.empty()) return util::fail(err(line, "@signature needs <beats_per_bar> [beat_unit]"));
    if (words.size() > 2) return util::fail(err(line, "@signature takes only <beats_per_bar> [beat_unit]"));
    Signature signature;
    LUMAREL_TRY(signature.beats_per_bar, parse_positive(words[0], "beats_per_bar", line));
    if (words.size() > 1) {
      LUMAREL_TRY(signature.beat_unit, parse_positive(words[1], "beat_unit", line));
    }
    song.signature = signature;
  } else if (name == "seed") {
    auto seed = read_u32(rest);
    if (!seed) return util::fail(err(line, "invalid seed " + quote(rest)));
    song.seed = *seed;
  } else if (name == "param") {
    if (words.empty()) return util::fail(err(line, "@param needs a name"));
    if (words.size() > 2) return util::fail(err(line, "@param takes only <name> [default]"));
    float value = 0.0f;
    if (words.size() > 1) {
      LUMAREL_TRY(value, parse_float(words[1], "param default", line));
    }
    // A parameter without a default gets 0, and a later @param of the same name replaces the
    // earlier value.
    song.params[std::string(words[0])] = value;
  } else if (name == "marker") {
    if (words.empty()) return util::fail(err(line, "@marker needs a beat"));
    if (words.size() < 2) return util::fail(err(line, "@marker needs a name"));
    LUMAREL_TRY(const float beat, parse_beat(words[0], "marker beat", line));
    const std::string marker_name(words[1]);
    if (read_float(marker_name))
      return util::fail(err(line, "marker name " + quote(marker_name) +
                                      " is a number, which a jump target could not tell apart from a beat"));
    // beat_in returns the first marker of a name, so a duplicate could never be reached.
    for (const Marker& marker : song.markers)
      if (marker.name == marker_name)
        return util::fail(err(line, "marker " + quote(marker_name) + " is defined twice in this song"));
    song.markers.push_back(Marker{marker_name, beat});
  } else if (name == "jump") {
    if (words.empty()) return util::fail(err(line, "@jump needs a target"));
    // The target is a single word and the clauses start after it. An empty remainder is valid and
    // gives a jump with no clauses.
    LUMAREL_TRY(Jump jump,
                parse_jump_clauses(std::span(words).subspan(1), std::string(words[0]), "jump", line));
    song.jumps.push_back(std::move(jump));
  } else if (name == "jump-at") {
    if (words.empty()) return util::fail(err(line, "@jump-at needs a beat or marker name"));
    if (words.size() < 2) return util::fail(err(line, "@jump-at needs a target"));
    LUMAREL_TRY(Jump jump,
                parse_jump_clauses(std::span(words).subspan(2), std::string(words[1]), "jump-at", line));
    // A marker name is not looked up here, so the @marker line may come later in the block.
    song.jump_ats.push_back(JumpAt{std::move(jump), SongPosition::from_text(words[0])});
  } else if (name == "import") {
    return util::fail(err(line, "'@import' belongs in the document header, not inside a song"));
  } else {
    return util::fail(err(line, "unknown global directive " + quote(name)));
  }
  return {};
}

}  // namespace

// Applies the lines in order and stops at the first error, discarding the partly filled song. Line
// numbers count from 1 within the block and include blank lines.
util::Result<Song, document::ParseError> Song::parse(const std::vector<std::string>& lines) {
  Song song;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t number = i + 1;
    const std::string_view line = trim(lines[i]);
    if (line.empty()) continue;
    if (line[0] != '@') {
      return util::fail(document::ParseError::other(
          err(number, "expected an '@' directive, got " + quote(split_first_word(line).first))));
    }
    auto [name, rest] = split_first_word(line.substr(1));
    if (auto ok = apply_song_directive(song, name, rest, number); !ok)
      return util::fail(document::ParseError::other(std::move(ok).error()));
  }
  // Markers may be written in any order, so they are sorted once all are read. The stable sort
  // keeps markers on the same beat in line order.
  std::stable_sort(song.markers.begin(), song.markers.end(),
                   [](const Marker& a, const Marker& b) { return beat_less(a.beat, b.beat); });
  return song;
}

util::Result<Song, document::ParseError> Song::parse_nested(const document::Instance& block) {
  // Song errors keep their block line numbers: they are not Line errors of the document.
  return parse(block.lines);
}

// ---- writer -----------------------------------------------------------------------------------

namespace {

// An end tempo that reads back to exactly `ratio` (end / bpm), searched among the neighbours of
// bpm * ratio, since the product rounds.
float end_tempo_for(float bpm, float ratio) {
  // The parser divides the end tempo by bpm, so a candidate counts only if that same division
  // gives `ratio` exactly. Up to 17 are tried: the product itself, then eight neighbouring floats
  // on each side, nearest first.
  float guess = bpm * ratio;
  if (guess / bpm == ratio) return guess;
  float down = guess, up = guess;
  for (int step = 0; step < 8; ++step) {
    down = std::nextafter(down, -INFINITY);
    up = std::nextafter(up, INFINITY);
    if (down / bpm == ratio) return down;
    if (up / bpm == ratio) return up;
  }
  // Nothing matched, as with a NaN ratio, which equals nothing. The plain product is then the
  // closest answer available.
  return guess;
}

// Writes the clauses in an order parse_jump_clauses accepts and ends the line. The "at" clause
// goes last, which is valid with or without a condition.
void write_jump_clauses(const Jump& jump, std::string& out) {
  if (jump.skip != 0.0f || std::isnan(jump.skip)) put(out, jump.skip);
  switch (jump.tempo.kind) {
    case JumpTempo::Kind::None:
      break;
    case JumpTempo::Kind::Absolute:
      out += " tempo";
      put(out, jump.tempo.value);
      break;
    case JumpTempo::Kind::Carry:
      out += " tempo *" + format_float(jump.tempo.value);
      break;
  }
  if (jump.via) out += " via " + jump.via->motif + " sound " + jump.via->sound;
  if (jump.condition) {
    const Condition& c = *jump.condition;
    out += " if ";
    switch (c.source.kind) {
      case ConditionSource::Kind::Param:
        out += c.source.param;
        break;
      case ConditionSource::Kind::Plays:
        out += "plays";
        break;
      case ConditionSource::Kind::Random:
        out += "random";
        break;
    }
    out += ' ';
    out += comparison_text(c.comparison);
    if (c.source.kind == ConditionSource::Kind::Plays) {
      // Counts are whole numbers within 32 bits; the float holds them rounded.
      const double count = std::clamp(static_cast<double>(c.value), 0.0, 4294967295.0);
      out += ' ' + std::to_string(static_cast<std::uint64_t>(std::isnan(count) ? 0.0 : count));
    } else {
      put(out, c.value);
    }
  }
  if (jump.lines) out += *jump.lines == JumpLines::Bar ? " at bar" : " at beat";
  out += '\n';
}

}  // namespace

// Writes directives grouped by kind in a fixed order, so the order of the source lines across
// kinds is not kept. Layers and jumps keep their order within their own group.
void Song::serialize(std::string& out) const {
  if (tempo.bpm != 120.0f || tempo.ratio != 1.0f || std::isnan(tempo.bpm) || std::isnan(tempo.ratio)) {
    out += "@tempo";
    put(out, tempo.bpm);
    // The end tempo is left out for a ratio of 1, since the parser assumes 1 when the second value
    // is absent.
    if (tempo.ratio != 1.0f) put(out, end_tempo_for(tempo.bpm, tempo.ratio));
    out += '\n';
  }
  // Must come after the plain @tempo line: reading that line clears the parameter, so the other
  // order would lose it on reload.
  if (tempo_param) {
    out += "@tempo param " + tempo_param->param;
    put(out, tempo_param->scale);
    out += '\n';
  }
  if (length) {
    out += "@length";
    put(out, *length);
    out += '\n';
  }
  if (signature != Signature{})
    out += "@signature " + std::to_string(signature.beats_per_bar) + " " +
           std::to_string(signature.beat_unit) + "\n";
  if (seed) out += "@seed " + std::to_string(*seed) + "\n";
  for (const auto& [name, value] : params) {
    out += "@param " + name;
    put(out, value);
    out += '\n';
  }
  for (const Marker& marker : markers) {
    out += "@marker";
    put(out, marker.beat);
    out += ' ' + marker.name + '\n';
  }
  if (passes != PassChoice::Sequence) out += "@passes " + std::string(pass_choice_text(passes)) + "\n";
  for (std::size_t i = 0; i < layers.size(); ++i) {
    out += "@layer " + layers[i];
    if (auto it = layer_alternates.find(i); it != layer_alternates.end())
      for (const std::string& other : it->second) out += " | " + other;
    out += '\n';
  }
  for (const Jump& jump : jumps) {
    out += "@jump " + jump.target;
    write_jump_clauses(jump, out);
  }
  for (const JumpAt& jump_at : jump_ats) {
    out += "@jump-at " + jump_at.at.to_text() + " " + jump_at.jump.target;
    write_jump_clauses(jump_at.jump, out);
  }
}

// Updates the names that point at other items: layers, their alternates, jump targets, and the
// motif and sound of a via. Marker names, parameters and jump-at positions stay as they are, being
// no references to items of the document. A new field that names such an item must be added here,
// or it would keep the old name after an import is qualified.
void Song::rename_references(const document::RenameMap& renames) {
  for (std::string& layer : layers) document::rename(layer, renames);
  for (auto& [index, names] : layer_alternates)
    for (std::string& layer : names) document::rename(layer, renames);
  auto rename_jump = [&](Jump& jump) {
    document::rename(jump.target, renames);
    if (jump.via) {
      document::rename(jump.via->motif, renames);
      document::rename(jump.via->sound, renames);
    }
  };
  for (Jump& jump : jumps) rename_jump(jump);
  for (JumpAt& jump_at : jump_ats) rename_jump(jump_at.jump);
}

}  // namespace music::track
