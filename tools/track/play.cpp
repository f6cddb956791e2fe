// lumarel-track play ENTRY [FILE...] [--param NAME=VALUE]... [--param-at SECONDS:NAME=VALUE]...
//                    [--seconds S] [--out OUT.wav] [--watch]
//
// Plays the graph whose entry document is ENTRY (the other documents it imports are FILE...) with the
// real SongPlayer, calling update every 1/60 s of output time. With --out the offline output runs as fast
// as it can for S seconds of audio and the mix is written as a 32-bit float WAV; without it the default
// device plays in real time. Each time the player adopts a song it prints "FRAME SONG SUBTITLE" (the output
// frame, the song, the current subtitle or "-"), and "late hand-over SONG" when a follower reached the
// mixer after its switch frame.
//
// With --watch the files are watched (util/file_watch.h): when one changes they are all read again and the
// new graph takes over at the next bar line (SongPlayer::reload). It prints "FRAME changed FILE..." when
// it sees a change and "FRAME SONG SUBTITLE reloaded at bar N" when the new graph is heard. An edit that
// does not load keeps the music playing and prints its error once, as "FILE:LINE: message". Offline, a
// watched play runs in real time, so that edits land as they would on the device.
#include "commands.h"
#include "load_sources.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <thread>

#include "music/player/song_player.h"
#include "music/system/retire.h"
#include "music/system/sound_system.h"
#include "music/track/error_location.h"
#include "music/track/program.h"
#include "util/file_watch.h"
#include "util/sample_rate.h"

namespace tools::track {

namespace {

constexpr std::size_t kUpdateFrames = 735;  // 1/60 s at 44,100 Hz

struct ParamAt {
  double seconds = 0;
  std::string name;
  float value = 0;
};

struct Options {
  std::vector<std::string> files;  // the entry first
  std::vector<ParamAt> params;     // seconds 0 for --param
  double seconds = 60;
  std::string out;
  bool watch = false;
};

int usage(const std::string& problem) {
  std::cerr << "lumarel-track play: " << problem << "\n"
            << "usage: lumarel-track play ENTRY [FILE...] [--param NAME=VALUE]... [--param-at "
               "SECONDS:NAME=VALUE]...\n"
            << "                          [--seconds S] [--out OUT.wav] [--watch]\n";
  return 2;
}

// The longest play: a day of music is more than any listening or test run, and keeps the frame count
// (seconds · 44,100) far inside 64 bits.
constexpr int kMaxSeconds = 86400;

bool parse_number(const std::string& text, double& out) {
  std::istringstream in(text);
  in >> out;
  return in && in.eof() && std::isfinite(out);
}

bool parse_assignment(const std::string& text, ParamAt& out) {
  auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  double value = 0;
  // The value is stored as a float: one past the float range would be undefined to convert.
  if (!parse_number(text.substr(eq + 1), value) || !(std::fabs(value) <= std::numeric_limits<float>::max()))
    return false;
  out.name = text.substr(0, eq);
  out.value = static_cast<float>(value);
  return true;
}

struct Reporter {
  const music::player::SongPlayer& player;
  std::uint64_t adoptions = 0;
  std::uint64_t late = 0;
  const music::track::SongProgram* program = nullptr;  // of the latest adoption: a new one is a reload

  void check(std::uint64_t frame) {
    if (player.late_handovers() > late) {
      late = player.late_handovers();
      std::cout << "late hand-over " << player.last_late_handover() << "\n";
    }
    if (player.adoptions() > adoptions && player.current_song()) {
      adoptions = player.adoptions();
      auto subtitle = player.current_subtitle();
      std::cout << frame << " " << *player.current_song() << " " << (subtitle ? *subtitle : "-");
      const auto* now = player.program();
      if (program && now != program) {
        // The beat the new graph came in on, by the mixer (what is heard trails it by the output latency):
        // where the song was entered, within a frame's update.
        const double beat = player.tempo().curve().beat_at(player.mixer_position());
        const double per_bar = std::max(player.tempo().beats_per_bar, 1.0f);
        std::cout << " reloaded at bar " << static_cast<long>(std::floor(beat / per_bar + 1e-6)) + 1;
      }
      program = now;
      std::cout << "\n";
    }
    std::cout.flush();
  }
};

// The files of the graph watched for changes; each change reads them all again and loads the graph. An
// error is printed once, located ("verse.track:12: ..."), until the files load again or the error changes.
class Watch {
 public:
  static util::Result<Watch, std::string> open(const std::vector<std::string>& files) {
    std::vector<std::filesystem::path> paths(files.begin(), files.end());
    auto watch = util::FileWatch::open(paths);
    if (!watch) return util::fail(std::move(watch).error());
    return Watch(files, std::move(*watch));
  }

