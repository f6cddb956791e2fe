// Controls against a scripted gamepad service: keys, frames, sticks, dead zone and slots.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "input/bindings.h"
#include "input/controls.h"

namespace input {
namespace {

// A gamepad service driven by the test: queue events, set buttons and sticks.
class ScriptedPads : public GamepadService {
 public:
  // The state that Controls can query at any moment. Events travel separately through the queue,
  // so a test can change one without the other.
  struct Pad {
    std::set<GamepadButton> down;
    std::map<Stick, Vec2> sticks;  // y up positive, like a real service
  };

  // Creates a pad with nothing pressed. Without the event, the pad can be found through
  // connected() alone. Connecting the same id twice would list it twice in the order.
  void connect(GamepadId id, bool with_event = true) {
    pads[id];
    order.push_back(id);
    if (with_event) queue.push_back({GamepadEvent::Kind::Connected, id, std::nullopt});
  }
  // The pad's state is gone before its event is polled, so a query made while the event is handled
  // already reads released.
  void disconnect(GamepadId id) {
    pads.erase(id);
    std::erase(order, id);
    queue.push_back({GamepadEvent::Kind::Disconnected, id, std::nullopt});
  }
  // Updates the state and queues the event together, as both a held button and its press edge are
  // read. Connect the pad first: an unknown id would gain state here without being listed as
  // connected.
  void press(GamepadId id, GamepadButton b) {
    pads[id].down.insert(b);
    queue.push_back({GamepadEvent::Kind::ButtonPressed, id, b});
  }
  void release(GamepadId id, GamepadButton b) {
    pads[id].down.erase(b);
    queue.push_back({GamepadEvent::Kind::ButtonReleased, id, b});
  }

  // Appends to the caller's list and empties the queue, so each event is delivered once.
  void poll(std::vector<GamepadEvent>& out) override {
    out.insert(out.end(), queue.begin(), queue.end());
    queue.clear();
  }
  // Reports pads in the order they were plugged in, which the slot tests rely on.
  void connected(std::vector<GamepadId>& out) const override {
    out.insert(out.end(), order.begin(), order.end());
  }
  // An unknown pad reads as released instead of gaining an entry, which the [] operator would give
  // it.
  bool button_down(GamepadId id, GamepadButton b) const override {
    auto it = pads.find(id);
    return it != pads.end() && it->second.down.contains(b);
  }
  // A missing pad and a stick that was never set both read as centred.
  Vec2 stick(GamepadId id, Stick s) const override {
    auto it = pads.find(id);
    if (it == pads.end()) return {};
    auto st = it->second.sticks.find(s);
    return st == it->second.sticks.end() ? Vec2{} : st->second;
  }

  std::map<GamepadId, Pad> pads;
  // Kept beside the map because the map sorts by id and would lose the order of connection.
  std::vector<GamepadId> order;
  std::vector<GamepadEvent> queue;
};

// One over the square root of two: each component of a diagonal of length 1.
constexpr float kDiag = 0.70710678f;

class ControlsTest : public ::testing::Test {
 protected:
  ControlsTest() {
    // The raw pointer is taken before ownership moves into Controls, so tests can keep scripting
    // the service afterwards.
    auto service = std::make_unique<ScriptedPads>();
    pads = service.get();
    controls = std::make_unique<Controls>(Controls::kDefaultDeadzone, std::move(service));
  }
  ButtonState fire() const { return controls->button(bindings, Action::Fire); }
  Vec2 move() const { return controls->stick(bindings, Action::Move); }

