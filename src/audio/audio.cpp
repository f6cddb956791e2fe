#include "audio/audio.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "music/system/sound_system.h"

namespace audio {

namespace {
constexpr float kBeatsPerSecond = 2.2f;  // 132 bpm, the tempo of the game songs
constexpr float kSlowDownSeconds = 1.1f;
constexpr float kTapeStopSeconds = 1.6f;
constexpr float kStartVolume = 0.25f;
const std::vector<Cue> kNoCues;
}  // namespace

struct Audio::Impl {
  explicit Impl(music::system::SoundSystem s, TrackSources t) : sound(std::move(s)), tracks(std::move(t)) {}

  music::system::SoundSystem sound;
  TrackSources tracks;
  std::map<std::string, float, std::less<>> params;
  bool ending = false;
  float ending_timer = 0;
  std::map<std::string, std::vector<Cue>, std::less<>> cues;
  float clock = 0;
  double last_position = 0;
  float slow_timer = 0;
  float base_speed = 1;
  float applied_speed = 1;
  float key_offset = 0;
  float music_volume = kStartVolume;
  float effects_volume = kStartVolume;
  bool music_running = false;

  void set(std::string_view name, float value) {
    auto it = params.find(name);
    if (it == params.end())
      params.emplace(std::string(name), value);
    else
      it->second = value;
  }
};

Audio::Audio() : Audio(music::system::SoundSystem::open()) {}

Audio::Audio(music::system::SoundSystem sound, TrackSources tracks)
    : impl_(std::make_unique<Impl>(std::move(sound), std::move(tracks))) {
  play_menu();
}

Audio::~Audio() = default;
Audio::Audio(Audio&&) noexcept = default;
Audio& Audio::operator=(Audio&&) noexcept = default;

void Audio::restart() {
  Impl& a = *impl_;
  a.ending = false;
  a.ending_timer = 0;
  a.clock = 0;
  a.slow_timer = 0;
  a.base_speed = 1;
  a.applied_speed = 1;
  a.key_offset = 0;
  for (const char* name : {"combat", "boss", "rage", "swarm", "barrage", "risk", "fury", "dread", "focus"})
    a.set(name, 0.0f);
  a.set("act", 1.0f);
}

void Audio::update(float dt) {
  Impl& a = *impl_;
  a.clock += dt;
  float f = 1;
  if (a.ending) {
    a.ending_timer = std::max(a.ending_timer - dt, 0.0f);
    float k = a.ending_timer / kTapeStopSeconds;
    f = k * k;
  } else {
    if (a.slow_timer > 0) a.slow_timer = std::max(a.slow_timer - dt, 0.0f);
    if (a.slow_timer > 0) {
      float k = 1 - a.slow_timer / kSlowDownSeconds;
      f = 0.55f + 0.45f * k * k;
    }
  }
  float speed = a.base_speed * f;
  if (std::fabs(speed - a.applied_speed) > 0.01f) a.applied_speed = speed;
  a.music_running = false;
}

void Audio::set_combat(float value) {
  impl_->set("combat", value);
}
void Audio::set_focus(float value) {
  impl_->set("focus", value);
}
void Audio::set_rage(float value) {
  impl_->set("rage", value);
}
void Audio::set_boss(std::uint32_t act) {
  impl_->set("boss", static_cast<float>(act));
}
void Audio::set_act(std::uint32_t act) {
  impl_->set("act", static_cast<float>(act));
}
void Audio::set_pulse(std::string_view name, float value) {
  impl_->set(name, value);
}
const std::map<std::string, float, std::less<>>& Audio::parameters() const {
  return impl_->params;
}

void Audio::set_music_volume(float volume) {
  impl_->music_volume = std::clamp(volume, 0.0f, 1.0f);
}
float Audio::music_volume() const {
  return impl_->music_volume;
}
void Audio::set_effects_volume(float volume) {
  impl_->effects_volume = std::clamp(volume, 0.0f, 1.0f);
}
float Audio::effects_volume() const {
  return impl_->effects_volume;
}

float Audio::beat() const {
  return kBeatsPerSecond * impl_->clock;
}
std::optional<float> Audio::song_beat() const {
  return std::nullopt;
}
double Audio::position() const {
  return 0.0;
}
bool Audio::music_running() const {
  return impl_->music_running;
}
bool Audio::has_output() const {
  return impl_->sound.has_output();
}

const std::vector<Cue>& Audio::current_cues() const {
  return cues_of("verse");
}
const std::vector<Cue>& Audio::cues_of(std::string_view song) const {
  auto it = impl_->cues.find(song);
  return it == impl_->cues.end() ? kNoCues : it->second;
}
std::vector<float> Audio::layer_levels() const {
  return {};
}
float Audio::master_peak() const {
  return 0;
}
float Audio::master_level() const {
  return 0;
}
std::optional<std::string> Audio::subtitle() const {
  return std::nullopt;
}

void Audio::stinger(StingerKind) {}
float Audio::taunt(std::uint32_t) {
  return 0;
}
void Audio::pop() {}
void Audio::shot() {}
void Audio::tick() {}
void Audio::graze() {}

void Audio::pause() {}
void Audio::resume() {}
void Audio::play_menu() {
  impl_->music_running = false;
}

void Audio::set_base_speed(float speed) {
  impl_->base_speed = speed;
}
float Audio::base_speed() const {
  return impl_->base_speed;
}
void Audio::start_slow_down() {
  impl_->slow_timer = kSlowDownSeconds;
}
void Audio::set_slow_timer(float seconds) {
  impl_->slow_timer = std::max(seconds, 0.0f);
}
float Audio::slow_timer() const {
  return impl_->slow_timer;
}
void Audio::start_tape_stop() {
  set_ending(true, kTapeStopSeconds);
}
void Audio::set_ending(bool ending, float timer_seconds) {
  impl_->ending = ending;
  impl_->ending_timer = std::max(timer_seconds, 0.0f);
}
bool Audio::ending() const {
  return impl_->ending;
}
float Audio::ending_timer() const {
  return impl_->ending_timer;
}
void Audio::set_key_offset(float semitones) {
  impl_->key_offset = semitones;
}
float Audio::key_offset() const {
  return impl_->key_offset;
}
float Audio::clock() const {
  return impl_->clock;
}
float Audio::applied_speed() const {
  return impl_->applied_speed;
}

}  // namespace audio
