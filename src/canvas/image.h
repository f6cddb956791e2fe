// Image: RGBA pixels read back from a canvas, and the PNG writer for screenshots.
//
//   canvas::Image shot = gl_canvas.read_pixels();
//   if (auto r = canvas::write_png(shot, "shot.png"); !r) std::fprintf(stderr, "%s\n",
//   r.error().message().c_str());
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/result.h"

namespace canvas {

// 8 bits per channel, red, green, blue, alpha; rows from the top of the picture down.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4

  // The pixel at column x, row y (0, 0 is the top-left corner); x and y must be inside the image.
  struct Pixel {
    std::uint8_t r, g, b, a;
    bool operator==(const Pixel&) const = default;
  };
  Pixel at(int x, int y) const;
};

struct ImageError {
  std::string path;
  std::string reason;
  // "could not write 'shot.png': No such file or directory"
  std::string message() const { return "could not write '" + path + "': " + reason; }
};

// Writes the image as an 8-bit RGBA PNG. The file is written whole or not at all: the pixels go to a
// temporary file beside it that replaces the target only when complete.
util::Result<void, ImageError> write_png(const Image& image, const std::string& path);

}  // namespace canvas
