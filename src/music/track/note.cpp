// Notes: contours, options, curves, overrides and the note writer.
#include "music/track/note.h"

#include <algorithm>
#include <cmath>

#include "music/track/limits.h"
#include "music/track/parse_support.h"

namespace music::track {

using namespace detail;

// ---- contour ----------------------------------------------------------------------------------

float Note::duration() const {
  float total = 0.0f;
  for (const NoteSegment& segment : segments) total += segment.length;
  return total + final_segment.length;
}

// Walks the segments, adding a point where each one starts, and closes with a point at 1. For +3
// over 1 beat and then +2 over 3 beats, the total is 4 and the points are (0, 0), (0.25, 3) and
// (1, 5). An instant change later in the note yields two points at one position, which is a jump.
std::vector<WavePoint> Note::pitch_curve() const {
  if (segments.empty() && final_segment.change == 0.0f) return {};
  const float total = duration();
  // A note without length has all its points at the start, and the end point at 1.
  auto position = [&](float elapsed) { return total > 0.0f ? std::min(elapsed / total, 1.0f) : 0.0f; };
  // A provisional first point that gathers instant changes at the start. It is dropped again below
  // if its value is still 0.
  std::vector<WavePoint> points{WavePoint{0.0f, 0.0f, Curve::linear()}};
  float elapsed = 0.0f, value = 0.0f;
  auto visit = [&](const NoteSegment& segment) {
    if (elapsed == 0.0f && segment.length == 0.0f) {
      value += segment.change;  // instant changes at the very start collapse into the first point
      points.front().value = value;
      return;
    }
    points.push_back(WavePoint{position(elapsed), value, segment.curve});
    elapsed += segment.length;
    value += segment.change;
  };
  for (const NoteSegment& segment : segments) visit(segment);
  visit(final_segment);
  points.push_back(WavePoint{1.0f, value, Curve::linear()});
  if (points.size() > 1 && points.front().position == 0.0f && points.front().value == 0.0f)
    points.erase(points.begin());
  return points;
}

// A segment holds a change and a length, so each pair of neighbouring points becomes one segment
// with the curve of the earlier point. Points (0.25, 2) and (0.75, 5) over 8 beats give an instant
// +2, a hold of 2 beats, +3 over 4 beats and a hold of 2 beats, 8 in all. The curve of the last
// point is not used.
std::vector<NoteSegment> trajectory_from_curve(const std::vector<WavePoint>& points, float duration) {
  if (points.empty()) return {NoteSegment{0.0f, duration, Curve::ease()}};
  std::vector<NoteSegment> segments;
  const WavePoint& first = points.front();
  const float t0 = first.position * duration;
  if (first.value != 0.0f) segments.push_back(NoteSegment{first.value, 0.0f, Curve::linear()});
  if (t0 > 0.0f) segments.push_back(NoteSegment{0.0f, t0, Curve::ease()});
  for (std::size_t k = 1; k < points.size(); ++k)
    segments.push_back(NoteSegment{points[k].value - points[k - 1].value,
                                   (points[k].position - points[k - 1].position) * duration,
                                   points[k - 1].curve});
  if (points.back().position < 1.0f)
    segments.push_back(NoteSegment{0.0f, (1.0f - points.back().position) * duration, Curve::ease()});
  // Reached by a single point at position 1 with value 0 on a note without length. Callers take
  // the last element, so the list must never be empty.
  if (segments.empty()) segments.push_back(NoteSegment{0.0f, duration, Curve::ease()});
  return segments;
}

// The duration is summed from the old segments before they are replaced, so the note keeps its
// length. The list has at least one element, which makes back() and pop_back() valid.
void Note::set_pitch_curve(const std::vector<WavePoint>& points) {
  segments = trajectory_from_curve(points, duration());
  final_segment = segments.back();
  segments.pop_back();
}

// Flat with the ease curve is the default contour: serialize_note_tail writes neither a glide nor
// a pitch line for it.
Note Note::plain(std::string sound, float start, float pitch, float duration) {
  Note note;
  note.sound = std::move(sound);
  note.start = start;
  note.pitch = pitch;
  note.final_segment = NoteSegment{0.0f, duration, Curve::ease()};
  return note;
}

namespace {

// No points means a flat contour to set_pitch_curve, so an amount of 0 clears the pitch movement.
// Otherwise the curve sits on the first point, since a segment takes its shape from the point it
// starts at.
std::vector<WavePoint> ramp_curve(float amount, Curve curve) {
  if (amount == 0.0f) return {};
  return {WavePoint{0.0f, 0.0f, curve}, WavePoint{1.0f, amount, Curve::linear()}};
}

// Gain starts at factor 1, not 0 as pitch does, so a target of 1 is the flat case and leaves the
// curve empty.
std::vector<WavePoint> volume_ramp(float target, Curve curve) {
  if (target == 1.0f) return {};
  return {WavePoint{0.0f, 1.0f, curve}, WavePoint{1.0f, target, Curve::linear()}};
}

// Stretches the contour in proportion and leaves the pitch changes alone: segments of 1 and 3
// beats set to 8 become 2 and 6. A length of zero, below zero or not finite gives no usable scale.
void set_duration(Note& note, float duration) {
  const float old = note.duration();
  if (old > 0.0f && std::isfinite(old)) {
    const float scale = duration / old;
    for (NoteSegment& segment : note.segments) segment.length *= scale;
    note.final_segment.length *= scale;
  } else {
    // Nothing to scale: the whole new length goes to the final segment.
    for (NoteSegment& segment : note.segments) segment.length = 0.0f;
    note.final_segment.length = duration;
  }
}

}  // namespace

// The order matters. The duration comes before glide and pitch_curve so that both are laid out
// over the new length, and pitch_curve comes last so that it replaces a glide given with it.
// Absent fields keep the note's values; index and skip are not read here.
void Note::apply_override(const NoteOverride& o) {
  if (o.pitch) pitch = *o.pitch;
  if (o.start) start = *o.start;
  if (o.duration) set_duration(*this, *o.duration);
  if (o.glide) set_pitch_curve(ramp_curve(*o.glide, Curve::ease()));
  if (o.volume) volume = *o.volume;
  if (o.text) {
    text = o.text;
    text_bound = o.text_bound;
  }
  if (o.pitch_curve) set_pitch_curve(*o.pitch_curve);
}

Note Note::with_override(const NoteOverride& o) const {
  Note copy = *this;
  copy.apply_override(o);
  return copy;
}

// ---- reading ----------------------------------------------------------------------------------

util::Result<std::string, ParseError> read_quoted(std::span<const std::string_view> words, std::size_t& at,
                                                  bool& bound, std::size_t line) {
  // Expects words[at] to exist and to begin with the opening quote, as parse_note_options checks.
  // The words are joined with single spaces, so wider gaps in the source shrink to one. The text
  // ends at the first word that ends in a quote.
  const std::size_t first = at;
  std::string joined(words[at]);
  // A lone quote mark opens the text but can't close it too, hence the size check. It also ensures
  // that a closed text has both quotes to strip below.
  bool closed = words[at].size() >= 2 && words[at].ends_with('"');
  ++at;
  while (!closed && at < words.size()) {
    joined += ' ';
    joined += words[at];
    closed = words[at].ends_with('"');
    ++at;
  }
  if (!closed) {
    // On failure the position goes back to the opening word.
    at = first;
    return util::fail(err(line, "unterminated note text (missing '\"')"));
  }
  // Strips both quotes, then a leading apostrophe, which is kept as the flag only: "'oh my" in
  // quotes gives the text oh my with bound set.
  std::string text = joined.substr(1, joined.size() - 2);
  bound = text.starts_with('\'');
  if (bound) text.erase(0, 1);
  return text;
}

util::Result<WavePoint, ParseError> parse_wave_point(std::optional<float> previous, std::string_view text,
                                                     std::size_t line) {
  // One word list per thread: curve points are many and short.
  thread_local Words words;
  document::split_whitespace_into(text, words);
  if (words.size() < 2 || words.size() > 3)
    return util::fail(err(line, "wave vertex needs '<x> <y>' plus an optional curve"));
  WavePoint point;
  LUMAREL_TRY(point.position, parse_float(words[0], "wave x", line));
  LUMAREL_TRY(point.value, parse_float(words[1], "wave y", line));
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(point.position >= 0.0f && point.position <= 1.0f))
    return util::fail(err(line, "wave x must be within 0..=1"));
  // Equal positions are allowed: two points at 0.5 with values 0 and 3 make a sudden step.
  if (previous && point.position < *previous)
    return util::fail(err(line, "wave vertices must run in non-decreasing x"));
  if (words.size() == 3) {
    auto curve = curve_from_name(words[2]);
    if (!curve) return util::fail(err(line, "wave vertex needs '<x> <y>' plus an optional curve"));
    point.curve = *curve;
  }
  return point;
}

