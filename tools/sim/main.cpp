// lumarel-sim: the game without a window.
//
//   lumarel-sim [--seconds S] [--bot idle|fire|hold|graze] [--audio-out FILE.wav] [--silent-voice]
//               [--screenshot FRAME:FILE.png]... [--name NAME] [--assist] [--seed N]
//
// Runs the real Game at a fixed 1/60 s step with the real audio director on the offline output, pulling
// 735 frames (44,100 / 60) per step, so that game and music advance in lockstep and every run with the same
// arguments prints the same lines. On the title screen it confirms START RUN; it stops at a game over, at
// the end of the epilogue or after S seconds. Standard output gets one line per event with the game time
// and a summary; standard error gets the wall time of Game::update, which differs from run to run: its
// distribution and slowest steps (app/frame_stats.h), not counting the time a step waits for a song render
// (this output is pulled faster than real time, so it waits where the game would not; that is shown apart).
// --screenshot draws frame FRAME (steps done; 0 is the title screen, "end" the last frame) as the game's
// window would into FILE.png at 960 x 720 (screenshots.h); it needs a display, plain runs do not.
// --audio-out writes only to a regular file (a FIFO or a device in its place would block the run or never
// take the WAV header back); any output that could not be written makes the exit code 1, after the run.
// --silent-voice keeps the boss taunts' voice out of the audio (they are sung and duck the music as ever):
// the same run's audio without it, minus this one, is the voice alone, to measure it against the music.
// --name types NAME into the high-score table when the run ends with a score that earns a row (the table
// is the sim's own and never saved), so that the end-of-run screen shows the table with it.
// --assist plays the run with the ASSIST setting on; --seed N starts the game's random generator at N
// (not 0) instead of its fixed seed, for runs that differ.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/frame_stats.h"
#include "audio/audio.h"
#include "game/autopilot/autopilot.h"
#include "game/game.h"
#include "game/run/event_log.h"
#include "game/run/run.h"
#include "input/controls.h"
#include "music/system/sound_system.h"
#include "scores/table.h"
#include "screenshots.h"
#include "util/memory.h"
#include "util/sample_rate.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr std::size_t kFramesPerStep = 735;  // 44,100 Hz / 60 steps per second

struct Options {
  double seconds = 180;
  game::autopilot::BotKind bot = game::autopilot::BotKind::Idle;
  std::optional<std::string> audio_out;
  std::vector<sim::ScreenshotRequest> screenshots;
  std::optional<std::string> name;
  bool silent_voice = false;
  bool assist = false;
  std::optional<std::uint32_t> seed;
};

void usage() {
  std::fprintf(stderr,
               "usage: lumarel-sim [--seconds S] [--bot idle|fire|hold|graze] [--audio-out FILE.wav] "
               "[--silent-voice]\n"
               "                   [--screenshot FRAME:FILE.png]... [--name NAME] [--assist] [--seed N]\n");
}

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--seconds" && has_value) {
      char* end = nullptr;
      options.seconds = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end != '\0' || !(options.seconds >= 0) || options.seconds > 1e6) {
        std::fprintf(stderr, "lumarel-sim: invalid number of seconds: '%s'\n", argv[i]);
        return std::nullopt;
      }
    } else if (arg == "--bot" && has_value) {
      const auto bot = game::autopilot::parse_bot(argv[++i]);
      if (!bot) {
        std::fprintf(stderr, "lumarel-sim: unknown bot: '%s'\n", argv[i]);
        return std::nullopt;
      }
      options.bot = *bot;
    } else if (arg == "--audio-out" && has_value) {
      options.audio_out = argv[++i];
    } else if (arg == "--screenshot" && has_value) {
      auto request = sim::parse_screenshot(argv[++i]);
      if (!request) {
        std::fprintf(stderr, "lumarel-sim: %s\n", request.error().message().c_str());
        return std::nullopt;
      }
      options.screenshots.push_back(std::move(*request));
    } else if (arg == "--silent-voice") {
      options.silent_voice = true;
    } else if (arg == "--name" && has_value) {
      options.name = argv[++i];
    } else if (arg == "--assist") {
      options.assist = true;
    } else if (arg == "--seed" && has_value) {
      char* end = nullptr;
      const unsigned long long seed = std::strtoull(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || seed == 0 || seed > 0xffffffffull) {
        std::fprintf(stderr, "lumarel-sim: invalid seed: '%s'\n", argv[i]);
        return std::nullopt;
      }
      options.seed = static_cast<std::uint32_t>(seed);
    } else {
      usage();
      return std::nullopt;
    }
  }
  return options;
}