  Bindings<Action> bindings = game_bindings();
  // Not owned; valid for as long as the controls object lives.
  ScriptedPads* pads;
  std::unique_ptr<Controls> controls;
};

// Failures are reported at these lines and not at the caller's, which is why the table tests add a
// trace for each case.
void expect_near(Vec2 got, Vec2 want) {
  EXPECT_NEAR(got.x, want.x, 1e-5f);
  EXPECT_NEAR(got.y, want.y, 1e-5f);
}

TEST_F(ControlsTest, KeyPressedAndReleasedBetweenFramesIsSeenOnceAndNotHeld) {
  controls->handle_key(KeyCode::Space, true);
  controls->handle_key(KeyCode::Space, false);
  controls->update();
  // The fields read held, pressed, released. Both edges of the short tap survive until end_frame
  // clears them, although the key is already up.
  EXPECT_EQ(fire(), (ButtonState{false, true, true}));
  controls->end_frame();
  EXPECT_EQ(fire(), ButtonState{});
}

TEST_F(ControlsTest, RepeatsAreNotNewPressesAndStrayReleasesAreIgnored) {
  controls->handle_key(KeyCode::KeyJ, true);
  // There is no update before this check: key events take effect as soon as they are handled.
  EXPECT_EQ(fire(), (ButtonState{true, true, false}));
  controls->end_frame();
  controls->handle_key(KeyCode::KeyJ, true);  // auto-repeat
  EXPECT_EQ(fire(), (ButtonState{true, false, false}));
  controls->handle_key(KeyCode::Space, false);  // never pressed
  EXPECT_EQ(fire(), (ButtonState{true, false, false}));
}

TEST_F(ControlsTest, SecondBoundKeyWhileFirstIsHeldCountsAsAPress) {
  controls->handle_key(KeyCode::Space, true);
  controls->end_frame();
  controls->handle_key(KeyCode::KeyJ, true);
  EXPECT_TRUE(fire().pressed);
  controls->end_frame();
  controls->handle_key(KeyCode::Space, false);
  // Held is true if either key is down, while the edges of each key are reported too. Letting go
  // of Space thus gives a release although J still holds the action.
  EXPECT_EQ(fire(), (ButtonState{true, false, true}));
}

TEST_F(ControlsTest, ActionBoundTwiceToOneKeyBehavesLikeOneBinding) {
  Bindings<Action> twice;
  twice.button(Action::Fire, KeyButton{KeyCode::Space}).button(Action::Fire, KeyButton{KeyCode::Space});
  twice.stick(Action::Move, KeyStick{KeyCode::KeyW, KeyCode::KeyS, KeyCode::KeyA, KeyCode::KeyD});
  twice.stick(Action::Move, KeyStick{KeyCode::KeyW, KeyCode::KeyS, KeyCode::KeyA, KeyCode::KeyD});
  controls->handle_key(KeyCode::Space, true);
  controls->handle_key(KeyCode::KeyD, true);
  EXPECT_EQ(controls->button(twice, Action::Fire), (ButtonState{true, true, false}));
  // D gives {1, 0} through both stick sources. Their sum {2, 0} is limited to length 1, so the
  // double binding changes nothing.
  expect_near(controls->stick(twice, Action::Move), {1.0f, 0.0f});
}

TEST_F(ControlsTest, KeyStickDirections) {
  using enum KeyCode;
  // W and D make {1, -1}, of length 1.414, which is cut to the unit diagonal. With A, S and both
  // matching arrows each source is already a unit diagonal, and their sum of length 2 is cut back
  // to one. Opposite keys cancel within a source as well as across two.
  const struct {
    std::vector<KeyCode> keys;
    Vec2 want;
  } cases[] = {
      {{}, {0, 0}},
      {{KeyW}, {0, -1}},
      {{KeyW, KeyD}, {kDiag, -kDiag}},
      {{KeyW, KeyS}, {0, 0}},
      {{KeyW, ArrowUp}, {0, -1}},  // two sources add, then the sum is limited
      {{KeyA, ArrowDown}, {-kDiag, kDiag}},
      {{KeyA, KeyS, ArrowLeft, ArrowDown}, {-kDiag, kDiag}},
      {{KeyD, ArrowLeft}, {0, 0}},
  };
  for (const auto& c : cases) {
    // Keys from the previous case would otherwise still be held.
    controls->release_all();
    for (KeyCode k : c.keys) controls->handle_key(k, true);
    SCOPED_TRACE(::testing::PrintToString(c.keys.size()) + " keys, first " +
                 std::string(c.keys.empty() ? "-" : key_name(c.keys[0])));
    expect_near(move(), c.want);
  }
}

TEST_F(ControlsTest, ReleaseAllDropsHeldKeysWithoutReleaseEvents) {
  controls->handle_key(KeyCode::Space, true);
  controls->handle_key(KeyCode::KeyW, true);
  // Ends the frame so that the press edges are gone; the empty state below then shows that
  // release_all leaves no release edge either.
  controls->end_frame();
  controls->release_all();
  controls->update();
  EXPECT_EQ(fire(), ButtonState{});
  expect_near(move(), {0, 0});
  // Pressing again after focus returns is a fresh press.
  controls->handle_key(KeyCode::Space, true);
  // If the key were still recorded as down, this press would pass for an auto-repeat and give no
  // edge.
  EXPECT_TRUE(fire().pressed);
}

TEST_F(ControlsTest, StickRadialDeadZone) {
  const float d = Controls::kDefaultDeadzone;
  // Beyond the dead zone d, a length L becomes (L - d) / (1 - d), so movement starts from 0 at the
  // edge and still reaches 1. For {0.3, 0.4} the length is 0.5 and the direction {0.6, 0.8}, which
  // is scaled and has its y turned over. The dead zone works on the length and not on each axis,
  // so the direction is kept.
  const struct {
    Vec2 raw;  // service convention: y up positive
    Vec2 want;
  } cases[] = {
      {{0.10f, 0.0f}, {0, 0}},
      {{0.0f, 0.15f}, {0, 0}},
      {{1.0f, 0.0f}, {1, 0}},
      {{0.0f, 1.0f}, {0, -1}},  // pushed up reads as y = -1 (downwards positive)
      {{0.0f, -0.5f}, {0, (0.5f - d) / (1 - d)}},
      {{0.3f, 0.4f}, {0.6f * (0.5f - d) / (1 - d), -0.8f * (0.5f - d) / (1 - d)}},
      {{1.0f, 1.0f}, {kDiag, -kDiag}},  // corners of a square stick are limited to length 1
  };
  pads->connect(7);
  controls->update();
  for (const auto& c : cases) {
    // No update follows this change: the stick is read from the service at the time of the query.
    pads->pads[7].sticks[Stick::Left] = c.raw;
    SCOPED_TRACE(::testing::Message() << "raw (" << c.raw.x << ", " << c.raw.y << ")");
    expect_near(move(), c.want);
  }
}

TEST_F(ControlsTest, GamepadButtonsPressHoldAndRelease) {
  pads->connect(3);
  pads->press(3, GamepadButton::South);
  controls->update();
  EXPECT_EQ(fire(), (ButtonState{true, true, false}));
  EXPECT_TRUE(controls->button(bindings, Action::Confirm).pressed);
  controls->end_frame();
  // No new event arrives in this frame, so the press edge is gone while the button stays held.
  controls->update();
  EXPECT_EQ(fire(), (ButtonState{true, false, false}));
  controls->end_frame();
  pads->release(3, GamepadButton::South);
  pads->press(3, GamepadButton::DPadRight);
  pads->press(3, GamepadButton::DPadDown);
  controls->update();
  EXPECT_EQ(fire(), (ButtonState{false, false, true}));
  expect_near(move(), {kDiag, kDiag});
  // Each source is limited on its own, then the sources add up.
  controls->handle_key(KeyCode::ArrowLeft, true);
  // Right and down give {kDiag, kDiag}, and the arrow key adds {-1, 0}. Adding the raw directions
  // before limiting would give {0, 1} instead.
  expect_near(move(), {kDiag - 1.0f, kDiag});
}

TEST_F(ControlsTest, SlotsFollowOrderOfAppearanceAndCloseUpOnUnplug) {
  pads->connect(10);
  pads->connect(20);
  controls->update();
  ASSERT_EQ(controls->gamepad_count(), 2u);
  EXPECT_EQ(controls->gamepad_id(0), 10);
  EXPECT_EQ(controls->gamepad_id(1), 20);

  // Start is pressed on the pad in slot 1 and stays down, so it becomes visible once that pad
  // moves up.
  pads->press(20, GamepadButton::Start);
  controls->update();
  EXPECT_FALSE(controls->button(bindings, Action::Pause).held) << "the game binds slot 0 only";
  controls->end_frame();

  pads->disconnect(10);
  controls->update();
  ASSERT_EQ(controls->gamepad_count(), 1u);
  EXPECT_EQ(controls->gamepad_id(0), 20);
  // Pad 20 now fills slot 0, and its held button counts without a new press.
  EXPECT_TRUE(controls->button(bindings, Action::Pause).held);
}

TEST_F(ControlsTest, GamepadsPresentWithoutAConnectionEventGetSlots) {
  // The pad is announced by no event, so update has to find it in the list of connected pads.
  pads->connect(5, /*with_event=*/false);
  controls->update();
  EXPECT_EQ(controls->gamepad_id(0), 5);
  // A late connection event for a pad that already has a slot adds nothing.
  pads->queue.push_back({GamepadEvent::Kind::Connected, 5, std::nullopt});
  controls->update();
  EXPECT_EQ(controls->gamepad_count(), 1u);
}

TEST_F(ControlsTest, EventsOfUnknownButtonsOrPadsAreIgnored) {
  pads->connect(1);
  pads->queue.push_back({GamepadEvent::Kind::ButtonPressed, 1, std::nullopt});
  // Queued directly, because press() would create state for pad 99. The id belongs to no slot, so
  // its event must not reach slot 0.
  pads->queue.push_back({GamepadEvent::Kind::ButtonPressed, 99, GamepadButton::South});
  controls->update();
  EXPECT_EQ(fire(), ButtonState{});
}

TEST_F(ControlsTest, BindingsToMissingSlotsReadReleased) {
  Bindings<Action> b;
  // The last argument is the slot. One pad fills slot 0 alone, so slot 1 is empty.
  b.button(Action::Fire, PadButton{GamepadButton::South, 1});
  b.stick(Action::Move, PadStick{Stick::Left, 1});
  b.stick(Action::Move, PadButtonStick{GamepadButton::DPadUp, GamepadButton::DPadDown,
                                       GamepadButton::DPadLeft, GamepadButton::DPadRight, 1});
  pads->connect(1);
  // The pad in slot 0 is given a held button and a pushed stick, so a binding that fell back to it
  // would be noticed.
  pads->press(1, GamepadButton::South);
  pads->pads[1].sticks[Stick::Left] = {1, 0};
  controls->update();
  EXPECT_EQ(controls->button(b, Action::Fire), ButtonState{});
  expect_near(controls->stick(b, Action::Move), {0, 0});
  EXPECT_EQ(controls->button(b, Action::Pause), ButtonState{}) << "action without sources";
}

TEST(ControlsWithoutService, GamepadSourcesReadReleased) {
  // With no service at all, pad sources read as released and centred while keys go on working.
  Controls controls(0.15f, nullptr);
  const auto bindings = game_bindings();
  controls.update();
  EXPECT_FALSE(controls.has_gamepad_service());
  controls.handle_key(KeyCode::KeyK, true);
  EXPECT_TRUE(controls.button(bindings, Action::Focus).held);
  expect_near(controls.stick(bindings, Action::Move), {0, 0});
}

TEST(ControlsAxis, KeysAndClamp) {
  // Bindings work with any action enum, here one local to the test.
  enum class Act { Throttle };
  Bindings<Act> b;
  b.axis(Act::Throttle, KeyAxis{KeyCode::KeyQ, KeyCode::KeyE})
      .axis(Act::Throttle, KeyAxis{KeyCode::KeyZ, KeyCode::KeyC});
  Controls controls(0.15f, nullptr);
  EXPECT_EQ(controls.axis(b, Act::Throttle), 0.0f);
  controls.handle_key(KeyCode::KeyE, true);
  controls.handle_key(KeyCode::KeyC, true);
  // E and C each give 1, and the sum of 2 is limited to 1. With Q held as well, the first axis
  // cancels to 0 and C still gives 1.
  EXPECT_EQ(controls.axis(b, Act::Throttle), 1.0f);
  controls.handle_key(KeyCode::KeyQ, true);
  EXPECT_EQ(controls.axis(b, Act::Throttle), 1.0f);
}

TEST(ClampMagnitude, LimitsToUnitLength) {
  // A length of 5 is scaled down to 1. Shorter vectors pass unchanged, and the zero vector must
  // not lead to a division by its length.
  expect_near(clamp_magnitude({3, 4}), {0.6f, 0.8f});
  expect_near(clamp_magnitude({0.3f, -0.4f}), {0.3f, -0.4f});
  expect_near(clamp_magnitude({0, 0}), {0, 0});
}

}  // namespace
}  // namespace input
