// SoundBank: how all playback code finds document objects by name.
//
// Every lookup takes an exact, case-sensitive name and returns the first object of that name, or
// nullptr. Pointers stay valid as long as the bank's documents live. Lookups are read-only and safe
// from any number of threads at once (layer rendering calls them from one worker per layer).
#pragma once

#include <string_view>
#include <vector>

#include "music/synth/tables.h"
#include "music/track/layer.h"
#include "music/track/motif.h"
#include "music/track/program.h"
#include "music/track/reverb_preset.h"
#include "music/track/sections.h"
#include "music/track/sound.h"
#include "music/track/tuning.h"
#include "music/track/wave_point.h"

namespace music::render {

class SoundBank : public synth::WaveLookup {
 public:
  virtual const track::Sound* sound(std::string_view name) const = 0;
  // The points of a drawn wave (synth::WaveLookup).
  const std::vector<track::WavePoint>* wave(std::string_view name) const override = 0;
  virtual const track::Layer* layer(std::string_view name) const = 0;
  virtual const track::Motif* motif(std::string_view name) const = 0;
  virtual const track::Tuning* tuning(std::string_view name) const = 0;
  virtual const track::ReverbPreset* reverb_preset(std::string_view name) const = 0;
};

// The bank over the resolved sections of a document (linear search). Holds a reference: the sections
// (or the program) must outlive the bank.
class DocumentBank final : public SoundBank {
 public:
  explicit DocumentBank(const track::TrackSections& sections) : sections_(&sections) {}
  explicit DocumentBank(const track::SongProgram& program) : sections_(&program.document.sections) {}

  const track::Sound* sound(std::string_view name) const override;
  const std::vector<track::WavePoint>* wave(std::string_view name) const override;
  const track::Layer* layer(std::string_view name) const override;
  const track::Motif* motif(std::string_view name) const override;
  const track::Tuning* tuning(std::string_view name) const override;
  const track::ReverbPreset* reverb_preset(std::string_view name) const override;

 private:
  const track::TrackSections* sections_;
};

}  // namespace music::render
