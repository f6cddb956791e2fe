// The state of the song player's walk through one program, and the jump it has chosen to take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "music/track/program.h"
#include "music/track/song.h"

namespace music::player {

using SharedProgram = std::shared_ptr<const track::SongProgram>;

struct Playback {
  std::string song;                                         // the current song's name
  SharedProgram program;                                    //
  std::vector<bool> fired;                                  // one flag per jump-at of the current song
  std::map<std::string, std::uint32_t, std::less<>> plays;  // how often each song neared its end
  std::optional<double> end_time;     // seconds from the song start; none for a looping song
  std::uint32_t random = 0x2545F491;  // xorshift32 state of "random" conditions and random passes
  double lines_tried = 0;             // the beat up to which the lines of the current song were tried
  std::map<std::string, std::uint32_t, std::less<>> passes;  // passes of each song chosen so far
  // The option each group of alternates took on its latest pass ("song#line", "song/layer#group").
  std::map<std::string, std::size_t, std::less<>> last_option;
};

// A jump chosen to be taken: where to, how far in, at what tempo, with which transition.
struct ChosenJump {
  std::string target;
  float skip = 0;
  std::optional<float> bpm;  // tempo override
  std::optional<track::Via> via;
};

}  // namespace music::player
