// lumarel-track play: plays a song graph with the real song player, on the device or offline into a WAV.
#pragma once

#include <string>
#include <vector>

namespace track_tool {

// args: ENTRY [FILE...] [--param NAME=VALUE]... [--param-at SECONDS:NAME=VALUE]... [--seconds S] [--out
// OUT.wav] Returns the process exit code: 0 done, 1 the graph or the output failed, 2 bad arguments.
int play_command(const std::vector<std::string>& args);

}  // namespace track_tool
