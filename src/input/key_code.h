// Key codes: physical key positions, independent of the keyboard layout.
//
// Each code is named after the UI Events KeyboardEvent "code" value of the key at that position on a US
// keyboard ("KeyW" is the key right of Tab's row start whatever letter it prints, "ShiftLeft", "ArrowUp",
// "NumpadEnter", "F11"). The game binds actions to these codes and reads a few directly (F11, volume keys,
// name entry). `from_sdl_scancode` (input/sdl_keys.h) maps the window system's scancodes onto them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace input {

// X-macro listing every key code once; the enum, the names and the count all come from it.
// clang-format off
#define LUMAREL_KEY_CODES(X) \
  /* Writing system keys */ \
  X(Backquote) X(Backslash) X(BracketLeft) X(BracketRight) X(Comma) X(Digit0) X(Digit1) X(Digit2) \
  X(Digit3) X(Digit4) X(Digit5) X(Digit6) X(Digit7) X(Digit8) X(Digit9) X(Equal) X(IntlBackslash) \
  X(IntlRo) X(IntlYen) X(KeyA) X(KeyB) X(KeyC) X(KeyD) X(KeyE) X(KeyF) X(KeyG) X(KeyH) X(KeyI) \
  X(KeyJ) X(KeyK) X(KeyL) X(KeyM) X(KeyN) X(KeyO) X(KeyP) X(KeyQ) X(KeyR) X(KeyS) X(KeyT) X(KeyU) \
  X(KeyV) X(KeyW) X(KeyX) X(KeyY) X(KeyZ) X(Minus) X(Period) X(Quote) X(Semicolon) X(Slash) \
  /* Functional keys */ \
  X(AltLeft) X(AltRight) X(Backspace) X(CapsLock) X(ContextMenu) X(ControlLeft) X(ControlRight) \
  X(Enter) X(MetaLeft) X(MetaRight) X(ShiftLeft) X(ShiftRight) X(Space) X(Tab) X(Convert) \
  X(KanaMode) X(Lang1) X(Lang2) X(Lang3) X(Lang4) X(Lang5) X(NonConvert) \
  /* Control pad and arrows */ \
  X(Delete) X(End) X(Help) X(Home) X(Insert) X(PageDown) X(PageUp) X(ArrowDown) X(ArrowLeft) \
  X(ArrowRight) X(ArrowUp) \
  /* Numpad */ \
  X(NumLock) X(Numpad0) X(Numpad1) X(Numpad2) X(Numpad3) X(Numpad4) X(Numpad5) X(Numpad6) \
  X(Numpad7) X(Numpad8) X(Numpad9) X(NumpadAdd) X(NumpadBackspace) X(NumpadClear) \
  X(NumpadClearEntry) X(NumpadComma) X(NumpadDecimal) X(NumpadDivide) X(NumpadEnter) X(NumpadEqual) \
  X(NumpadMemoryAdd) X(NumpadMemoryClear) X(NumpadMemoryRecall) X(NumpadMemoryStore) \
  X(NumpadMemorySubtract) X(NumpadMultiply) X(NumpadParenLeft) X(NumpadParenRight) \
  X(NumpadSubtract) \
  /* Function keys */ \
  X(Escape) X(F1) X(F2) X(F3) X(F4) X(F5) X(F6) X(F7) X(F8) X(F9) X(F10) X(F11) X(F12) X(F13) \
  X(F14) X(F15) X(F16) X(F17) X(F18) X(F19) X(F20) X(F21) X(F22) X(F23) X(F24) X(Fn) X(PrintScreen) \
  X(ScrollLock) X(Pause) \
  /* Media and application keys */ \
  X(BrowserBack) X(BrowserFavorites) X(BrowserForward) X(BrowserHome) X(BrowserRefresh) \
  X(BrowserSearch) X(BrowserStop) X(Eject) X(LaunchApp1) X(LaunchApp2) X(LaunchMail) \
  X(MediaPlayPause) X(MediaSelect) X(MediaStop) X(MediaTrackNext) X(MediaTrackPrevious) X(Power) \
  X(Sleep) X(AudioVolumeDown) X(AudioVolumeMute) X(AudioVolumeUp) X(WakeUp) X(Again) X(Copy) X(Cut) \
  X(Find) X(Open) X(Paste) X(Props) X(Select) X(Undo)
// clang-format on

// A physical key. Values are dense from 0 so that sets of keys can be bit sets.
enum class KeyCode : std::uint16_t {
#define LUMAREL_KEY_ENUM(name) name,
  LUMAREL_KEY_CODES(LUMAREL_KEY_ENUM)
#undef LUMAREL_KEY_ENUM
};

// Number of key codes; every KeyCode value is below it.
inline constexpr std::size_t kKeyCodeCount = 0
#define LUMAREL_KEY_COUNT(name) +1
    LUMAREL_KEY_CODES(LUMAREL_KEY_COUNT)
#undef LUMAREL_KEY_COUNT
    ;

// The code's UI Events name, e.g. "ShiftLeft". Never empty for a valid code.
std::string_view key_name(KeyCode code);

// The code named `name` (exact, case-sensitive), or none.
std::optional<KeyCode> key_from_name(std::string_view name);

}  // namespace input