  // Once per update, without waiting: when files changed, their names, and the new graph if it loads.
  struct Change {
    std::vector<std::string> files;
    std::optional<music::player::SharedProgram> program;
    std::optional<std::string> error;  // why it does not load, when not told before
  };
  std::optional<Change> poll() {
    const auto changed = watch_.changed();
    if (changed.empty()) return std::nullopt;
    Change change;
    for (const auto& file : changed) change.files.push_back(file.filename().string());
    auto sources = load_sources(files_.front(), std::vector<std::string>(files_.begin() + 1, files_.end()));
    if (!sources) {
      change.error = tell(sources.error());
      return change;
    }
    auto program = music::track::SongProgram::from_sources(sources->entry, sources->sources);
    if (!program) {
      change.error =
          tell(music::track::locate_error(program.error(), sources->entry, sources->sources).text());
      return change;
    }
    told_.clear();
    change.program = std::make_shared<const music::track::SongProgram>(std::move(*program));
    return change;
  }

 private:
  Watch(std::vector<std::string> files, util::FileWatch watch)
      : files_(std::move(files)), watch_(std::move(watch)) {}

  // The error, unless it is the one told last.
  std::optional<std::string> tell(const std::string& error) {
    if (error == told_) return std::nullopt;
    told_ = error;
    return error;
  }

