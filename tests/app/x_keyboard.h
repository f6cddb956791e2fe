// Real keyboard and focus events for tests, through the X server's XTEST extension: what a user's keyboard
// would send, delivered to whichever window has the input focus.
//
// The X headers stay inside x_keyboard.cpp: their macros (None, Status, ...) clash with ordinary names.
#pragma once

#include <SDL2/SDL_video.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

struct _XDisplay;

namespace app::testing {

using XWindow = unsigned long;

enum class Key { Space, Return, Escape, Up, Down, Left, Right, F11, Z, A };

class XKeyboard {
 public:
  // Connects to $DISPLAY; check `ok()`.
  XKeyboard();
  ~XKeyboard();
  XKeyboard(const XKeyboard&) = delete;
  XKeyboard& operator=(const XKeyboard&) = delete;

  bool ok() const { return display_ != nullptr && has_xtest_; }

  // Presses or releases a key.
  void key(Key key, bool down);
  // Presses, holds for `hold_ms`, releases.
  void tap(Key key, int hold_ms = 60);
  // Asks `window` to close as a window manager's close button does (WM_DELETE_WINDOW).
  void close(XWindow window);
  // Gives the input focus to `window`.
  void focus(XWindow window);
  // A plain window of our own to take the focus away to.
  XWindow make_other_window();
  // The top-level window whose name is `title`, or none.
  std::optional<XWindow> find_window(const std::string& title);
  // The window's size in pixels.
  std::pair<int, int> size(XWindow window);
  // A hash of the window's current pixels (0 when they cannot be read): equal hashes, same picture.
  std::uint64_t picture(XWindow window);

 private:
  _XDisplay* display_ = nullptr;
  bool has_xtest_ = false;
};

// The X window behind an SDL window (0 when it is not an X11 window).
XWindow x_window_of(SDL_Window* window);

}  // namespace app::testing
