// Tuning blocks, step ratios and the tuning writer.
#include "music/track/tuning.h"

#include <cmath>
#include <limits>

#include "music/track/parse_support.h"

namespace music::track {

using namespace detail;

// Divides every ratio by the first so that step 0 has ratio 1: {2, 3, 4} becomes {1, 1.5, 2}. An
// empty list becomes the single ratio 1.
Tuning Tuning::from_ratios(float period, std::vector<float> ratios) {
  Tuning tuning;
  tuning.period = period;
  if (ratios.empty()) ratios.push_back(1.0f);
  // A copy, because the loop below overwrites ratios[0] on its first pass. A first ratio of 0
  // divides by 1 instead, which leaves the list as given.
  const float first = ratios[0] == 0.0f ? 1.0f : ratios[0];
  for (float& ratio : ratios) ratio /= first;
  tuning.ratios = std::move(ratios);
  return tuning;
}

// Ratio i is period^(i / steps): with 12 steps and period 2, step 7 is 2^(7/12), about 1.498. The
// period itself is not stored; ratio() reaches it by moving to the next repetition.
Tuning Tuning::equal(std::uint32_t steps, float period) {
  Tuning tuning;
  tuning.period = period;
  tuning.ratios.clear();
  for (std::uint32_t i = 0; i < steps; ++i)
    tuning.ratios.push_back(std::pow(period, static_cast<float>(i) / static_cast<float>(steps)));
  if (tuning.ratios.empty()) tuning.ratios.push_back(1.0f);
  return tuning;
}

// Splits the step into whole periods, an index into the list and a fraction. Flooring keeps the
// index from going negative below the root: in 12 equal steps of period 2, step -1 is repetition
// -1 and index 11, so 0.5 * 1.888 = 0.944.
float Tuning::ratio(float step) const {
  const std::size_t count = std::max<std::size_t>(ratios.size(), 1);
  const float n = static_cast<float>(count);
  auto at = [&](std::size_t i) { return i < ratios.size() ? ratios[i] : 1.0f; };
  const float repetitions = std::floor(step / n);
  const float rest = step - repetitions * n;
  const float whole = std::floor(rest);
  // Must come before the cast below: converting NaN or infinity to an integer is undefined. An
  // infinite step arrives here as NaN.
  if (!std::isfinite(whole)) return std::numeric_limits<float>::quiet_NaN();
  // Rounding can leave rest a hair below n; keep the index inside the list.
  const std::size_t index = std::min(static_cast<std::size_t>(std::max(whole, 0.0f)), count - 1);
  const float base = std::pow(period, repetitions) * at(index);
  const float fraction = rest - whole;
  if (fraction <= 0.0f) return base;
  // After the last ratio comes the first one of the next period.
  const float next = index + 1 < count ? at(index + 1) : period * at(0);
  // Interpolates in pitch, not in frequency: halfway between 1 and 1.5 is sqrt(1.5), about 1.225.
  return base * std::pow(next / at(index), fraction);
}

// The step count if serialize() can write the tuning as one "equal" line. That line carries no
// period, so only period 2 qualifies.
std::optional<std::uint32_t> equal_steps(const Tuning& tuning) {
  if (std::abs(tuning.period - 2.0f) > std::numeric_limits<float>::epsilon()) return std::nullopt;
  const std::size_t n = tuning.ratios.size();
  if (n < 2 || n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i) {
    const double expected = std::exp2(static_cast<double>(i) / static_cast<double>(n));
    // The tolerance is relative, and the negated test also rejects a NaN ratio.
    if (!(std::abs(tuning.ratios[i] - expected) <= expected * 0.00001)) return std::nullopt;
  }
  return static_cast<std::uint32_t>(n);
}

util::Result<float, ParseError> parse_ratio(std::string_view text, std::size_t line) {
  if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    LUMAREL_TRY(const float numerator, parse_float(text.substr(0, slash), "ratio numerator", line));
    LUMAREL_TRY(const float denominator, parse_float(text.substr(slash + 1), "ratio denominator", line));
    if (denominator == 0.0f) return util::fail(err(line, "ratio has zero denominator"));
    return numerator / denominator;
  }
  return parse_float(text, "ratio", line);
}

util::Result<void, ParseError> apply_tuning_line(Tuning& tuning, std::string_view text, std::size_t line) {
  const Words words = split_whitespace(text);
  if (words.empty()) return util::fail(err(line, "empty tuning line"));
  if (words[0] == "equal") {
    if (words.size() < 2) return util::fail(err(line, "equal needs a step count"));
    auto steps = read_u32(words[1]);
    // Each step is one ratio: a count far beyond any scale would only exhaust memory.
    if (!steps || *steps == 0 || *steps > 4096)
      return util::fail(err(line, "invalid step count " + quote(words[1])));
    // Replaces ratios read so far and divides the period known at this point, so "period 3" has to
    // precede "equal 13" to split 3 into 13 steps.
    tuning.ratios = Tuning::equal(*steps, tuning.period).ratios;
    return {};
  }
  if (words[0] == "period") {
    if (words.size() < 2) return util::fail(err(line, "period needs a ratio"));
    LUMAREL_TRY(tuning.period, parse_ratio(words[1], line));
    return {};
  }
  // Passes the whole line, so words after the ratio reach the number parser instead of being
  // dropped.
  LUMAREL_TRY(const float ratio, parse_ratio(text, line));
  tuning.ratios.push_back(ratio);
  return {};
}

void normalize_tuning(Tuning& tuning) {
  if (tuning.ratios.empty()) {
    tuning.ratios.push_back(1.0f);
    return;
  }
  const float first = tuning.ratios[0];
  // Only a finite first ratio other than 0 scales the others: divided by itself, an infinite one would
  // make every ratio not a number, and the written tuning would read back as another.
  if (first == 0.0f || first == 1.0f || !std::isfinite(first)) return;
  for (float& ratio : tuning.ratios) ratio /= first;
}

util::Result<Tuning, document::ParseError> Tuning::parse(const std::vector<std::string>& lines) {
  Tuning tuning;
  // Ratio lines append, so the list has to start empty.
  tuning.ratios.clear();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = trim(lines[i]);
    if (line.empty()) continue;
    if (auto ok = apply_tuning_line(tuning, line, i + 1); !ok)
      return util::fail(at_line(i + 1, std::move(ok).error()));
  }
  // Runs after the last line, since "equal" may still replace the first ratio.
  normalize_tuning(tuning);
  return tuning;
}

util::Result<Tuning, document::ParseError> Tuning::parse_nested(const document::Instance& block) {
  auto tuning = parse(block.lines);
  if (!tuning) return util::fail(document::shifted(std::move(tuning).error(), block.line));
  return tuning;
}

void Tuning::serialize(std::string& out) const {
  if (auto steps = equal_steps(*this)) {
    out += "equal " + std::to_string(*steps) + "\n";
    return;
  }
  if (period != 2.0f || std::isnan(period)) {
    out += "period " + format_float(period) + "\n";
  }
  for (float ratio : ratios) out += format_float(ratio) + "\n";
}

}  // namespace music::track