// Each piece between commas must be a full point, so an empty text or a trailing comma is an error
// and a successful result has at least one point. The position of each point is passed on as the
// lower bound of the next.
util::Result<std::vector<WavePoint>, ParseError> parse_wave_points(std::string_view text, std::size_t line) {
  std::vector<WavePoint> points;
  std::optional<float> previous;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view piece =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    LUMAREL_TRY(WavePoint point, parse_wave_point(previous, piece, line));
    previous = point.position;
    points.push_back(point);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return points;
}

// A pitch curve is turned into segments at once, using the note's duration, while a volume curve
// is stored as points. Either replaces what was there before, including a contour set by a glide
// or a gain set by vol-ramp.
util::Result<void, ParseError> apply_note_curve(Note& note, std::string_view text, std::size_t line) {
  auto [kind, rest] = split_first_word(trim(text));
  if (kind != "pitch" && kind != "volume") return util::fail(err(line, "unknown note curve " + quote(kind)));
  if (rest.empty()) return util::fail(err(line, "note curve needs points"));
  LUMAREL_TRY(std::vector<WavePoint> points, parse_wave_points(rest, line));
  if (kind == "pitch") {
    note.set_pitch_curve(points);
  } else {
    note.volume_curve = std::move(points);
  }
  return {};
}

