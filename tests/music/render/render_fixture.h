// A small in-memory document for layer rendering tests: sections filled in code, a real DocumentBank.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "music/render/bank.h"
#include "music/render/render.h"
#include "music/track/sections.h"

namespace music::render::testing {

// All three envelope times are zero, so a note keeps one level and stops at its written end. One
// beat at 120 bpm then renders as exactly 22050 frames, which the size checks rely on. Tests that
// need a tail set a release on the returned copy.
inline track::Sound sine_sound(float volume = 1.0f) {
  track::Sound s;
  s.harmonics.push_back(track::Harmonic{"sine", 1.0f, 1.0f, 0.0f});
  s.envelope.attack = {0.0f, track::Curve::linear()};
  s.envelope.decay = {0.0f, track::Curve::linear()};
  s.envelope.release = {0.0f, track::Curve::linear()};
  s.volume = volume;
  return s;
}

inline track::Layer layer_of(std::string name, std::vector<track::Note> notes) {
  track::Layer layer;
  layer.name = std::move(name);
  layer.notes = std::move(notes);
  return layer;
}

// 120 bpm, constant: one beat is half a second.
inline track::Tempo tempo120() {
  // The fields are bpm, ratio and the song length in beats.
  return track::Tempo{120.0f, 1.0f, 16.0f};
}

// The bank is built before any item is added, so tests rely on it finding items pushed into
// sections later. Members initialise in declaration order, so sections must stay above bank.
struct Doc {
  track::TrackSections sections;
  DocumentBank bank{sections};

  void sound(std::string name, track::Sound s) {
    sections.sounds.items.push_back({std::move(name), std::move(s), {}});
  }
  void layer(track::Layer l) {
    // Copied first, because moving the layer below would take its name along.
    std::string name = l.name;
    sections.layers.items.push_back({std::move(name), std::move(l), {}});
  }
  void motif(std::string name, std::vector<track::Note> notes) {
    track::Motif m;
    m.notes = std::move(notes);
    sections.motifs.items.push_back({std::move(name), std::move(m), {}});
  }
  void reverb(std::string name, track::ReverbPreset p) {
    sections.reverb_presets.items.push_back({std::move(name), p, {}});
  }
  // The lookup is dereferenced unchecked, so the name must have been added before.
  const track::Layer& get_layer(const std::string& name) const { return *sections.layers.get(name); }
};

inline float peak_of(const std::vector<float>& b, std::size_t channel_offset = 0, std::size_t stride = 1) {
  float p = 0.0f;
  for (std::size_t i = channel_offset; i < b.size(); i += stride) p = std::max(p, std::fabs(b[i]));
  return p;
}

// Buffers interleave left and right, so c is 0 or 1 and the step is two.
inline std::vector<float> channel(const std::vector<float>& b, int c) {
  std::vector<float> out;
  for (std::size_t i = static_cast<std::size_t>(c); i < b.size(); i += 2) out.push_back(b[i]);
  return out;
}

}  // namespace music::render::testing
