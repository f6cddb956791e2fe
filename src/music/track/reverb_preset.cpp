// Reverb preset blocks.
#include "music/track/reverb_preset.h"

#include "music/track/effect.h"
#include "music/track/parse_support.h"

namespace music::track {

using namespace detail;

// Reads the key and value lines of a reverb block into a preset and writes a preset back as such
// lines. parse starts from the defaults and overwrites one field per line, parse_nested moves its
// error lines to the block's place in the document, and serialize writes every field, defaults
// included.
util::Result<ReverbPreset, document::ParseError> ReverbPreset::parse(const std::vector<std::string>& lines) {
  ReverbPreset preset;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = trim(lines[i]);
    if (line.empty()) continue;
    auto [key, value_text] = split_first_word(line);
    // Stays null when no key matches, which is how an unknown key is detected. A repeated key
    // overwrites the earlier value.
    float* target = nullptr;
    if (key == "room_size") target = &preset.room_size;
    if (key == "decay") target = &preset.decay;
    if (key == "mix") target = &preset.mix;
    if (key == "predelay") target = &preset.predelay;
    if (!target) return util::fail(at_line(i + 1, err(i + 1, "unknown reverb key " + quote(key))));
    auto value = read_float(value_text);
    if (!value) return util::fail(at_line(i + 1, err(i + 1, "invalid reverb value " + quote(value_text))));
    *target = *value;
    // Checked after each line, not once at the end, so the error carries the line that broke the
    // limit.
    if (auto ok = check_reverb_limits(preset.room_size, preset.predelay, i + 1); !ok)
      return util::fail(at_line(i + 1, std::move(ok).error()));
  }
  return preset;
}

util::Result<ReverbPreset, document::ParseError> ReverbPreset::parse_nested(const document::Instance& block) {
  auto preset = parse(block.lines);
  if (!preset) return util::fail(document::shifted(std::move(preset).error(), block.line));
  return preset;
}

void ReverbPreset::serialize(std::string& out) const {
  out += "room_size " + format_float(room_size) + "\n";
  out += "decay " + format_float(decay) + "\n";
  out += "mix " + format_float(mix) + "\n";
  out += "predelay " + format_float(predelay) + "\n";
}

}  // namespace music::track
