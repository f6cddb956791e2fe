// How long the music takes to answer the game: the time from a parameter crossing a jump's threshold to the
// first frame of the song it leads to, over the embedded song set, for crossings spread evenly over a
// pass of the song they happen in. Prints the median and the worst answer per case.
//
// The player runs as in the game: the offline output with the device's buffer (the mixer a buffer ahead
// of the ear), one update per 735 frames pulled. Each song starts at its parameter defaults with the
// values below, so that it repeats itself until the crossing. The answer is read from the song the player
// has adopted after each update, so it is exact to one game frame (17 ms).
//
//   bench_answer_times
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/main_graph.h"
#include "music/player/song_player.h"
#include "music/system/retire.h"
#include "music/system/sound_system.h"
#include "music/track/program.h"
#include "util/memory.h"
#include "util/sample_rate.h"

namespace {

using namespace music;

constexpr std::size_t kFrame = 735;
constexpr double kStepSeconds = 0.2;  // between the crossings tried
constexpr double kGiveUpSeconds = 40;

struct Case {
  const char* from;
  render::Params before;  // keeps `from` repeating itself
  const char* param;
  float value;
  const char* target;
};

// Seconds from the crossing at `cross` seconds into `from` to the first frame of `target`; negative when
// it never came.
double answer(const player::SharedProgram& program, const Case& c, double cross) {
  system::SoundSystem sound = system::SoundSystem::offline(system::kDeviceBufferFrames);
  system::OfflineOutput out = *sound.offline_output();
  player::SongPlayer p;
  p.params() = c.before;
  if (!p.play(sound, program, c.from)) return -1;
  const auto cross_frame = static_cast<std::size_t>(cross * util::kSampleRate);
  std::size_t pulled = 0;
  while (pulled < (cross + kGiveUpSeconds) * util::kSampleRate) {
    if (pulled >= cross_frame) p.params()[c.param] = c.value;
    out.pull(kFrame);
    pulled += kFrame;
    if (!p.update(sound)) return -1;
    if (p.current_song() && *p.current_song() == c.target && p.position() > 0.05) {
      // The new song (entered at its beat 0) has been heard for position() seconds: it started to sound
      // that long before what has been pulled.
      const double started = static_cast<double>(pulled) / util::kSampleRate - p.position();
      system::collect_retired();
      return started - static_cast<double>(cross_frame) / util::kSampleRate;
    }
  }
  system::collect_retired();
  return -1;
}

}  // namespace

int main() {
  util::keep_freed_memory();
  std::vector<track::Source> sources;
  for (const auto& t : audio::embedded_tracks()) sources.emplace_back(t.name, t.text);
  auto loaded = track::SongProgram::from_sources(audio::kMainGraphEntry, sources);
  if (!loaded) {
    std::fprintf(stderr, "the song set does not load: %s\n", loaded.error().message().c_str());
    return 1;
  }
  const player::SharedProgram program = std::make_shared<const track::SongProgram>(std::move(*loaded));
  const render::Params held{{"fury", 0.3f}, {"risk", 0.2f}, {"act", 1.0f}};
  const Case cases[] = {
      {"verse", held, "fury", 0.7f, "rush"},
      {"verse", held, "risk", 0.6f, "wire"},
      {"verse", held, "boss", 1.0f, "boss"},
      {"rush", {{"fury", 0.6f}}, "boss", 1.0f, "boss"},
      {"wire", {{"risk", 0.5f}}, "boss", 1.0f, "boss"},
      {"bridge", held, "boss", 1.0f, "boss"},
  };
  std::printf("%-8s %-14s %-8s %9s %9s %9s %5s\n", "from", "crossing", "to", "median_s", "worst_s", "best_s",
              "runs");
  for (const Case& c : cases) {
    const track::Song* song = program->resolve_song(c.from);
    const double pass =
        song ? song->tempo_curve(song->length.value_or(16)).seconds_at(song->length.value_or(16)) : 8.0;
    std::vector<double> times;
    int missed = 0;
    for (double cross = 0.5; cross < 0.5 + pass; cross += kStepSeconds) {
      const double t = answer(program, c, cross);
      if (t < 0)
        ++missed;
      else
        times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    const std::string crossing = std::string(c.param) + "=" + std::to_string(c.value).substr(0, 3);
    if (times.empty()) {
      std::printf("%-8s %-14s %-8s never answered (%d runs)\n", c.from, crossing.c_str(), c.target, missed);
      continue;
    }
    std::printf("%-8s %-14s %-8s %9.2f %9.2f %9.2f %5zu%s\n", c.from, crossing.c_str(), c.target,
                times[times.size() / 2], times.back(), times.front(), times.size(),
                missed ? " (some never answered)" : "");
  }
  return 0;
}
