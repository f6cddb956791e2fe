// How long a song is: its explicit length, else where the content of its layers ends.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "music/render/render.h"
#include "music/track/limits.h"
#include "util/frames.h"
#include "util/sample_rate.h"

namespace music::render {

namespace {

// Content ends are remembered per layer name, so a sub-layer placed many times (or by layers that place
// each other twice over) is measured once; sub-tracks nested past the deepest a layer may go are not
// followed, since such a layer cannot render.
float content_end(const SoundBank& bank, const track::Layer& layer, std::vector<std::string>& stack,
                  std::map<std::string, float, std::less<>>& memo) {
  float end = 0.0f;
  for (const auto& note : layer.notes) end = std::max(end, note.start + note.duration());
  for (const auto& instance : layer.motif_instances) {
    if (const track::Motif* motif = bank.motif(instance.motif)) {
      float motif_end = 0.0f;
      for (const auto& note : motif->notes) motif_end = std::max(motif_end, note.start + note.duration());
      end = std::max(end, instance.start + motif_end);
    }
  }
  if (stack.size() > track::kMaxSubtrackDepth) return end;
  for (const auto& instance : layer.subtrack_instances) {
    if (std::find(stack.begin(), stack.end(), instance.layer) != stack.end()) continue;
    const track::Layer* sub = bank.layer(instance.layer);
    if (!sub) continue;
    float sub_end = 0.0f;
    if (auto it = memo.find(instance.layer); it != memo.end()) {
      sub_end = it->second;
    } else {
      stack.push_back(instance.layer);
      sub_end = content_end(bank, *sub, stack, memo);
      stack.pop_back();
      memo.emplace(instance.layer, sub_end);
    }
    end = std::max(end, instance.start + sub_end);
  }
  return end;
}

}  // namespace

float layer_content_end_recursive(const SoundBank& bank, const track::Layer& layer,
                                  std::vector<std::string>& stack) {
  std::map<std::string, float, std::less<>> memo;
  return content_end(bank, layer, stack, memo);
}

float song_length(const track::Song& song, std::span<const track::Layer* const> layers,
                  const SoundBank& bank) {
  // An explicit length wins even when the content runs past it.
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