namespace {

// An optional curve word at words[at]; other words stay for the next option.
Curve take_curve(std::span<const std::string_view> words, std::size_t& at, Curve fallback) {
  if (at < words.size())
    if (auto curve = curve_from_name(words[at])) {
      ++at;
      return *curve;
    }
  return fallback;
}

}  // namespace

// Each pass starts with i at the first word of an option, and the branch moves it past all the
// words it uses. Options may come in any order, and a repeated one overwrites the earlier. After
// an error the note may hold the options read so far.
util::Result<void, ParseError> parse_note_options(Note& note, std::span<const std::string_view> words,
                                                  std::size_t line) {
  std::size_t i = 0;
  while (i < words.size()) {
    const std::string_view word = words[i];
    // Handled before i moves on, because read_quoted needs the word with the opening quote.
    if (word.starts_with('"')) {
      bool bound = false;
      LUMAREL_TRY(std::string text, read_quoted(words, i, bound, line));
      note.text = std::move(text);
      note.text_bound = bound;
      continue;
    }
    ++i;
    if (word == "glide") {
      if (i >= words.size()) return util::fail(err(line, "glide needs an offset"));
      LUMAREL_TRY(const float offset, parse_pitch(words[i++], "glide", line));
      const Curve curve = take_curve(words, i, Curve::ease());
      note.set_pitch_curve(ramp_curve(offset, curve));
    } else if (word == "volume") {
      LUMAREL_TRY(note.volume, parse_next_float(words, i, "volume", "volume needs a value", line));
    } else if (word == "vol-ramp") {
      LUMAREL_TRY(const float target,
                  parse_next_float(words, i, "vol-ramp", "vol-ramp needs a target factor", line));
      const Curve curve = take_curve(words, i, Curve::ease());
      note.volume_curve = volume_ramp(target, curve);
    } else if (word == "arpeggio") {
      Arpeggio arpeggio;
      // Takes every word up to "rate" as an offset, so the rate is required: "arpeggio 0 4 7 rate
      // 12" gives three offsets at 12 steps per second.
      while (i < words.size() && words[i] != "rate") {
        LUMAREL_TRY(const float offset, parse_pitch(words[i], "arpeggio offset", line));
        arpeggio.offsets.push_back(offset);
        ++i;
      }
      if (arpeggio.offsets.empty()) return util::fail(err(line, "arpeggio needs an offset"));
      if (i >= words.size()) return util::fail(err(line, "arpeggio needs 'rate <steps per second>'"));
      ++i;
      LUMAREL_TRY(arpeggio.rate,
                  parse_next_float(words, i, "arpeggio rate", "arpeggio rate needs a value", line));
      note.arpeggio = std::move(arpeggio);
    } else if (word == "repeat") {
      if (i >= words.size()) return util::fail(err(line, "repeat needs a count"));
      auto count = read_u32(words[i]);
      if (!count) return util::fail(err(line, "invalid repeat count " + quote(words[i])));
      // 1,024 itself is accepted. Zero passes too, and means once.
      if (*count > kMaxRepeat)
        return util::fail(err(line, "repeat count " + quote(words[i]) + " is past the largest (" +
                                        std::to_string(kMaxRepeat) + ")"));
      note.repeat = *count;
      ++i;
    } else {
      return util::fail(err(line, "unexpected note token " + quote(word)));
    }
  }
  return {};
}

// ---- writing ----------------------------------------------------------------------------------

namespace {

void write_points(const std::vector<WavePoint>& points, std::string& out) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    out += i ? ", " : " ";
    out += format_float(points[i].position);
    put(out, points[i].value);
    if (points[i].curve != Curve::ease()) {
      out += ' ';
      out += curve_name(points[i].curve);
    }
  }
}

// Puts back the apostrophe that read_quoted took off, so the flag survives a write and a read.
void write_quoted(const std::string& text, bool bound, std::string& out) {
  out += " \"";
  if (bound) out += '\'';
  out += text;
  out += '"';
}

