#include "x_keyboard.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace app::testing {

namespace {

KeySym keysym(Key key) {
  switch (key) {
    case Key::Space:
      return XK_space;
    case Key::Return:
      return XK_Return;
    case Key::Escape:
      return XK_Escape;
    case Key::Up:
      return XK_Up;
    case Key::Down:
      return XK_Down;
    case Key::Left:
      return XK_Left;
    case Key::Right:
      return XK_Right;
    case Key::F11:
      return XK_F11;
    case Key::Z:
      return XK_z;
    case Key::A:
      return XK_a;
  }
  return NoSymbol;
}

}  // namespace

// Other tests open and close windows on the same X server: a window listed by XQueryTree may be gone when
// its name is read. Xlib's default handler would end the test process (leaving the program it started
// running); every caller here checks what it gets back instead.
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

// An X server resets itself when its last client leaves, as the program of the test before may just have
// done; while it does, it refuses connections. A connection is tried for a few seconds.
static Display* open_display() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  Display* display = XOpenDisplay(nullptr);
  while (display == nullptr && std::getenv("DISPLAY") != nullptr && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    display = XOpenDisplay(nullptr);
  }
  return display;
}

XKeyboard::XKeyboard() : display_(open_display()) {
  if (display_ == nullptr) return;
  XSetErrorHandler(ignore_x_error);
  int event_base, error_base, major, minor;
  has_xtest_ = XTestQueryExtension(display_, &event_base, &error_base, &major, &minor);
}

XKeyboard::~XKeyboard() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

void XKeyboard::key(Key key, bool down) {
  XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym(key)), down ? True : False, CurrentTime);
  XSync(display_, False);
}

void XKeyboard::tap(Key k, int hold_ms) {
  key(k, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
  key(k, false);
}

void XKeyboard::focus(XWindow window) {
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
}

XWindow XKeyboard::make_other_window() {
  const Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 64, 64, 0, 0, 0);
  XMapWindow(display_, w);
  XSync(display_, False);
  return w;
}

void XKeyboard::close(XWindow window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XSync(display_, False);
}

std::optional<XWindow> XKeyboard::find_window(const std::string& title) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
    return std::nullopt;
  std::optional<XWindow> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display_, children[i], &name) && name != nullptr) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

std::pair<int, int> XKeyboard::size(XWindow window) {
  XWindowAttributes a{};
  XGetWindowAttributes(display_, window, &a);
  return {a.width, a.height};
}

std::uint64_t XKeyboard::picture(XWindow window) {
  const auto [width, height] = size(window);
  if (width <= 0 || height <= 0) return 0;
  XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  // FNV-1a over the raw rows, 8 bytes at a time.
  std::uint64_t hash = 1469598103934665603ull;
  const std::size_t row_bytes =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(image->bits_per_pixel) / 8;
  for (int y = 0; y < height; ++y) {
    const char* row = image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
    for (std::size_t i = 0; i + 8 <= row_bytes; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, row + i, 8);
      hash = (hash ^ word) * 1099511628211ull;
    }
  }
  XDestroyImage(image);
  return hash;
}

XWindow x_window_of(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

}  // namespace app::testing
