// The director over the offline output as a device runs it, keeping everything it pulled, so that a test
// can find where a stinger is heard and listen to what sounds there.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "audio/audio.h"
#include "music/system/sound_system.h"
#include "util/sample_rate.h"

namespace lumarel::testing {

// The offline output as the device runs: pulled a device buffer at a time, with its latency.
struct Offline {
  music::system::SoundSystem sound = music::system::SoundSystem::offline(music::system::kDeviceBufferFrames);
  music::system::OfflineOutput out = *sound.offline_output();
};

// A run of the director from a restart: one update per 1/60 s of output pulled, each with `input`.
struct DirectorRun {
  Offline o;
  audio::Audio a;
  audio::MusicInput input;   // what the game tells the music at every update
  std::vector<float> heard;  // interleaved stereo, everything pulled

  explicit DirectorRun(audio::TrackSources tracks, bool silent_voice = false)
      : a(std::move(o.sound), std::move(tracks)) {
    a.set_voice_silenced(silent_voice);
    a.restart();
  }
  void frames(int steps) {
    for (int i = 0; i < steps; ++i) {
      auto block = o.out.pull(735);
      heard.insert(heard.end(), block.begin(), block.end());
      a.update(1.0f / 60, input);
    }
  }
  // Runs until the song `name` is heard at `beat` or later.
  void to(const char* name, float beat) {
    for (int i = 0; i < 60 * 20 && !(a.song() == name && a.song_beat() >= beat); ++i) frames(1);
    ASSERT_EQ(a.song(), name);
  }
  // The frame of the output where the latest scheduled stinger or taunt is heard.
  std::size_t heard_at() const {
    return heard.size() / 2 + static_cast<std::size_t>(std::lround(
                                  a.scheduled_stingers().back().seconds_ahead * util::kSampleRate));
  }
  // `seconds` of the output from frame `at`, mixed to mono (cut short where the output ends).
  std::vector<float> mono(std::size_t at, double seconds) const {
    std::vector<float> out;
    const std::size_t end = at + static_cast<std::size_t>(seconds * util::kSampleRate);
    for (std::size_t i = at; i < end && 2 * i + 1 < heard.size(); ++i)
      out.push_back(0.5f * (heard[2 * i] + heard[2 * i + 1]));
    return out;
  }
};

}  // namespace lumarel::testing
