// Sound lookup with the standard-waveform fallback instruments.
#include "music/render/sounds.h"

#include "music/synth/waveform.h"

namespace music::render {

std::optional<track::Sound> default_instrument(std::string_view name) {
  if (!synth::is_standard_waveform(name)) return std::nullopt;
  // The wave name goes in as the only harmonic, so the check above keeps unknown names out of the
  // sound.
  track::Sound sound;
  sound.harmonics.push_back(track::Harmonic{std::string(name), 1.0f, 1.0f, 0.0f});
  sound.envelope.attack = {0.004f, track::Curve::linear()};
  sound.envelope.decay = {0.04f, track::Curve::ease()};
  sound.envelope.release = {0.0f, track::Curve::ease()};
  sound.envelope.sustain = 1.0f;
  sound.filter.curve = track::Curve::ease();
  sound.volume = 0.4f;
  return sound;
}

util::Result<track::Sound, PlayerError> resolve_sound(const SoundBank& bank, std::string_view name) {
  // The bank comes first, so a song that defines its own "sine" replaces the default instrument.
  // The copy lets both branches return a sound by value, independent of the bank.
  if (const track::Sound* sound = bank.sound(name)) return *sound;
  if (auto sound = default_instrument(name)) return std::move(*sound);
  return util::fail(PlayerError::unknown_sound(std::string(name)));
}

}  // namespace music::render
