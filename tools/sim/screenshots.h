// Screenshots for lumarel-sim: frames of the headless run drawn offscreen and written as PNG files.
//
//   lumarel-sim --screenshot 0:title.png --screenshot 600:play.png --screenshot end:end.png
//
// FRAME counts the sim's 1/60 s steps: frame 0 is the game before its first step (the title screen), frame
// N the game after N steps, "end" the last frame of the run. Each shot is drawn exactly as the game's
// window draws a frame (game::render with the HUD, the menus and the embedded font) into a 960 x 720
// GlCanvas and read back into the file.
//
// The OpenGL context lives in a hidden SDL window that is made only when a screenshot is asked for, so
// plain runs need no display.
//
// Main thread only.
#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/gl_canvas.h"
#include "game/game.h"
#include "util/result.h"

namespace sim {

inline constexpr int kScreenshotWidth = 960;
inline constexpr int kScreenshotHeight = 720;

// Why screenshots cannot be taken: a bad argument or no OpenGL context. The message is the line to print.
struct ScreenshotError {
  std::string text;
  std::string message() const { return text; }
};

// One --screenshot FRAME:FILE argument.
struct ScreenshotRequest {
  std::optional<long> frame;  // none: the last frame of the run ("end")
  std::string path;
};

// Reads FRAME:FILE. FRAME is a whole number of steps from 0 to 60,000,000, or "end"; FILE is not empty.
// E.g. "invalid screenshot 'x:shot.png': the frame must be a number of steps or 'end'".
util::Result<ScreenshotRequest, ScreenshotError> parse_screenshot(std::string_view argument);

// Hands out the requests frame by frame, in order of frame.
class ScreenshotPlan {
 public:
  explicit ScreenshotPlan(std::vector<ScreenshotRequest> requests);

  bool empty() const { return requests_.empty(); }
  // The files to write at this frame (the requests for it are taken out of the plan).
  std::vector<std::string> take_frame(long frame);
  // What is left once the run has ended after `last_frame` steps: the "end" requests and any frame at
  // `last_frame`. Later frames were never reached; their files are reported in `unreached`.
  std::vector<std::string> take_end(long last_frame, std::vector<ScreenshotRequest>& unreached);

 private:
  std::vector<ScreenshotRequest> requests_;  // sorted by frame, "end" last
};

// A hidden window's OpenGL 3.3 core context and a 960 x 720 canvas with the HUD font, origin at the centre.
class Camera {
 public:
  // Starts SDL video and makes the context, e.g. "cannot draw screenshots: no OpenGL 3.3 core context
  // (...)".
  static util::Result<std::unique_ptr<Camera>, ScreenshotError> create();
  ~Camera();
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  // Draws the game as its window would and writes the PNG. A file that cannot be written prints one
  // line on standard error and returns false; nothing else is touched.
  bool shoot(const game::Game& game, const std::string& path);

 private:
  Camera() = default;

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  std::unique_ptr<canvas::GlCanvas> canvas_;
};

}  // namespace sim
