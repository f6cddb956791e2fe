/*
 * Turns FRAME:FILE arguments into requests, hands them out as a run reaches their frames, and
 * draws the game offscreen into PNG files. The plan keeps its requests sorted, so taking a frame
 * looks only at the front of the list, and what remains at the end of the run is split into final
 * shots and frames that were not reached. The camera owns SDL video, a hidden window, a GL context
 * and a canvas, built in that order and torn down in reverse.
 */
#include "screenshots.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "canvas/image.h"
#include "game/render/render.h"
#include "hud/font.h"

namespace sim {
namespace {

// A million seconds of steps, the longest run the sim accepts.
constexpr long kMaxFrame = 60'000'000;

ScreenshotError bad_argument(std::string_view argument, std::string_view why) {
  return ScreenshotError{"invalid screenshot '" + std::string(argument) + "': " + std::string(why)};
}

}  // namespace

util::Result<ScreenshotRequest, ScreenshotError> parse_screenshot(std::string_view argument) {
  // The first colon splits the argument, so the path may hold more: "600:a:b.png" gives frame 600
  // and path "a:b.png".
  const std::size_t colon = argument.find(':');
  if (colon == std::string_view::npos) return util::fail(bad_argument(argument, "expected FRAME:FILE.png"));
  const std::string_view frame = argument.substr(0, colon);
  ScreenshotRequest request;
  request.path = std::string(argument.substr(colon + 1));
  if (request.path.empty()) return util::fail(bad_argument(argument, "the file name is missing"));
  if (frame != "end") {
    long value = -1;
    const auto [end, error] = std::from_chars(frame.data(), frame.data() + frame.size(), value);
    // from_chars stops at the first character that is no digit, so the end check is what rejects
    // "12x". A number too large for long comes back as an error, and "-5" parses but fails the
    // range test.
    if (frame.empty() || error != std::errc() || end != frame.data() + frame.size() || value < 0 ||
        value > kMaxFrame) {
      return util::fail(
          bad_argument(argument, "the frame must be a number of steps from 0 to 60000000 or 'end'"));
    }
    request.frame = value;
  }
  return request;
}

ScreenshotPlan::ScreenshotPlan(std::vector<ScreenshotRequest> requests) : requests_(std::move(requests)) {
  // Stable: two shots of one frame are written in the order they were asked for.
  std::stable_sort(requests_.begin(), requests_.end(),
                   [](const ScreenshotRequest& a, const ScreenshotRequest& b) {
                     // Numbered frames go before "end" requests, and two "end" requests compare
                     // equal: end, 600, 0 becomes 0, 600, end.
                     if (!a.frame || !b.frame) return a.frame.has_value() && !b.frame.has_value();
                     return *a.frame < *b.frame;
                   });
}

// Call this for each frame in rising order without gaps: a request for a skipped frame would stay
// at the front and block the later ones.
std::vector<std::string> ScreenshotPlan::take_frame(long frame) {
  std::vector<std::string> paths;
  auto it = requests_.begin();
  for (; it != requests_.end() && it->frame && *it->frame == frame; ++it) paths.push_back(it->path);
  requests_.erase(requests_.begin(), it);
  return paths;
}

std::vector<std::string> ScreenshotPlan::take_end(long last_frame,
                                                  std::vector<ScreenshotRequest>& unreached) {
  std::vector<std::string> paths;
  for (ScreenshotRequest& r : requests_) {
    // The run's loop asks for a frame before stepping, so after 600 steps it has taken frames 0 to
    // 599 and a request for 600 is met here. Only numbered requests reach `unreached`, so callers
    // may dereference their frame.
    if (!r.frame || *r.frame == last_frame) {
      paths.push_back(std::move(r.path));
    } else {
      unreached.push_back(std::move(r));
    }
  }
  requests_.clear();
  return paths;
}

util::Result<std::unique_ptr<Camera>, ScreenshotError> Camera::create() {
  const auto failure = [](const std::string& why) {
    return util::fail(ScreenshotError{"cannot draw screenshots: " + why});
  };
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return failure(std::string("no display (") + SDL_GetError() + ")");
  // Made only once SDL video has started, so that each later failure return runs the destructor,
  // which releases what exists so far and stops video once.
  std::unique_ptr<Camera> camera(new Camera());
  // SDL reads these attributes when it creates the window and context, so they must be set before
  // both.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The canvas draws into its own target, as the game's does; the hidden window's framebuffer is never shown.
  camera->window_ =
      SDL_CreateWindow("lumarel-sim", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kScreenshotWidth,
                       kScreenshotHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (camera->window_ == nullptr) return failure(std::string("no window (") + SDL_GetError() + ")");
  camera->context_ = SDL_GL_CreateContext(camera->window_);
  if (camera->context_ == nullptr || SDL_GL_MakeCurrent(camera->window_, camera->context_) != 0) {
    return failure(std::string("no OpenGL 3.3 core context (") + SDL_GetError() + ")");
  }
  auto canvas = canvas::GlCanvas::create(canvas::GlCanvasOptions{.present = false});
  if (!canvas) return failure(canvas.error().message());
  camera->canvas_ = std::move(*canvas);
  // As the game's window: the font registered once, the origin at the centre of the picture.
  hud::load_font(*camera->canvas_);
  camera->canvas_->reset_transform();
  camera->canvas_->translate(kScreenshotWidth / 2.0f, kScreenshotHeight / 2.0f);
  return camera;
}

Camera::~Camera() {
  // The canvas owns GL objects: it goes while its context is still current.
  if (canvas_ && context_ != nullptr) SDL_GL_MakeCurrent(window_, context_);
  // Reset by hand because members are destroyed after this body, when the context would already be
  // gone.
  canvas_.reset();
  if (context_ != nullptr) SDL_GL_DeleteContext(context_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Camera::shoot(const game::Game& game, const std::string& path) {
  canvas_->begin_frame(kScreenshotWidth, kScreenshotHeight);
  game::render(game, *canvas_, game::Vec2{kScreenshotWidth, kScreenshotHeight});
  canvas_->end_frame();
  const canvas::Image image = canvas_->read_pixels();
  if (auto written = canvas::write_png(image, path); !written) {
    std::fprintf(stderr, "lumarel-sim: %s\n", written.error().message().c_str());
    return false;
  }
  return true;
}

}  // namespace sim
