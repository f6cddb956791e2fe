/*
 * Translates SDL's numbering of physical keys into the program's key codes. Runs of keys that are
 * consecutive in both numberings are handled by arithmetic at the top, and whatever falls through
 * is looked up one by one in a switch. The mapping is many-to-one: several scancodes share a key
 * code, so it cannot be turned round to recover the scancode. No state is kept, and an unlisted
 * scancode gives none.
 */
#include "input/sdl_keys.h"

namespace input {

// Works on positions, not characters: the key right of Tab gives KeyQ even where the active layout
// types an A there. The range checks come first, so their keys need no case in the switch.
std::optional<KeyCode> from_sdl_scancode(SDL_Scancode scancode) {
  // Letters and digits are contiguous in both numberings.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    // The distance from the first key of the run is carried over: SDL_SCANCODE_D is 3 past A, so
    // the result is KeyA + 3, which is KeyD. This holds only while KeyCode lists the letters
    // without a gap; reordering that enum would silently change the results. The ranges below
    // depend on it in the same way.
    return static_cast<KeyCode>(static_cast<int>(KeyCode::KeyA) + (scancode - SDL_SCANCODE_A));
  }
  // Stops at 9 because SDL follows the keyboard row and puts 0 after 9, not before 1. Digit0 is
  // therefore a case in the switch.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit1) + (scancode - SDL_SCANCODE_1));
  }
  // The function keys need two ranges, since SDL does not number F13 directly after F12: Print
  // Screen, the arrows and the keypad lie between them. One range up to F24 would swallow those
  // keys.
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
    return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (scancode - SDL_SCANCODE_F1));
  }
  if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) {
    return static_cast<KeyCode>(static_cast<int>(KeyCode::F13) + (scancode - SDL_SCANCODE_F13));
  }
  // As on the digit row, SDL places keypad 0 after keypad 9, so Numpad0 is handled in the switch.
  // SDL_SCANCODE_KP_5 is 4 past KP_1 and gives Numpad5.
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Numpad1) + (scancode - SDL_SCANCODE_KP_1));
  }
  switch (scancode) {
    case SDL_SCANCODE_0:
      return KeyCode::Digit0;
    case SDL_SCANCODE_RETURN:
      return KeyCode::Enter;
    // A separate scancode from the main Enter key, folded into the same code. The keypad's Enter
    // stays distinct as NumpadEnter.
    case SDL_SCANCODE_RETURN2:
      return KeyCode::Enter;
    case SDL_SCANCODE_ESCAPE:
      return KeyCode::Escape;
    case SDL_SCANCODE_BACKSPACE:
      return KeyCode::Backspace;
    case SDL_SCANCODE_TAB:
      return KeyCode::Tab;
    case SDL_SCANCODE_SPACE:
      return KeyCode::Space;
    case SDL_SCANCODE_MINUS:
      return KeyCode::Minus;
    case SDL_SCANCODE_EQUALS:
      return KeyCode::Equal;
    case SDL_SCANCODE_LEFTBRACKET:
      return KeyCode::BracketLeft;
    case SDL_SCANCODE_RIGHTBRACKET:
      return KeyCode::BracketRight;
    case SDL_SCANCODE_BACKSLASH:
      return KeyCode::Backslash;
    // The ISO key left of Enter ("#~" on UK boards) shares the name Backslash.
    case SDL_SCANCODE_NONUSHASH:
      return KeyCode::Backslash;
    case SDL_SCANCODE_SEMICOLON:
      return KeyCode::Semicolon;
    case SDL_SCANCODE_APOSTROPHE:
      return KeyCode::Quote;
    case SDL_SCANCODE_GRAVE:
      return KeyCode::Backquote;
    case SDL_SCANCODE_COMMA:
      return KeyCode::Comma;
    case SDL_SCANCODE_PERIOD:
      return KeyCode::Period;
    case SDL_SCANCODE_SLASH:
      return KeyCode::Slash;
    case SDL_SCANCODE_CAPSLOCK:
      return KeyCode::CapsLock;
    case SDL_SCANCODE_PRINTSCREEN:
      return KeyCode::PrintScreen;
    case SDL_SCANCODE_SCROLLLOCK:
      return KeyCode::ScrollLock;
    case SDL_SCANCODE_PAUSE:
      return KeyCode::Pause;
    case SDL_SCANCODE_INSERT:
      return KeyCode::Insert;
    case SDL_SCANCODE_HOME:
      return KeyCode::Home;
    case SDL_SCANCODE_PAGEUP:
      return KeyCode::PageUp;
    case SDL_SCANCODE_DELETE:
      return KeyCode::Delete;
    case SDL_SCANCODE_END:
      return KeyCode::End;
    case SDL_SCANCODE_PAGEDOWN:
      return KeyCode::PageDown;
    case SDL_SCANCODE_RIGHT:
      return KeyCode::ArrowRight;
    case SDL_SCANCODE_LEFT:
      return KeyCode::ArrowLeft;
    case SDL_SCANCODE_DOWN:
      return KeyCode::ArrowDown;
    case SDL_SCANCODE_UP:
      return KeyCode::ArrowUp;
    // One physical position with two legends: Num Lock on PC keyboards, Clear on Mac ones. It
    // reports NumLock for both; NumpadClear comes from SDL_SCANCODE_KP_CLEAR.
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return KeyCode::NumLock;
    case SDL_SCANCODE_KP_DIVIDE:
      return KeyCode::NumpadDivide;
    case SDL_SCANCODE_KP_MULTIPLY:
      return KeyCode::NumpadMultiply;
    case SDL_SCANCODE_KP_MINUS:
      return KeyCode::NumpadSubtract;
    case SDL_SCANCODE_KP_PLUS:
      return KeyCode::NumpadAdd;
    case SDL_SCANCODE_KP_ENTER:
      return KeyCode::NumpadEnter;
    case SDL_SCANCODE_KP_0:
      return KeyCode::Numpad0;
    case SDL_SCANCODE_KP_PERIOD:
      return KeyCode::NumpadDecimal;
    // The extra key of ISO boards, between left Shift and Z. It keeps its own code, unlike the ISO
    // key by Enter, which shares Backslash.
    case SDL_SCANCODE_NONUSBACKSLASH:
      return KeyCode::IntlBackslash;
    // This is the context menu key of PC keyboards; SDL_SCANCODE_MENU is a different key and
    // becomes Props.
    case SDL_SCANCODE_APPLICATION:
      return KeyCode::ContextMenu;
    case SDL_SCANCODE_POWER:
      return KeyCode::Power;
    case SDL_SCANCODE_KP_EQUALS:
      return KeyCode::NumpadEqual;
    case SDL_SCANCODE_HELP:
      return KeyCode::Help;
    case SDL_SCANCODE_MENU:
      return KeyCode::Props;
    case SDL_SCANCODE_SELECT:
      return KeyCode::Select;
    case SDL_SCANCODE_AGAIN:
      return KeyCode::Again;
    case SDL_SCANCODE_UNDO:
      return KeyCode::Undo;
    case SDL_SCANCODE_CUT:
      return KeyCode::Cut;
    case SDL_SCANCODE_COPY:
      return KeyCode::Copy;
    case SDL_SCANCODE_PASTE:
      return KeyCode::Paste;
    case SDL_SCANCODE_FIND:
      return KeyCode::Find;
    // SDL has a second mute scancode, SDL_SCANCODE_AUDIOMUTE, for media keys. Both give
    // AudioVolumeMute, so a binding works with either.
    case SDL_SCANCODE_MUTE:
      return KeyCode::AudioVolumeMute;
    case SDL_SCANCODE_VOLUMEUP:
      return KeyCode::AudioVolumeUp;
    case SDL_SCANCODE_VOLUMEDOWN:
      return KeyCode::AudioVolumeDown;
    case SDL_SCANCODE_KP_COMMA:
      return KeyCode::NumpadComma;
    // The five INTERNATIONAL cases are named after the keys of Japanese keyboards.
    case SDL_SCANCODE_INTERNATIONAL1:
      return KeyCode::IntlRo;
    case SDL_SCANCODE_INTERNATIONAL2:
      return KeyCode::KanaMode;
    case SDL_SCANCODE_INTERNATIONAL3:
      return KeyCode::IntlYen;
    case SDL_SCANCODE_INTERNATIONAL4:
      return KeyCode::Convert;
    case SDL_SCANCODE_INTERNATIONAL5:
      return KeyCode::NonConvert;
    case SDL_SCANCODE_LANG1:
      return KeyCode::Lang1;
    case SDL_SCANCODE_LANG2:
      return KeyCode::Lang2;
    case SDL_SCANCODE_LANG3:
      return KeyCode::Lang3;
    case SDL_SCANCODE_LANG4:
      return KeyCode::Lang4;
    case SDL_SCANCODE_LANG5:
      return KeyCode::Lang5;
    case SDL_SCANCODE_KP_LEFTPAREN:
      return KeyCode::NumpadParenLeft;
    case SDL_SCANCODE_KP_RIGHTPAREN:
      return KeyCode::NumpadParenRight;
    case SDL_SCANCODE_KP_BACKSPACE:
      return KeyCode::NumpadBackspace;
    case SDL_SCANCODE_KP_MEMSTORE:
      return KeyCode::NumpadMemoryStore;
    case SDL_SCANCODE_KP_MEMRECALL:
      return KeyCode::NumpadMemoryRecall;
    case SDL_SCANCODE_KP_MEMCLEAR:
      return KeyCode::NumpadMemoryClear;
    case SDL_SCANCODE_KP_MEMADD:
      return KeyCode::NumpadMemoryAdd;
    case SDL_SCANCODE_KP_MEMSUBTRACT:
      return KeyCode::NumpadMemorySubtract;
    case SDL_SCANCODE_KP_CLEAR:
      return KeyCode::NumpadClear;
    case SDL_SCANCODE_KP_CLEARENTRY:
      return KeyCode::NumpadClearEntry;
    case SDL_SCANCODE_LCTRL:
      return KeyCode::ControlLeft;
    case SDL_SCANCODE_LSHIFT:
      return KeyCode::ShiftLeft;
    case SDL_SCANCODE_LALT:
      return KeyCode::AltLeft;
    // GUI is SDL's word for the Windows or Command key, which the UI Events names call Meta.
    case SDL_SCANCODE_LGUI:
      return KeyCode::MetaLeft;
    case SDL_SCANCODE_RCTRL:
      return KeyCode::ControlRight;
    case SDL_SCANCODE_RSHIFT:
      return KeyCode::ShiftRight;
    case SDL_SCANCODE_RALT:
      return KeyCode::AltRight;
    case SDL_SCANCODE_RGUI:
      return KeyCode::MetaRight;
    case SDL_SCANCODE_AUDIONEXT:
      return KeyCode::MediaTrackNext;
    case SDL_SCANCODE_AUDIOPREV:
      return KeyCode::MediaTrackPrevious;
    case SDL_SCANCODE_AUDIOSTOP:
      return KeyCode::MediaStop;
    // A single code for play and pause, as media keyboards usually have one key for both.
    case SDL_SCANCODE_AUDIOPLAY:
      return KeyCode::MediaPlayPause;
    case SDL_SCANCODE_AUDIOMUTE:
      return KeyCode::AudioVolumeMute;
    case SDL_SCANCODE_MEDIASELECT:
      return KeyCode::MediaSelect;
    // Shares BrowserHome with SDL_SCANCODE_AC_HOME below.
    case SDL_SCANCODE_WWW:
      return KeyCode::BrowserHome;
    case SDL_SCANCODE_MAIL:
      return KeyCode::LaunchMail;
    // The calculator and computer keys get the generic launch names, so they cannot be told apart
    // from SDL_SCANCODE_APP2 and SDL_SCANCODE_APP1 at the end of the switch.
    case SDL_SCANCODE_CALCULATOR:
      return KeyCode::LaunchApp2;
    case SDL_SCANCODE_COMPUTER:
      return KeyCode::LaunchApp1;
    case SDL_SCANCODE_AC_SEARCH:
      return KeyCode::BrowserSearch;
    case SDL_SCANCODE_AC_HOME:
      return KeyCode::BrowserHome;
    case SDL_SCANCODE_AC_BACK:
      return KeyCode::BrowserBack;
    case SDL_SCANCODE_AC_FORWARD:
      return KeyCode::BrowserForward;
    case SDL_SCANCODE_AC_STOP:
      return KeyCode::BrowserStop;
    case SDL_SCANCODE_AC_REFRESH:
      return KeyCode::BrowserRefresh;
    case SDL_SCANCODE_AC_BOOKMARKS:
      return KeyCode::BrowserFavorites;
    case SDL_SCANCODE_EJECT:
      return KeyCode::Eject;
    case SDL_SCANCODE_SLEEP:
      return KeyCode::Sleep;
    case SDL_SCANCODE_APP1:
      return KeyCode::LaunchApp1;
    case SDL_SCANCODE_APP2:
      return KeyCode::LaunchApp2;
    // Callers must expect none: SDL can deliver scancodes that have no case here.
    default:
      return std::nullopt;
  }
}

}  // namespace input
