// Sound blocks: harmonic lines, directives, sample zones, voices, presets and the sound writer.
#include "music/track/sound.h"

#include <array>
#include <cmath>

#include "music/track/limits.h"
#include "music/track/parse_support.h"

namespace music::track {

using namespace detail;

namespace {

// Names that the writer prints bare; any other wave gets the "wave" keyword in front. The waves
// that kShorthands expands to must be listed here as well.
constexpr std::array<std::string_view, 6> kStandardWaves = {"saw",      "sine",        "hill",
                                                            "triangle", "hard_square", "soft_square"};

struct Shorthand {
  std::string_view word;
  std::string_view wave;
  float multiplier;
};
constexpr std::array<Shorthand, 5> kShorthands = {{{"tri", "triangle", 1.0f},
                                                   {"square", "soft_square", 1.0f},
                                                   {"sub", "triangle", 0.5f},
                                                   {"fifth", "sine", 1.5f},
                                                   {"octave", "sine", 2.0f}}};

// Folds only the letters A to Z and compares other bytes as they are, so the result does not
// depend on the locale.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// The match is exact, including case, and shorthands such as "tri" do not count.
bool is_standard_wave(std::string_view name) {
  for (std::string_view wave : kStandardWaves)
    if (wave == name) return true;
  return false;
}

// Judges by the text after the last dot and does not look at the disk: "kick.WAV" passes, while
// "loop.wav.bak" and a bare "wav" do not.
bool is_audio_filename(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = name.substr(dot + 1);
  return ascii_iequal(ext, "wav") || ascii_iequal(ext, "ogg") || ascii_iequal(ext, "mp3") ||
         ascii_iequal(ext, "flac");
}

// Lets a bare standard wave name serve as a sound: one harmonic of that wave with a short attack
// and decay. Returns nullopt for any other name, shorthands included. Fields not set here keep the
// defaults of Sound.
std::optional<Sound> default_instrument(std::string_view name) {
  if (!is_standard_wave(name)) return std::nullopt;
  Sound sound;
  sound.harmonics.push_back(Harmonic{std::string(name), 1.0f, 1.0f, 0.0f});
  sound.envelope.attack.time = 0.004f;
  sound.envelope.decay.time = 0.04f;
  sound.envelope.sustain = 1.0f;
  sound.volume = 0.4f;
  return sound;
}

// Built-in presets. Not reachable from the text format; kept for tools and tests.
Sound Sound::bass() {
  Sound s;
  s.harmonics = {{"saw", 1.0f, 0.6f, 0.0f}, {"triangle", 0.5f, 0.5f, 0.0f}};
  s.envelope.attack.time = 0.005f;
  s.envelope.decay.time = 0.2f;
  s.envelope.sustain = 0.7f;
  s.envelope.release.time = 0.08f;
  s.filter = Filter{900.0f, 1200.0f, 0.15f, Curve::ease()};
  s.volume = 0.6f;
  return s;
}

Sound Sound::bass_dirty() {
  // Builds on bass(), so a change to that preset changes this one too. The square wave is added to
  // the two harmonics already there.
  Sound s = bass();
  s.distortion = 0.4f;
  s.harmonics.push_back({"hard_square", 1.0f, 0.25f, 0.3f});
  return s;
}

Sound Sound::guitar() {
  Sound s;
  s.harmonics = {{"saw", 1.0f, 0.5f, 0.0f}, {"hard_square", 2.0f, 0.15f, 0.4f}, {"sine", 3.0f, 0.1f, 0.0f}};
  s.envelope.attack.time = 0.002f;
  s.envelope.decay.time = 0.6f;
  s.envelope.sustain = 0.3f;
  s.envelope.release.time = 0.15f;
  s.distortion = 0.25f;
  s.filter = Filter{2400.0f, 3000.0f, 0.1f, Curve::ease()};
  s.volume = 0.5f;
  return s;
}

Sound Sound::chiptune() {
  Sound s;
  s.harmonics = {{"hard_square", 1.0f, 0.7f, 0.25f}};
  s.envelope.attack.time = 0.001f;
  s.envelope.decay.time = 0.1f;
  s.envelope.sustain = 0.6f;
  s.envelope.release.time = 0.05f;
  s.steps = 16;
  s.vibrato = Lfo{6.0f, 0.1f, "triangle"};
  s.volume = 0.4f;
  return s;
}

// Shared by the envelope stages and the filter. The message spells out the accepted names, so it
// must be kept in step with curve_from_name.
util::Result<Curve, ParseError> parse_curve(std::string_view word, std::size_t line) {
  if (auto curve = curve_from_name(word)) return *curve;
  return util::fail(
      err(line, "unknown curve " + quote(word) + " (expected linear, ease-in, ease-out or ease)"));
}

// Reads "[wave] name[@multiplier] weight [duty width]". The harmonic is built apart and added only
// once the whole line is good, so a failed line leaves the sound unchanged.
util::Result<void, ParseError> apply_harmonic_line(Sound& sound, std::string_view text, std::size_t line) {
  const Words words = split_whitespace(text);
  if (words.empty()) return util::fail(err(line, "empty harmonic line"));
  std::size_t i = 0;
  std::string_view name_word = words[i++];
  // A leading "wave" marks a drawn wave, whose name is taken literally: "wave sub 0.5" means a
  // wave called "sub", while "sub 0.5" is the shorthand for a triangle.
  const bool drawn = name_word == "wave";
  if (drawn) {
    if (words.size() < 3) return util::fail(err(line, "wave needs <name> <weight>"));
    name_word = words[i++];
  }
  Harmonic harmonic;
  // "name@multiplier": the multiplier follows the last "@".
  std::string_view wave = name_word;
  std::optional<float> multiplier;
  // Splitting at the last "@" lets a name contain the sign itself: "a@b@2" is wave "a@b" at
  // multiplier 2. The writer relies on this for such names.
  if (const std::size_t at = name_word.rfind('@'); at != std::string_view::npos) {
    wave = name_word.substr(0, at);
    LUMAREL_TRY(multiplier, parse_float(name_word.substr(at + 1), "multiplier", line));
  }
  harmonic.wave = std::string(wave);
  if (!drawn) {
    for (const Shorthand& s : kShorthands)
      if (s.word == wave) {
        harmonic.wave = std::string(s.wave);
        harmonic.multiplier = s.multiplier;
      }
  }
  // Comes after the shorthand so that a written multiplier replaces the built-in one and is not
  // multiplied with it: "sub@2" is a triangle at 2, not at 1.
  if (multiplier) harmonic.multiplier = *multiplier;
  if (i >= words.size()) return util::fail(err(line, "missing weight for " + quote(wave)));
  LUMAREL_TRY(harmonic.weight, parse_float(words[i++], "wave weight", line));
  while (i < words.size()) {
    if (words[i] != "duty")
      return util::fail(err(line, "unexpected harmonic token " + quote(words[i]) + " (only 'duty <width>')"));
    ++i;
    LUMAREL_TRY(harmonic.duty, parse_next_float(words, i, "duty", "duty must be within 0..1", line));
    // Written as a negated range check so that NaN, which fails every comparison, is refused as
    // well.
    if (!(harmonic.duty >= 0.0f && harmonic.duty <= 1.0f))
      return util::fail(err(line, "duty must be within 0..1"));
  }
  sound.harmonics.push_back(std::move(harmonic));
  return {};
}

namespace {

// Reads "<time> [curve]" for attack, decay and release. Without a curve word the current one
// stays, so "@attack 0.1 linear" followed by "@attack 0.2" is still linear. The time is stored
// before the curve is checked, so a failure can leave the target half changed.
util::Result<void, ParseError> parse_timed(TimedCurve& target, std::string_view name, const Words& words,
                                           std::size_t line) {
  if (words.empty()) return util::fail(err(line, std::string(name) + " needs a duration"));
  LUMAREL_TRY(target.time, parse_float(words[0], "duration", line));
  if (words.size() > 1) {
    LUMAREL_TRY(target.curve, parse_curve(words[1], line));
  }
  return {};
}

util::Result<void, ParseError> parse_lfo(Lfo& lfo, std::string_view name, const Words& words,
                                         std::size_t line) {
  if (words.size() < 2) return util::fail(err(line, std::string(name) + " needs <rate> <depth>"));
  LUMAREL_TRY(lfo.rate, parse_float(words[0], std::string(name) + " rate", line));
  LUMAREL_TRY(lfo.depth, parse_float(words[1], std::string(name) + " depth", line));
  // Without a third word the wave becomes empty, which also clears one from an earlier line.
  // write_lfo leaves an empty wave out.
  lfo.wave = words.size() > 2 ? std::string(words[2]) : std::string();
  return {};
}

// Works on the raw text instead of split words, because a quoted path may contain spaces. Given
// "my kick.wav" in quotes and then @36..48, the path is my kick.wav, low is 36 and high is 48.
// Repeated directives add further zones.
util::Result<void, ParseError> parse_sample(Sound& sound, std::string_view rest, std::size_t line) {
  const std::string needs = "sample needs a quoted file: sample \"kick.wav\"";
  if (!rest.starts_with('"')) return util::fail(err(line, needs));
  // The path ends at the next quote and there is no escape, so a path cannot contain a quote
  // itself.
  const std::size_t close = rest.find('"', 1);
  if (close == std::string_view::npos) return util::fail(err(line, needs));
  SampleZone zone;
  // The second argument is a length: for "kick.wav" in quotes the closing quote is at index 9,
  // giving 8 characters from index 1.
  zone.path = std::string(rest.substr(1, close - 1));
  const Words words = split_whitespace(rest.substr(close + 1));
  std::size_t i = 0;
  // The range is optional; without it the zone keeps the bounds that SampleZone starts with.
  if (i < words.size() && words[i].starts_with('@')) {
    std::string_view range = words[i++].substr(1);
    // A lone "@" means that a space follows it, so "@ 36..48" reads the same as "@36..48". The
    // range itself must still be a single word.
    if (range.empty()) {
      if (i >= words.size()) return util::fail(err(line, "sample range needs '<low>..<high>' after '@'"));
      range = words[i++];
    }
    // For "36..48" the dots are found at 2, so low is the first two characters and high starts at
    // index 4.
    const std::size_t dots = range.find("..");
    if (dots == std::string_view::npos) return util::fail(err(line, "sample range must be '<low>..<high>'"));
    LUMAREL_TRY(zone.low, parse_float(range.substr(0, dots), "sample range low", line));
    LUMAREL_TRY(zone.high, parse_float(range.substr(dots + 2), "sample range high", line));
  }
  if (i < words.size()) return util::fail(err(line, "unexpected sample token " + quote(words[i])));
  sound.sample_zones.push_back(std::move(zone));
  return {};
}

// Reads a preset name and then key and value pairs in any order; if a key is repeated, the last
// one wins. The voice is built from scratch and replaces an earlier one whole, so settings from a
// previous @voice line do not carry over.
util::Result<void, ParseError> parse_voice(Sound& sound, const Words& words, std::size_t line) {
  if (words.empty()) return util::fail(err(line, "voice needs a preset name"));
  SoundVoice voice;
  voice.preset = std::string(words[0]);
  std::size_t i = 1;
  while (i < words.size()) {
    const std::string_view key = words[i++];
    // Points at an optional so that a parameter nobody wrote stays distinct from one written as 0;
    // serialize prints only those that are set.
    std::optional<float>* target = nullptr;
    if (key == "formant-shift") target = &voice.params.formant_shift;
    if (key == "tilt") target = &voice.params.tilt;
    if (key == "breathiness") target = &voice.params.breathiness;
    if (key == "vibrato") target = &voice.params.vibrato;
    if (target) {
      LUMAREL_TRY(*target, parse_next_float(words, i, key, "voice " + quote(key) + " needs a value", line));
    } else if (key == "ensemble") {
      if (i >= words.size()) return util::fail(err(line, "voice 'ensemble' needs a singer count"));
      auto count = read_u32(words[i]);
      if (!count) return util::fail(err(line, "invalid ensemble count " + quote(words[i])));
      // The limit is checked before the count is stored, so a voice read from text never holds
      // more than kMaxEnsemble singers.
      if (*count > kMaxEnsemble)
        return util::fail(err(line, "ensemble count " + quote(words[i]) + " is past the largest (" +
                                        std::to_string(kMaxEnsemble) + " singers)"));
      voice.ensemble = *count;
      ++i;
    } else {
      return util::fail(err(line, "unknown voice parameter " + quote(key)));
    }
  }
  sound.voice = std::move(voice);
  return {};
}

}  // namespace

// Takes the directive name without its '@' and changes the sound in place. Each group below
// returns once it has matched, so only an unknown name reaches the last line. Some directives
// store their first value before checking the next; on failure Sound::parse drops the whole sound.
util::Result<void, ParseError> apply_sound_directive(Sound& sound, std::string_view name,
                                                     std::string_view rest, std::size_t line) {
  const Words words = split_whitespace(rest);
  if (name == "attack") return parse_timed(sound.envelope.attack, name, words, line);
  if (name == "decay") return parse_timed(sound.envelope.decay, name, words, line);
  if (name == "release") return parse_timed(sound.envelope.release, name, words, line);
  // The directives that take one plain number share a single parse through this pointer. A new one
  // needs a line here and a matching write_value line, spelled the same, in serialize.
  float* value = nullptr;
  if (name == "sustain") value = &sound.envelope.sustain;
  if (name == "volume") value = &sound.volume;
  if (name == "noise") value = &sound.noise;
  if (name == "distortion") value = &sound.distortion;
  if (name == "detune") value = &sound.detune;
  if (name == "vol-jitter") value = &sound.vol_jitter;
  if (name == "duty_sweep") value = &sound.duty_sweep;
  if (value) {
    LUMAREL_TRY(*value, parse_float(rest, name, line));
    return {};
  }
  if (name == "steps") {
    if (words.empty()) return util::fail(err(line, "steps needs a value"));
    auto steps = read_u32(rest);
    if (!steps) return util::fail(err(line, "invalid steps count " + quote(rest)));
    sound.steps = *steps;
    return {};
  }
  if (name == "vibrato") return parse_lfo(sound.vibrato, name, words, line);
  if (name == "tremolo") return parse_lfo(sound.tremolo, name, words, line);
  // Both numbers are required; parse_next_float moves i on, so the second call reads the second
  // word.
  if (name == "slide") {
    std::size_t i = 0;
    LUMAREL_TRY(sound.slide.amount,
                parse_next_float(words, i, "slide amount", "slide needs <amount> <time>", line));
    LUMAREL_TRY(sound.slide.time,
                parse_next_float(words, i, "slide time", "slide needs <amount> <time>", line));
    return {};
  }
  if (name == "filter") {
    std::size_t i = 0;
    // Starts from the Filter defaults, so "@filter 900" also clears envelope settings from an
    // earlier line. The sound gets the filter only when the whole line is good.
    Filter filter;
    LUMAREL_TRY(filter.cutoff, parse_next_float(words, i, "filter cutoff", "filter needs a cutoff", line));
    // The envelope amount and time come as a pair, and a curve can only follow both. "@filter 900
    // linear" fails because "linear" is read as the amount.
    if (i < words.size()) {
      LUMAREL_TRY(filter.env_amount,
                  parse_next_float(words, i, "filter env", "filter env needs a value", line));
      LUMAREL_TRY(filter.env_time,
                  parse_next_float(words, i, "filter env", "filter env needs <amount> <time>", line));
      if (i < words.size()) {
        LUMAREL_TRY(filter.curve, parse_curve(words[i++], line));
      }
    }
    sound.filter = filter;
    return {};
  }
  if (name == "arpeggio") {
    Arpeggio arpeggio;
    std::size_t i = 0;
    // The number of offsets is open, and the word "rate" ends the list: "0 4 7 rate 8" gives three
    // offsets and a rate of 8.
    while (i < words.size() && words[i] != "rate") {
      LUMAREL_TRY(const float offset, parse_float(words[i], "arpeggio offset", line));
      arpeggio.offsets.push_back(offset);
      ++i;
    }
    // Tested before the missing rate, so "@arpeggio rate 8" is reported as lacking offsets.
    if (arpeggio.offsets.empty()) return util::fail(err(line, "arpeggio needs offsets"));
    if (i >= words.size()) return util::fail(err(line, "arpeggio needs 'rate <steps per second>'"));
    ++i;
    LUMAREL_TRY(arpeggio.rate,
                parse_next_float(words, i, "arpeggio rate", "arpeggio rate needs a value", line));
    sound.arpeggio = std::move(arpeggio);
    return {};
  }
  // Gets the uncut text, since splitting it into words would break up a quoted path with spaces.
  if (name == "sample") return parse_sample(sound, rest, line);
  if (name == "voice") return parse_voice(sound, words, line);
  return util::fail(err(line, "unknown sound directive " + quote(name)));
}

// Sends lines that start with '@' to the directives and other non-blank lines to the harmonics.
// Stops at the first error, numbered from 1 within the block.
util::Result<Sound, document::ParseError> Sound::parse(const std::vector<std::string>& lines) {
  Sound sound;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t number = i + 1;
    const std::string_view line = trim(lines[i]);
    if (line.empty()) continue;
    util::Result<void, ParseError> ok;
    if (line[0] == '@') {
      auto [name, rest] = split_first_word(line.substr(1));
      ok = apply_sound_directive(sound, name, rest, number);
    } else {
      ok = apply_harmonic_line(sound, line, number);
    }
    if (!ok) return util::fail(at_line(number, std::move(ok).error()));
  }
  return sound;
}

util::Result<Sound, document::ParseError> Sound::parse_nested(const document::Instance& block) {
  auto sound = parse(block.lines);
  // parse counts lines from the start of the block, so the error is shifted by the block's
  // position to point into the document. Song::parse_nested does not do this.
  if (!sound) return util::fail(document::shifted(std::move(sound).error(), block.line));
  return sound;
}

// ---- writer -----------------------------------------------------------------------------------

namespace {

// NaN counts as different, so it is written out and not silently replaced by the default on
// reading.
bool differs(float value, float fallback) {
  return value != fallback || std::isnan(value);
}

void write_value(std::string& out, std::string_view name, float value) {
  out += '@';
  out += name;
  put(out, value);
  out += '\n';
}

void write_timed(std::string& out, std::string_view name, const TimedCurve& timed) {
  // Left out only when the time is 0 and the curve is ease, so time 0 with a linear curve is still
  // written. Both values must match the defaults of a fresh envelope, or an omitted line would
  // read back differently.
  if (!differs(timed.time, 0.0f) && timed.curve == Curve::ease()) return;
  out += '@';
  out += name;
  put(out, timed.time);
  // The ease curve is implied: time 0.2 with ease becomes "@attack 0.2", and the reader keeps the
  // default curve.
  if (timed.curve != Curve::ease()) {
    out += ' ';
    out += curve_name(timed.curve);
  }
  out += '\n';
}

// Writes rate and depth together even if one is 0, because parse_lfo refuses fewer than two words.
void write_lfo(std::string& out, std::string_view name, const Lfo& lfo) {
  if (!differs(lfo.rate, 0.0f) && !differs(lfo.depth, 0.0f) && lfo.wave.empty()) return;
  out += '@';
  out += name;
  put(out, lfo.rate);
  put(out, lfo.depth);
  if (!lfo.wave.empty()) out += ' ' + lfo.wave;
  out += '\n';
}

}  // namespace

// Writes one line per harmonic and then the settings that differ from their defaults, in a form
// that Sound::parse reads. The fallback values passed to differs must equal the defaults of Sound,
// since a skipped line is read back as the default.
void Sound::serialize(std::string& out) const {
  for (const Harmonic& h : harmonics) {
    // Standard waves by name; anything else as an explicit drawn wave. The multiplier is written
    // whenever it is not 1, or when the name itself holds an "@".
    if (!is_standard_wave(h.wave)) out += "wave ";
    out += h.wave;
    // A wave named "a@b" at multiplier 1 becomes "wave a@b@1". Without the final "@1" the reader
    // would split the name and try to read "b" as the multiplier.
    if (differs(h.multiplier, 1.0f) || h.wave.find('@') != std::string::npos)
      out += '@' + format_float(h.multiplier);
    put(out, h.weight);
    if (differs(h.duty, 0.0f)) {
      out += " duty";
      put(out, h.duty);
    }
    out += '\n';
  }
  write_timed(out, "attack", envelope.attack);
  write_timed(out, "decay", envelope.decay);
  write_timed(out, "release", envelope.release);
  if (differs(envelope.sustain, 1.0f)) write_value(out, "sustain", envelope.sustain);
  if (differs(volume, 1.0f)) write_value(out, "volume", volume);
  if (differs(noise, 0.0f)) write_value(out, "noise", noise);
  if (differs(distortion, 0.0f)) write_value(out, "distortion", distortion);
  if (differs(detune, 0.0f)) write_value(out, "detune", detune);
  if (differs(vol_jitter, 0.0f)) write_value(out, "vol-jitter", vol_jitter);
  if (differs(duty_sweep, 0.0f)) write_value(out, "duty_sweep", duty_sweep);
  if (steps != 0) out += "@steps " + std::to_string(steps) + "\n";
  write_lfo(out, "vibrato", vibrato);
  write_lfo(out, "tremolo", tremolo);
  // One value off its default is enough to write both, as the reader demands the pair.
  if (differs(slide.amount, 0.0f) || differs(slide.time, 0.0f)) {
    out += "@slide";
    put(out, slide.amount);
    put(out, slide.time);
    out += '\n';
  }
  // Spells out all four values once the filter differs from the default, since the curve can only
  // be read after the envelope pair.
  if (filter != Filter{}) {
    out += "@filter";
    put(out, filter.cutoff);
    put(out, filter.env_amount);
    put(out, filter.env_time);
    out += ' ';
    out += curve_name(filter.curve);
    out += '\n';
  }
  if (!arpeggio.empty()) {
    out += "@arpeggio";
    for (float offset : arpeggio.offsets) put(out, offset);
    out += " rate";
    put(out, arpeggio.rate);
    out += '\n';
  }
  for (const SampleZone& zone : sample_zones) {
    out += "@sample \"" + zone.path + "\"";
    // Infinite bounds on both sides stand for no range. If either one is finite, both are written,
    // because the reader needs text on each side of "..".
    if (zone.low != -INFINITY || zone.high != INFINITY)
      out += " @" + format_float(zone.low) + ".." + format_float(zone.high);
    out += '\n';
  }
  if (voice) {
    out += "@voice " + voice->preset;
    // Skips a parameter that was never set but writes one that was set to 0. The keys must match
    // those in parse_voice.
    auto param = [&](const char* key, const std::optional<float>& value) {
      if (!value) return;
      out += ' ';
      out += key;
      put(out, *value);
    };
    param("formant-shift", voice->params.formant_shift);
    param("tilt", voice->params.tilt);
    param("breathiness", voice->params.breathiness);
    param("vibrato", voice->params.vibrato);
    // 0 stands for no ensemble, so a written "ensemble 0" is dropped here.
    if (voice->ensemble != 0) out += " ensemble " + std::to_string(voice->ensemble);
    out += '\n';
  }
}

// Only the waves of harmonics are renamed. Shorthands are already expanded by now, so renames meet
// the full wave name. Sample paths, voice presets and the waves of vibrato and tremolo stay as
// they are.
void Sound::rename_references(const document::RenameMap& renames) {
  for (Harmonic& harmonic : harmonics) document::rename(harmonic.wave, renames);
}

}  // namespace music::track
