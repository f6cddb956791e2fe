/*
 * Turns key events and polled gamepad events into the state of one frame, and answers what a
 * single bound source is doing in it. Keys come in through handle_key, while update gathers
 * gamepad presses and releases into slots. Whether a gamepad button is down and where a stick
 * points is not stored; the reads ask the service. A binding's slot number indexes slots_, which
 * leads to the service's id. Reads belong between update and end_frame, which empties the press
 * and release sets.
 */
#include "input/controls.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include "input/sdl_gamepads.h"

namespace input {
namespace {

// Joins several lambdas into one object, so that std::visit picks one by source type. A variant
// alternative without a matching lambda fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Failure comes as an error result or as an exception; both end in a null pointer, which Controls
// takes as keyboard only.
std::unique_ptr<GamepadService> start_service() {
  // A service that cannot start costs the gamepads, never the game.
  try {
    auto started = start_sdl_gamepads();
    if (!started) {
      std::fprintf(stderr, "%s\n", started.error().message().c_str());
      return nullptr;
    }
    return std::move(*started);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Gamepad support unavailable: the gamepad service failed during start-up (%s)\n",
                 e.what());
  } catch (...) {
    std::fprintf(stderr, "Gamepad support unavailable: the gamepad service failed during start-up\n");
  }
  return nullptr;
}

}  // namespace

Vec2 clamp_magnitude(Vec2 v) {
  const float length = std::hypot(v.x, v.y);
  // Short vectors skip the division, so (0, 0) is not divided by zero. (1, 1) has length 1.414 and
  // becomes (0.707, 0.707).
  if (length > 1.0f) return {v.x / length, v.y / length};
  return v;
}

Controls::Controls() : Controls(kDefaultDeadzone, start_service()) {}

Controls Controls::with_deadzone(float deadzone) {
  return Controls(deadzone, start_service());
}

Controls::Controls(float deadzone, std::unique_ptr<GamepadService> service)
    : service_(std::move(service)), deadzone_(deadzone) {
  // At 1 the rescaling in the stick read would divide by 1 - 1 = 0; below 0 a centred stick would
  // divide by its own zero length.
  assert(deadzone >= 0.0f && deadzone < 1.0f && "Controls: the dead zone must lie in 0 .. <1");
}

Controls::Controls(Controls&&) noexcept = default;
Controls& Controls::operator=(Controls&&) noexcept = default;
Controls::~Controls() = default;

void Controls::handle_key(KeyCode key, bool pressed) {
  const std::size_t k = index(key);
  if (k >= kKeyCodeCount) return;
  if (pressed) {
    // Tested before held_ is set; the other way round no press would be recorded. A tap within one
    // frame leaves both pressed and released set, with held false.
    if (!held_.test(k)) pressed_.set(k);
    held_.set(k);
    last_device_ = Device::Keyboard;
  } else {
    if (held_.test(k)) released_.set(k);
    held_.reset(k);
  }
}

// With held_ cleared too, a key-up that arrives later finds the key not held and records no
// release.
void Controls::release_all() {
  held_.reset();
  pressed_.reset();
  released_.reset();
}