// Streams the offline output into a WAV file (16-bit stereo, 44,100 Hz). A write that fails (a full disk, a
// file size limit) stops the writing and is reported once; `close` tells whether the whole file was written.
class WavWriter {
 public:
  static std::unique_ptr<WavWriter> open(const std::string& path) {
    const auto refuse = [&](const char* why) {
      std::fprintf(stderr, "lumarel-sim: cannot write '%s': %s\n", path.c_str(), why);
      return nullptr;
    };
    // Opened non-blocking and without truncating, so that a FIFO or a device in the file's place is
    // refused before anything waits on it or is changed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    // ENXIO: a FIFO with no reader (or a device that is not there), refused by O_NONBLOCK.
    if (fd < 0) return refuse(errno == ENXIO ? "not a regular file" : std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return refuse("not a regular file");
    }
    if (::ftruncate(fd, 0) != 0) {
      const int error = errno;
      ::close(fd);
      return refuse(std::strerror(error));
    }
    SF_INFO info{};
    info.samplerate = util::kSampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);  // sf_close closes `fd`
    if (file == nullptr) return refuse(sf_strerror(nullptr));
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return std::unique_ptr<WavWriter>(new WavWriter(file, path));
  }
  ~WavWriter() { close(); }
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  void write(const std::vector<float>& interleaved) {
    if (file_ == nullptr || failed_) return;
    const auto frames = static_cast<sf_count_t>(interleaved.size() / 2);
    if (sf_writef_float(file_, interleaved.data(), frames) != frames) fail(sf_strerror(file_));
  }
  // Finishes the file (its header gets the final length); false when any part of it was not written.
  bool close() {
    if (file_ == nullptr) return !failed_;
    const int error = sf_close(file_);
    file_ = nullptr;
    if (error != 0) fail(sf_error_number(error));
    return !failed_;
  }

 private:
  WavWriter(SNDFILE* f, std::string path) : file_(f), path_(std::move(path)) {}
  void fail(const char* why) {
    if (failed_) return;
    failed_ = true;
    std::fprintf(stderr, "lumarel-sim: could not write '%s': %s\n", path_.c_str(), why);
  }
  SNDFILE* file_;
  std::string path_;
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse_options(argc, argv);
  if (!options) return 2;
  util::keep_freed_memory();  // as the game does

  // The context comes first: a run that cannot take its screenshots stops before it starts.
  sim::ScreenshotPlan shots(options->screenshots);
  std::unique_ptr<sim::Camera> camera;
  if (!shots.empty()) {
    auto made = sim::Camera::create();
    if (!made) {
      std::fprintf(stderr, "lumarel-sim: %s\n", made.error().message().c_str());
      return 2;
    }
    camera = std::move(*made);
  }

  std::unique_ptr<WavWriter> wav;
  if (options->audio_out) {
    // A file size limit (ulimit -f) would kill the run with SIGXFSZ in the middle of a write; ignored, the
    // write fails and is reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    wav = WavWriter::open(*options->audio_out);
    if (!wav) return 1;
  }

  music::system::SoundSystem sound = music::system::SoundSystem::offline(music::system::kDeviceBufferFrames);
  music::system::OfflineOutput output = *sound.offline_output();

  // A clock that advances exactly one step per update: pace never depends on how fast this machine is.
  game::GameServices services;
  services.audio.emplace(std::move(sound));
  services.scores = scores::Table();  // never saved: a simulated run has no place in the player's table
  services.controls.emplace(input::Controls::kDefaultDeadzone, nullptr);
  services.clock = game::stepping_clock(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(1.0 / 60)));
  game::Game g(std::move(services));
  g.audio.set_voice_silenced(options->silent_voice);
  g.settings.assist = options->assist;
  if (options->seed) g.rng = *options->seed;

  game::autopilot::Autopilot pilot(options->bot);
  game::run::EventLog events(stdout);
  std::vector<float> samples(kFramesPerStep * 2);
  const auto steps = static_cast<long>(options->seconds * 60 + 0.5);
  app::FrameStats update_stats;
  app::GameMoments moments;
  moments.step(g);
  double total_wall = 0;
  double worst_wall = 0;
  double total_wait = 0;
  long step = 0;
  bool all_written = true;  // every output asked for was written
  for (; step < steps; ++step) {
    const double t = static_cast<double>(step + 1) / 60;
    // The game after `step` steps, before this step's keys: what the window shows at this frame.
    if (camera) {
      for (const std::string& path : shots.take_frame(step)) all_written &= camera->shoot(g, path);
    }
    pilot.steer(g);

    events.watch(g);
    const auto wait_before = g.audio.render_wait();
    const auto start = std::chrono::steady_clock::now();
    g.update(kDt);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // This output is pulled faster than real time, so the step may wait for a song render where the
    // game on a real-time output would not: that wait is counted apart.
    const double wait = std::chrono::duration<double>(g.audio.render_wait() - wait_before).count();
    total_wall += wall;
    total_wait += wait;
    worst_wall = std::max(worst_wall, wall - wait);
    update_stats.add(app::FrameSample{(wall - wait) * 1000, wall * 1000, 0, wait * 1000, t}, moments.step(g));

    output.pull(samples);
    if (wav) wav->write(samples);
    events.report(t, g);
    if (g.run.outcome == game::Outcome::GameOver || g.run.outcome == game::Outcome::Finished) {
      ++step;
      break;
    }
  }

  // The name goes in as a player types it; the game keeps what fits a row.
  if (options->name && g.name_entry) {
    g.type_text(*options->name);
    g.handle_key(input::KeyCode::Enter, true);
    g.handle_key(input::KeyCode::Enter, false);
  }

  if (camera) {
    std::vector<sim::ScreenshotRequest> unreached;
    for (const std::string& path : shots.take_end(step, unreached)) all_written &= camera->shoot(g, path);
    for (const sim::ScreenshotRequest& r : unreached) {
      std::fprintf(stderr, "lumarel-sim: the run ended at frame %ld before frame %ld; '%s' not written\n",
                   step, *r.frame, r.path.c_str());
      all_written = false;
    }
  }
  if (wav) all_written &= wav->close();

  std::printf("summary seconds=%.2f score=%u act=%u outcome=%s style=%.*s\n", static_cast<double>(step) / 60,
              g.run.score, g.run.act, game::run::outcome_name(g.run.outcome),
              static_cast<int>(game::run::run_style(g.run).size()), game::run::run_style(g.run).data());
  std::fflush(stdout);
  std::fprintf(
      stderr,
      "update wall time: mean %.4f ms, worst %.4f ms over %ld steps, not counting %.1f ms waiting for "
      "song renders\n",
      step > 0 ? (total_wall - total_wait) * 1000 / static_cast<double>(step) : 0.0, worst_wall * 1000, step,
      total_wait * 1000);
  std::fputs(update_stats.report("update").c_str(), stderr);
  // Standard output is an output too: a full disk or a closed pipe under it is a failed run.
  const bool printed = std::fflush(stdout) == 0 && !std::ferror(stdout);
  return all_written && printed ? 0 : 1;
}
