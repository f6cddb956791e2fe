// How long a song is: its explicit length, else where the content of its layers ends.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "music/render/render.h"
#include "util/frames.h"

namespace music::render {

float layer_content_end_recursive(const SoundBank& bank, const track::Layer& layer,
                                  std::vector<std::string>& stack) {
  float end = 0.0f;
  for (const auto& note : layer.notes) end = std::max(end, note.start + note.duration());
  for (const auto& instance : layer.motif_instances) {
    if (const track::Motif* motif = bank.motif(instance.motif)) {
      float motif_end = 0.0f;
      for (const auto& note : motif->notes) motif_end = std::max(motif_end, note.start + note.duration());
      end = std::max(end, instance.start + motif_end);
    }
  }
  for (const auto& instance : layer.subtrack_instances) {
    if (std::find(stack.begin(), stack.end(), instance.layer) != stack.end()) continue;
    const track::Layer* sub = bank.layer(instance.layer);
    if (!sub) continue;
    stack.push_back(instance.layer);
    end = std::max(end, instance.start + layer_content_end_recursive(bank, *sub, stack));
    stack.pop_back();
  }
  return end;
}

float song_length(const track::Song& song, std::span<const track::Layer* const> layers,
                  const SoundBank& bank) {
  if (song.length) return *song.length;
  float length = 0.0f;
  for (const track::Layer* layer : layers) {
    if (!layer) continue;
    std::vector<std::string> stack{layer->name};
    length = std::max(length, layer_content_end_recursive(bank, *layer, stack));
  }
  return length;
}

std::uint64_t song_end_frame(const track::Tempo& tempo, double beats) {
  return util::frames_from_seconds(tempo.seconds_at(beats));
}

}  // namespace music::render