Controls::Slot* Controls::slot_for(GamepadId id) {
  for (Slot& s : slots_) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

void Controls::update() {
  if (!service_) return;
  events_.clear();
  service_->poll(events_);
  for (const GamepadEvent& event : events_) {
    switch (event.kind) {
      case GamepadEvent::Kind::Connected:
        if (slot_for(event.id) == nullptr) slots_.push_back(Slot{{}, {}, event.id});
        break;
      case GamepadEvent::Kind::Disconnected:
        // With pads in slots 0 and 1, unplugging the first moves the second to slot 0. Presses
        // gathered for the removed pad go with its slot.
        std::erase_if(slots_, [&](const Slot& s) { return s.id == event.id; });
        break;
      case GamepadEvent::Kind::ButtonPressed:
      case GamepadEvent::Kind::ButtonReleased: {
        Slot* s = slot_for(event.id);
        if (s == nullptr || !event.button) break;
        auto& set = event.kind == GamepadEvent::Kind::ButtonPressed ? s->pressed : s->released;
        set.set(index(*event.button));
        if (event.kind == GamepadEvent::Kind::ButtonPressed) last_device_ = Device::Gamepad;
        break;
      }
    }
  }
  // Gives a slot to pads the service lists although no Connected event was seen for them. This
  // step only adds; slots go away through Disconnected events.
  connected_.clear();
  service_->connected(connected_);
  for (GamepadId id : connected_) {
    if (slot_for(id) == nullptr) slots_.push_back(Slot{{}, {}, id});
  }
  for (const Slot& s : slots_) {
    for (const Stick stick : {Stick::Left, Stick::Right}) {
      const Vec2 v = service_->stick(s.id, stick);
      // A fixed threshold, separate from deadzone_: (0.3, 0.3) has length 0.42 and changes
      // nothing, (0.4, 0.4) has 0.57 and does. A stick held over takes the device back from the
      // keyboard at the next update.
      if (std::hypot(v.x, v.y) > 0.5f) last_device_ = Device::Gamepad;
    }
  }
}

std::optional<KeyCode> Controls::key_pressed() const {
  for (std::size_t k = 0; k < kKeyCodeCount; ++k) {
    if (pressed_.test(k)) return static_cast<KeyCode>(k);
  }
  return std::nullopt;
}

// Slots are searched before buttons, so Start on slot 0 wins over South on slot 1.
std::optional<GamepadButton> Controls::button_pressed() const {
  for (const Slot& s : slots_) {
    for (std::size_t b = 0; b < kGamepadButtonCount; ++b) {
      if (s.pressed.test(b)) return static_cast<GamepadButton>(b);
    }
  }
  return std::nullopt;
}

void Controls::end_frame() {
  pressed_.reset();
  released_.reset();
  for (Slot& s : slots_) {
    s.pressed.reset();
    s.released.reset();
  }
}

std::optional<GamepadId> Controls::gamepad_id(GamepadSlot s) const {
  if (const Slot* p = slot(s)) return p->id;
  return std::nullopt;
}

bool Controls::pad_down(const Slot& s, GamepadButton button) const {
  return service_ != nullptr && service_->button_down(s.id, button);
}

ButtonState Controls::read(const ButtonSource& source) const {
  return std::visit(Overloaded{
                        [&](const KeyButton& k) {
                          const std::size_t i = index(k.key);
                          return ButtonState{held_.test(i), pressed_.test(i), released_.test(i)};
                        },
                        [&](const PadButton& b) {
                          const Slot* s = slot(b.slot);
                          // An empty slot reads as released, so bindings may name a pad that is
                          // not connected.
                          if (s == nullptr) return ButtonState{};
                          const std::size_t i = index(b.button);
                          return ButtonState{pad_down(*s, b.button), s->pressed.test(i), s->released.test(i)};
                        },
                    },
                    source);
}

Vec2 Controls::read(const StickSource& source) const {
  const auto direction = [](bool up, bool down, bool left, bool right) {
    return Vec2{static_cast<float>(right) - static_cast<float>(left),
                static_cast<float>(down) - static_cast<float>(up)};
  };
  const Vec2 v = std::visit(Overloaded{
                                [&](const KeyStick& k) {
                                  return direction(key_held(k.up), key_held(k.down), key_held(k.left),
                                                   key_held(k.right));
                                },
                                [&](const PadButtonStick& b) {
                                  const Slot* s = slot(b.slot);
                                  if (s == nullptr || !service_) return Vec2{};
                                  return direction(pad_down(*s, b.up), pad_down(*s, b.down),
                                                   pad_down(*s, b.left), pad_down(*s, b.right));
                                },
                                [&](const PadStick& p) {
                                  const Slot* s = slot(p.slot);
                                  if (s == nullptr || !service_) return Vec2{};
                                  const Vec2 raw = service_->stick(s->id, p.stick);
                                  // The service reports up as positive; controls use y downwards.
                                  const Vec2 v{raw.x, -raw.y};
                                  const float m = std::hypot(v.x, v.y);
                                  // Also catches a centred stick, whose length 0 must not reach
                                  // the division below.
                                  if (m <= deadzone_) return Vec2{};
                                  // Stretches the range beyond the dead zone to start at 0, so
                                  // motion does not jump at its edge. With 0.15, a length of 0.575
                                  // becomes 0.425 / 0.85 = 0.5, direction unchanged.
                                  const float scale = ((m - deadzone_) / (1.0f - deadzone_)) / m;
                                  return Vec2{v.x * scale, v.y * scale};
                                },
                            },
                            source);
  return clamp_magnitude(v);
}

float Controls::read(const AxisSource& source) const {
  return std::visit(Overloaded{
                        [&](const KeyAxis& k) {
                          return static_cast<float>(key_held(k.positive)) -
                                 static_cast<float>(key_held(k.negative));
                        },
                        [&](const PadAxis& p) {
                          const Slot* s = slot(p.slot);
                          if (s == nullptr || !service_) return 0.0f;
                          const Vec2 raw = service_->stick(s->id, p.stick);
                          // No dead zone here, but y is flipped to point downwards as for
                          // PadStick.
                          return p.direction == PadAxis::Direction::X ? raw.x : -raw.y;
                        },
                    },
                    source);
}

}  // namespace input