// Points whose trajectory (over `total` beats) gives back `all`: the inverse of trajectory_from_curve.
std::vector<WavePoint> points_for(const std::vector<NoteSegment>& all, float total) {
  // For an instant +2, a hold of 2 beats, +3 over 4 and a hold of 2, with a total of 8, the two
  // leading segments fold into the first point (0.25, 2); then come (0.75, 5) and (1, 5).
  std::size_t i = 0;
  float elapsed = 0.0f, value = 0.0f;
  // A leading instant change becomes the first point's value; a leading hold its position.
  if (all.size() > 1 && all[0].length == 0.0f && all[0].curve == Curve::linear() && all[0].change != 0.0f) {
    value = all[0].change;
    ++i;
  }
  // Only the exact forms trajectory_from_curve creates are folded, since a folded segment's own
  // curve is lost. At least one segment is always left, so all[i] below is valid.
  if (i + 1 < all.size() && all[i].change == 0.0f && all[i].length > 0.0f && all[i].curve == Curve::ease()) {
    elapsed = all[i].length;
    ++i;
  }
  auto position = [&](float t, bool last) {
    // The end is set to exactly 1; a rounded value just under it would be read back with an extra
    // tiny hold.
    if (last) return 1.0f;
    return total > 0.0f ? std::clamp(t / total, 0.0f, 1.0f) : 0.0f;
  };
  std::vector<WavePoint> points;
  points.push_back(WavePoint{position(elapsed, false), value, all[i].curve});
  for (std::size_t k = i; k < all.size(); ++k) {
    elapsed += all[k].length;
    value += all[k].change;
    const bool last = k + 1 == all.size();
    // A point carries the curve of the segment that starts there, so it comes from the next
    // segment.
    points.push_back(WavePoint{position(elapsed, last), value, last ? Curve::ease() : all[k + 1].curve});
  }
  // Positions must not decrease even where rounding says otherwise.
  for (std::size_t k = 1; k < points.size(); ++k)
    points[k].position = std::max(points[k].position, points[k - 1].position);
  return points;
}

}  // namespace

// Options go on the note's own line and curves on indented lines after it, where the parsers
// expect them. Defaults are left out. A gain made by vol-ramp comes out as a volume line, because
// only its points are stored.
void serialize_note_tail(const Note& note, std::string& out) {
  if (note.text) write_quoted(*note.text, note.text_bound, out);
  if (note.volume != 1.0f || std::isnan(note.volume)) {
    out += " volume";
    put(out, note.volume);
  }
  // A single segment is written as a glide; a flat one whose curve is not the default needs the
  // curve line, since "glide 0" clears the contour.
  const bool glide = note.segments.empty() && note.final_segment.change != 0.0f;
  const bool curve_line = !note.segments.empty() ||
                          (note.final_segment.change == 0.0f && note.final_segment.curve != Curve::ease());
  if (glide) {
    out += " glide";
    put(out, note.final_segment.change);
    if (note.final_segment.curve != Curve::ease()) {
      out += ' ';
      out += curve_name(note.final_segment.curve);
    }
  }
  if (!note.arpeggio.empty()) {
    out += " arpeggio";
    for (float offset : note.arpeggio.offsets) put(out, offset);
    out += " rate";
    put(out, note.arpeggio.rate);
  }
  if (note.repeat != 0) out += " repeat " + std::to_string(note.repeat);
  out += '\n';
  if (curve_line) {
    // The final segment is kept apart from the others, so the whole contour is put together before
    // it is converted.
    std::vector<NoteSegment> all = note.segments;
    all.push_back(note.final_segment);
    out += "  pitch";
    write_points(points_for(all, note.duration()), out);
    out += '\n';
  }
  if (!note.volume_curve.empty()) {
    out += "  volume";
    write_points(note.volume_curve, out);
    out += '\n';
  }
}

// Only fields that are set are written, so an explicit 0 still appears and stays distinct from an
// absent field.
void serialize_override(const NoteOverride& o, std::string& out) {
  out += "  note " + std::to_string(o.index);
  auto field = [&](const char* name, const std::optional<float>& value) {
    if (!value) return;
    out += ' ';
    out += name;
    put(out, *value);
  };
  field("pitch", o.pitch);
  field("start", o.start);
  field("duration", o.duration);
  field("glide", o.glide);
  field("volume", o.volume);
  if (o.text) {
    out += " text";
    write_quoted(*o.text, o.text_bound, out);
  }
  if (o.skip) out += " skip";
  if (o.pitch_curve) {
    out += " pitch-curve";
    write_points(*o.pitch_curve, out);
  }
  out += '\n';
}

}  // namespace music::track
