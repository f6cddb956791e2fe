/*
 * Looks up single pixels and writes an image as a PNG through libpng. write_png checks the
 * dimensions, encodes into a ".part" file and renames it over the target only when every step has
 * succeeded; any failure after opening removes the partial file.
 */
#include "canvas/image.h"

#include <png.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace canvas {

Image::Pixel Image::at(int x, int y) const {
  assert(x >= 0 && y >= 0 && x < width && y < height && "Image::at: the pixel must lie inside the image");
  // Four bytes per pixel, row by row: at width 10, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 =
  // 92.
  const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  return Pixel{p[0], p[1], p[2], p[3]};
}

namespace {

// libpng reports errors by longjmp, so everything between setjmp and the writes is plain C data: no
// object with a destructor may be skipped over. Returns an empty string on success.
const char* write_png_file(FILE* file, const Image& image, const std::uint8_t* const* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return "out of memory";
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return "out of memory";
  }
  // The first pass returns 0 and carries on; an error in a later libpng call jumps back here with
  // a non-zero value, and this branch frees both structs.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "the PNG encoder failed";
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return "";
}

}  // namespace

util::Result<void, ImageError> write_png(const Image& image, const std::string& path) {
  // Non-positive sizes are rejected first, since a negative one cast to size_t would become huge.
  // A 2 x 3 image must hold 24 bytes.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    return util::fail(ImageError{path, "the image is empty or its pixel data does not match its size"});

  const std::string temporary = path + ".part";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return util::fail(ImageError{path, std::strerror(errno)});

  std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y)
    rows[y] = image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4;
  std::string reason = write_png_file(file, image, rows.data());
  if (std::ferror(file) && reason.empty()) reason = std::strerror(errno);
  // Closing flushes buffered data, so a full disk may show only here. It must therefore come
  // before the rename, and the first reason found is kept.
  if (std::fclose(file) != 0 && reason.empty()) reason = std::strerror(errno);
  if (reason.empty() && std::rename(temporary.c_str(), path.c_str()) != 0) reason = std::strerror(errno);
  if (!reason.empty()) {
    std::remove(temporary.c_str());
    return util::fail(ImageError{path, reason});
  }
  return {};
}

}  // namespace canvas