  std::vector<std::string> files_;
  util::FileWatch watch_;
  std::string told_;
};

}  // namespace

int run_play(const Args& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* what) -> const std::string* {
      if (i + 1 >= args.size()) return nullptr;
      (void)what;
      return &args[++i];
    };
    if (a == "--param") {
      const std::string* v = value("--param");
      ParamAt p;
      if (!v || !parse_assignment(*v, p)) return usage("--param needs NAME=VALUE");
      o.params.push_back(p);
    } else if (a == "--param-at") {
      const std::string* v = value("--param-at");
      ParamAt p;
      auto colon = v ? v->find(':') : std::string::npos;
      if (!v || colon == std::string::npos || !parse_number(v->substr(0, colon), p.seconds) ||
          !parse_assignment(v->substr(colon + 1), p))
        return usage("--param-at needs SECONDS:NAME=VALUE");
      o.params.push_back(p);
    } else if (a == "--seconds") {
      const std::string* v = value("--seconds");
      if (!v || !parse_number(*v, o.seconds) || o.seconds < 0 || o.seconds > kMaxSeconds)
        return usage("--seconds needs a number of seconds up to " + std::to_string(kMaxSeconds));
    } else if (a == "--out") {
      const std::string* v = value("--out");
      if (!v) return usage("--out needs a file name");
      o.out = *v;
    } else if (a == "--watch") {
      o.watch = true;
    } else if (a.starts_with("--")) {
      return usage("unknown option '" + a + "'");
    } else {
      o.files.push_back(a);
    }
  }
  if (o.files.empty()) return usage("no entry document");

  std::vector<std::string> rest(o.files.begin() + 1, o.files.end());
  auto sources = load_sources(o.files.front(), rest);
  if (!sources) {
    std::cerr << "lumarel-track play: " << sources.error() << "\n";
    return 2;
  }
  auto loaded = music::track::SongProgram::from_sources(sources->entry, sources->sources);
  if (!loaded) {
    std::cerr << "lumarel-track play: " << load_error_text(*sources, loaded.error()) << "\n";
    return 1;
  }
  auto program = std::make_shared<const music::track::SongProgram>(std::move(*loaded));
  std::filesystem::path base = std::filesystem::absolute(o.files.front()).parent_path();

  const bool offline = !o.out.empty();
  music::system::SoundSystem sound = music::system::SoundSystem::offline(music::system::kDeviceBufferFrames);
  if (!offline) {
    auto opened = music::system::SoundSystem::try_open();
    if (!opened) {
      std::cerr << "lumarel-track play: " << opened.error().message() << "\n";
      return 1;
    }
    sound = std::move(*opened);
  }

  music::player::SongPlayer player;
  std::size_t next_param = 0;
  std::stable_sort(o.params.begin(), o.params.end(), [](auto& a, auto& b) { return a.seconds < b.seconds; });
  auto apply_params = [&](double now) {
    for (; next_param < o.params.size() && o.params[next_param].seconds <= now; ++next_param)
      player.params()[o.params[next_param].name] = o.params[next_param].value;
  };
  apply_params(0);
  if (auto played = player.play(sound, program, program->entry, base); !played) {
    std::cerr << "lumarel-track play: " << played.error().message() << "\n";
    return 1;
  }
  Reporter reporter{player};
  reporter.check(0);

  std::optional<Watch> watch;
  if (o.watch) {
    auto opened = Watch::open(o.files);
    if (!opened) {
      std::cerr << "lumarel-track play: cannot watch the files: " << opened.error() << "\n";
      return 1;
    }
    watch.emplace(std::move(*opened));
  }

  const auto total = static_cast<std::uint64_t>(o.seconds * util::kSampleRate);
  int status = 0;
  auto update = [&](std::uint64_t frame) {
    apply_params(static_cast<double>(frame) / util::kSampleRate);
    if (auto change = watch ? watch->poll() : std::nullopt) {
      std::cout << frame << " changed";
      for (const std::string& file : change->files) std::cout << " " << file;
      std::cout << "\n";
      std::cout.flush();
      if (change->error) std::cerr << *change->error << "\n";
      if (change->program && !player.current_song()) {
        if (auto played = player.play(sound, *change->program, (*change->program)->entry, base); !played)
          std::cerr << "lumarel-track play: " << played.error().message() << "\n";
      } else if (change->program) {
        player.reload(*change->program, base);
      }
    }
    if (auto r = player.update(sound); !r) std::cerr << "Song update failed: " << r.error().message() << "\n";
    reporter.check(frame);
  };

  if (offline) {
    SF_INFO info{};
    info.samplerate = util::kSampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(o.out.c_str(), SFM_WRITE, &info);
    if (!file) {
      std::cerr << "lumarel-track play: cannot write '" << o.out << "': " << sf_strerror(nullptr) << "\n";
      return 1;
    }
    auto output = *sound.offline_output();
    std::vector<float> block(kUpdateFrames * 2);
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t frame = 0; frame < total;) {
      if (watch)
        std::this_thread::sleep_until(start + std::chrono::microseconds(frame * 1000000 / util::kSampleRate));
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kUpdateFrames, total - frame));
      output.pull(std::span<float>(block.data(), n * 2));
      if (sf_writef_float(file, block.data(), static_cast<sf_count_t>(n)) != static_cast<sf_count_t>(n))
        status = 1;
      frame += n;
      update(frame);
    }
    if (sf_close(file) != 0) status = 1;
    if (status) std::cerr << "lumarel-track play: writing '" << o.out << "' failed\n";
  } else {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto step = std::chrono::microseconds(1000000 / 60);
    for (auto next = start + step;
         static_cast<std::uint64_t>((next - start) / std::chrono::microseconds(1)) * 441 / 10000 <= total;
         next += step) {
      std::this_thread::sleep_until(next);
      update(static_cast<std::uint64_t>(std::chrono::duration<double>(clock::now() - start).count() *
                                        util::kSampleRate));
    }
  }
  player.stop();
  music::system::collect_retired();
  return status;
}

}  // namespace tools::track
