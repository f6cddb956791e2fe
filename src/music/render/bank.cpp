/*
 * Forwards each lookup to the section list of the matching kind, so the results point into the
 * document itself and nothing is copied or cached here.
 */
#include "music/render/bank.h"

namespace music::render {

const track::Sound* DocumentBank::sound(std::string_view name) const {
  return sections_->sounds.get(name);
}

const std::vector<track::WavePoint>* DocumentBank::wave(std::string_view name) const {
  const track::Wave* wave = sections_->waves.get(name);
  // Hands out the address of the vertex list inside the found wave, so a null result means no such
  // wave, while an empty list is still non-null.
  return wave ? &wave->vertices : nullptr;
}

const track::Layer* DocumentBank::layer(std::string_view name) const {
  return sections_->layers.get(name);
}

const track::Motif* DocumentBank::motif(std::string_view name) const {
  return sections_->motifs.get(name);
}

const track::Tuning* DocumentBank::tuning(std::string_view name) const {
  return sections_->tunings.get(name);
}

const track::ReverbPreset* DocumentBank::reverb_preset(std::string_view name) const {
  return sections_->reverb_presets.get(name);
}

}  // namespace music::render
