// lumarel-track play ENTRY [FILE...] [--param NAME=VALUE]... [--param-at SECONDS:NAME=VALUE]...
//                    [--seconds S] [--out OUT.wav]
//
// Plays the graph whose entry document is ENTRY (the other documents it imports are FILE...) with the
// real SongPlayer, calling update every 1/60 s of output time. With --out the offline output runs as fast
// as it can for S seconds of audio and the mix is written as a 32-bit float WAV; without it the default
// device plays in real time. Each time the player adopts a song it prints "FRAME SONG SUBTITLE" (the output
// frame, the song, the current subtitle or "-"), and "late hand-over SONG" when a follower reached the
// mixer after its switch frame.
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
#include <sstream>
#include <thread>

#include "music/player/song_player.h"
#include "music/system/retire.h"
#include "music/system/sound_system.h"
#include "music/track/program.h"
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
};

int usage(const std::string& problem) {
  std::cerr << "lumarel-track play: " << problem << "\n"
            << "usage: lumarel-track play ENTRY [FILE...] [--param NAME=VALUE]... [--param-at "
               "SECONDS:NAME=VALUE]...\n"
            << "                          [--seconds S] [--out OUT.wav]\n";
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

  void check(std::uint64_t frame) {
    if (player.late_handovers() > late) {
      late = player.late_handovers();
      std::cout << "late hand-over " << player.last_late_handover() << "\n";
    }
    if (player.adoptions() > adoptions && player.current_song()) {
      adoptions = player.adoptions();
      auto subtitle = player.current_subtitle();
      std::cout << frame << " " << *player.current_song() << " " << (subtitle ? *subtitle : "-") << "\n";
    }
    std::cout.flush();
  }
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

  const auto total = static_cast<std::uint64_t>(o.seconds * util::kSampleRate);
  int status = 0;
  auto update = [&](std::uint64_t frame) {
    apply_params(static_cast<double>(frame) / util::kSampleRate);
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
    for (std::uint64_t frame = 0; frame < total;) {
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
