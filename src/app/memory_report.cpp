/*
 * Collects the process's memory figures from the kernel, the allocator and util's give-back
 * counters, then formats them with the song and canvas sizes passed in. process_memory() takes the
 * snapshot and memory_report() only turns numbers into text, so the two can be called at different
 * moments.
 */
#include "app/memory_report.h"

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string_view>

namespace app {

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

double mib(std::size_t bytes) {
  return static_cast<double>(bytes) / kMiB;
}

// A "Name:   1234 kB" line of /proc/self/status, in MiB; 0 when it is not there.
double status_mib(std::string_view name) {
  // Reads line by line until the name is followed directly by a colon, so a longer key with the
  // same start does not match. std::stod skips the padding and stops at the unit: "VmRSS:  2048
  // kB" gives 2.0.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':') continue;
    return std::stod(line.substr(name.size() + 1)) / 1024.0;
  }
  return 0;
}

}  // namespace

ProcessMemory process_memory() {
  ProcessMemory m;
  m.resident_mib = status_mib("VmRSS");
  m.peak_mib = status_mib("VmHWM");
  // The word struct is needed because the function of the same name hides the type.
  const struct mallinfo2 info = mallinfo2();
  // glibc counts separately mapped blocks in hblkhd and not in uordblks, so the sum covers both:
  // 189.4 and 12.0 MiB give 201.4 in use.
  m.in_use_mib = mib(info.uordblks + info.hblkhd);
  m.kept_free_mib = mib(info.fordblks);
  m.mapped_mib = mib(info.hblkhd);
  m.given_back = util::give_back_stats();
  return m;
}

std::string memory_report(const ProcessMemory& process, const audio::MusicMemory& music,
                          const canvas::CanvasMemory* canvas) {
  // One buffer serves every line, so each text is appended to out before the next overwrites it.
  // snprintf cuts a text that would not fit.
  char line[320];
  std::string out;
  std::snprintf(line, sizeof line, "memory: resident %.1f MiB (peak %.1f MiB)\n", process.resident_mib,
                process.peak_mib);
  out += line;
  std::snprintf(line, sizeof line,
                "memory: allocator: in use %.1f MiB (of it mapped blocks %.1f MiB), kept free %.1f MiB; ",
                process.in_use_mib, process.mapped_mib, process.kept_free_mib);
  out += line;
  const util::GiveBackStats& back = process.given_back;
  // This completes the allocator line above, which has no line feed yet. The separate case also
  // keeps the average from dividing by zero.
  if (back.count == 0) {
    out += "free pages never given back\n";
  } else {
    // Nanoseconds to milliseconds as a double, keeping the fraction: 2,100,000 ns gives 2.1.
    const auto ms = [](std::chrono::nanoseconds t) { return static_cast<double>(t.count()) / 1e6; };
    std::snprintf(line, sizeof line,
                  "free pages given back %llu times, %.1f ms each on average, the longest %.1f ms\n",
                  static_cast<unsigned long long>(back.count),
                  ms(back.total) / static_cast<double>(back.count), ms(back.longest));
    out += line;
  }
  std::snprintf(line, sizeof line,
                "memory: song buffers: current %.1f MiB, next %.1f MiB, pause or menu %.1f MiB; rendered "
                "ahead: intro %.1f MiB, pause %.1f MiB, menu %.1f MiB, stingers %.1f MiB; %zu retired "
                "objects waiting to be freed\n",
                mib(music.game_current), mib(music.game_next), mib(music.overlay_current),
                mib(music.intro_ahead), mib(music.pause_ahead), mib(music.menu_ahead), mib(music.stingers),
                music.retired_waiting);
  out += line;
  if (canvas) {
    // The last figure adds the canvas's two kinds of target, the frame's and the layer's.
    std::snprintf(line, sizeof line,
                  "memory: canvas: glyph atlas %.1f MiB, vertex buffers %.1f MiB, frame geometry %.1f MiB, "
                  "render targets %.1f MiB\n",
                  mib(canvas->glyph_atlas), mib(canvas->vertex_buffers), mib(canvas->geometry),
                  mib(canvas->render_target + canvas->layer_target));
    out += line;
  }
  return out;
}

}  // namespace app
