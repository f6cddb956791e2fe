// "@effect" lines of layers.
#include "music/track/effect.h"

#include "music/track/limits.h"
#include "music/track/parse_support.h"

namespace music::track {

using namespace detail;

namespace {

// Reads the next word as a number; "effect '{effect}' missing {label}" when there is none.
struct Reader {
  // A reference, so the word list must outlive the Reader; the views in `words` and `effect` own
  // no text either.
  const Words& words;
  // Index of the next unread word, shared by each read, so the order of the calls decides which
  // value goes where.
  std::size_t at;
  std::string_view effect;
  std::size_t line;

  // The bound is tested before the index moves, so a short line gives the "missing" message, while
  // a word that is there but is no number gets parse_float's error under the same label.
  util::Result<float, ParseError> take_float(std::string_view label) {
    if (at >= words.size())
      return util::fail(err(line, "effect " + quote(effect) + " missing " + std::string(label)));
    return parse_float(words[at++], label, line);
  }
  bool more() const { return at < words.size(); }
};

// T must offer param, min_cutoff and max_cutoff. The `effect` argument serves only the message for
// a missing name; the cutoff messages take theirs from r.effect, so the caller keeps the two
// equal.
template <class T>
util::Result<Effect, ParseError> param_filter(Reader& r, std::string_view effect) {
  if (!r.more()) return util::fail(err(r.line, "effect " + quote(effect) + " needs a parameter name"));
  T filter;
  filter.param = std::string(r.words[r.at++]);
  LUMAREL_TRY(filter.min_cutoff, r.take_float("min cutoff"));
  LUMAREL_TRY(filter.max_cutoff, r.take_float("max cutoff"));
  return Effect{std::move(filter)};
}

}  // namespace

util::Result<void, ParseError> check_reverb_limits(float room_size, float predelay, std::size_t line) {
  // Written as a negated <= because any comparison with NaN is false: a plain > test would let NaN
  // through.
  if (!(room_size <= kMaxReverbRoom))
    return util::fail(err(line, "reverb room_size " + quote(format_float(room_size)) +
                                    " is past the largest (" + format_float(kMaxReverbRoom) + ")"));
  if (!(predelay <= kMaxReverbPredelay))
    return util::fail(err(line, "reverb predelay " + quote(format_float(predelay)) +
                                    " is past the largest (" + format_float(kMaxReverbPredelay) +
                                    " seconds)"));
  return {};
}

// The first word picks the branch, and each branch reads its values in the order they stand on the
// line. That order must match the Writer overload of the same type, or written text would read
// back with values swapped.
util::Result<Effect, ParseError> parse_effect(std::string_view text, std::size_t line) {
  const Words words = split_whitespace(text);
  if (words.empty()) return util::fail(err(line, "effect needs a type"));
  const std::string_view type = words[0];
  // Reading starts at 1 because word 0 is the type, which also serves as the name in messages.
  Reader r{words, 1, type, line};
  if (type == "lowpass" || type == "highpass") {
    const bool low = type == "lowpass";
    // Nothing has been read yet, so more() here means that words[1] exists. For "lowpass param
    // focus 400 4000" the index goes to 2, param_filter takes "focus" there, then 400 and 4000
    // from words 3 and 4.
    if (r.more() && words[1] == "param") {
      ++r.at;
      // Makes a short line say "lowpass param" instead of just "lowpass" in its error. Both names
      // are literals, so the view stays valid.
      r.effect = low ? "lowpass param" : "highpass param";
      return low ? param_filter<LowpassParam>(r, r.effect) : param_filter<HighpassParam>(r, r.effect);
    }
    LUMAREL_TRY(const float cutoff, r.take_float("cutoff"));
    return low ? Effect{Lowpass{cutoff}} : Effect{Highpass{cutoff}};
  }
  if (type == "echo") {
    Echo e;
    LUMAREL_TRY(e.delay, r.take_float("delay"));
    LUMAREL_TRY(e.feedback, r.take_float("feedback"));
    LUMAREL_TRY(e.mix, r.take_float("mix"));
    return Effect{e};
  }
  if (type == "delay_sync") {
    DelaySync e;
    LUMAREL_TRY(e.beats, r.take_float("beats"));
    LUMAREL_TRY(e.feedback, r.take_float("feedback"));
    LUMAREL_TRY(e.mix, r.take_float("mix"));
    return Effect{e};
  }
  if (type == "tremolo") {
    TremoloEffect e;
    LUMAREL_TRY(e.rate, r.take_float("rate"));
    LUMAREL_TRY(e.depth, r.take_float("depth"));
    return Effect{e};
  }
  if (type == "bitcrusher") {
    Bitcrusher e;
    LUMAREL_TRY(e.bits, r.take_float("bits"));
    return Effect{e};
  }
  if (type == "compressor") {
    Compressor e;
    LUMAREL_TRY(e.threshold, r.take_float("threshold"));
    LUMAREL_TRY(e.ratio, r.take_float("ratio"));
    LUMAREL_TRY(e.attack, r.take_float("compressor attack"));
    LUMAREL_TRY(e.release, r.take_float("compressor release"));
    return Effect{e};
  }
  if (type == "eq") {
    Eq e;
    LUMAREL_TRY(e.low_db, r.take_float("low_db"));
    LUMAREL_TRY(e.high_db, r.take_float("high_db"));
    LUMAREL_TRY(e.low_freq, r.take_float("eq low_freq"));
    LUMAREL_TRY(e.high_freq, r.take_float("eq high_freq"));
    return Effect{e};
  }
  if (type == "reverb") {
    // Must come before words[1] is looked at below, since the line may hold nothing but the type.
    if (!r.more()) return util::fail(err(line, "effect 'reverb' missing room_size"));
    // A first argument that is not a number names a "# Reverb" preset.
    if (!read_float(words[1])) return Effect{ReverbPresetRef{std::string(words[1])}};
    // Starts from the struct's defaults, and the optional values are positional. "reverb 2 0.7"
    // gives room_size 2 and decay 0.7 and keeps mix 0.3 and predelay 0; setting predelay takes all
    // four values.
    Reverb e;
    LUMAREL_TRY(e.room_size, r.take_float("room_size"));
    if (r.more()) {
      LUMAREL_TRY(e.decay, r.take_float("decay"));
    }
    if (r.more()) {
      LUMAREL_TRY(e.mix, r.take_float("mix"));
    }
    if (r.more()) {
      LUMAREL_TRY(e.predelay, r.take_float("reverb predelay"));
    }
    // Runs after the last optional read so that a predelay given on the line is tested, not just
    // the default.
    LUMAREL_CHECK(check_reverb_limits(e.room_size, e.predelay, line));
    return Effect{e};
  }
  return util::fail(err(line, "unknown effect " + quote(type)));
}

namespace {

// Visitor that turns an effect back into the words parse_effect reads. There is no catch-all
// overload, so a new Effect alternative will not compile until it gets one here; the parser's
// chain of type names gives no such warning.
struct Writer {
  std::string out;
  void operator()(const Lowpass& e) {
    out = "lowpass";
    put(out, e.cutoff);
  }
  void operator()(const LowpassParam& e) {
    // The "param" word is what makes the parser choose the bound filter over the plain one.
    out = "lowpass param " + e.param;
    put(out, e.min_cutoff);
    put(out, e.max_cutoff);
  }
  void operator()(const Highpass& e) {
    out = "highpass";
    put(out, e.cutoff);
  }
  void operator()(const HighpassParam& e) {
    out = "highpass param " + e.param;
    put(out, e.min_cutoff);
    put(out, e.max_cutoff);
  }
  void operator()(const Echo& e) {
    out = "echo";
    put(out, e.delay);
    put(out, e.feedback);
    put(out, e.mix);
  }
  void operator()(const DelaySync& e) {
    out = "delay_sync";
    put(out, e.beats);
    put(out, e.feedback);
    put(out, e.mix);
  }
  void operator()(const TremoloEffect& e) {
    out = "tremolo";
    put(out, e.rate);
    put(out, e.depth);
  }
  void operator()(const Bitcrusher& e) {
    out = "bitcrusher";
    put(out, e.bits);
  }
  void operator()(const Compressor& e) {
    out = "compressor";
    put(out, e.threshold);
    put(out, e.ratio);
    put(out, e.attack);
    put(out, e.release);
  }
  void operator()(const Eq& e) {
    out = "eq";
    put(out, e.low_db);
    put(out, e.high_db);
    put(out, e.low_freq);
    put(out, e.high_freq);
  }
  // Writes all four values even where they equal the defaults, so a line that gave only room_size
  // comes back longer but reads as the same effect.
  void operator()(const Reverb& e) {
    out = "reverb";
    put(out, e.room_size);
    put(out, e.decay);
    put(out, e.mix);
    put(out, e.predelay);
  }
  void operator()(const ReverbPresetRef& e) { out = "reverb " + e.preset; }
};

}  // namespace

std::string effect_text(const Effect& effect) {
  Writer writer;
  // The visitor is passed as a named object because the text stays in its `out` member after the
  // visit.
  std::visit(writer, effect);
  return writer.out;
}

}  // namespace music::track
