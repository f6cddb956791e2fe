// Game: construction, the frame (controls, pace, step) and the step's fixed order for menus and for play.
#include "game/game.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "game/combat/combat.h"
#include "game/random.h"
#include "game/run/run.h"

namespace game {

namespace {

using input::Action;

// Drives the game one frame at a time: it reads the controls, measures the pace, then runs either
// the menu step or the play step, depending on the current screen. The play step calls the combat
// and run rules in a fixed order on shared ship, world, boss and run records. The rules leave
// events behind, which are turned into sounds near the end, before the music gets its parameters.
// Two times run side by side: dt is the plain step, while dts is slowed by the run's speed curves.
// Menu choices pass through one function that switches screens, and a restart replaces the run's
// records but keeps settings, scores and clocks.
constexpr float kResumeGrace = 1.0f;  // seconds of invulnerability after RESUME

audio::Audio make_audio(std::optional<audio::Audio>& audio) {
  if (audio) return std::move(*audio);
  return audio::Audio();
}

input::Controls make_controls(std::optional<input::Controls>& controls) {
  if (controls) return std::move(*controls);
  return input::Controls();
}

// The load from disk happens only when no table was handed in, so a caller with its own table does
// not touch the user's scores.
scores::Table make_table(std::optional<scores::Table>& table) {
  if (table) return std::move(*table);
  return scores::Table::load();
}

Clock make_clock(Clock clock) {
  if (clock) return clock;
  return [] { return std::chrono::steady_clock::now(); };
}

}  // namespace

Rules rules_for(bool assist) {
  if (!assist) return Rules{};
  return Rules{.assisted = true, .lives = 8, .protection = 4.0f};
}

Clock stepping_clock(std::chrono::steady_clock::duration step) {
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  // The time point is shared, so copies of the returned clock advance one common time; each
  // reading, wherever it is made, moves it by one step.
  return [now, step] { return *now += step; };
}

Game::Game() : Game(GameServices{}) {}

// The services are taken by value because the helpers move the audio, controls and table out of
// them.
Game::Game(GameServices services)
    : scores(make_table(services.scores)),
      controls(make_controls(services.controls)),
      bindings(input::game_bindings()),
      audio(make_audio(services.audio)),
      clock_(make_clock(std::move(services.clock))) {
  clocks.last_update = clock_();
  // BEST is the best run the table holds until this session beats it.
  if (!scores.entries().empty()) best = scores.entries().front().score;
}

// ---- Reading the world ----

float Game::current_beat() const {
  return scripted_music ? scripted_music->beat : audio.beat();
}

std::optional<std::string> Game::subtitle() const {
  return scripted_music ? scripted_music->subtitle : audio.subtitle();
}

const std::vector<audio::Cue>& Game::current_cues() const {
  return scripted_music ? scripted_music->cues : audio.current_cues();
}

float Game::random_unit() {
  return game::random_unit(rng);
}

float Game::progress() const {
  return std::min(run.time / 90, 1.0f);
}

float Game::time_scale() const {
  return run.speed_curves.factor();
}

audio::MusicInput Game::music_input() const {
  audio::MusicInput in;
  in.combat = run.heat;
  in.focus = ship.focus;
  in.rage = run.rage;
  // 0 stands for no boss, so the act is sent one higher: a boss in act 0 gives 1.
  in.boss = boss.state != BossState::None ? run.act + 1 : 0;
  in.act = run.act + 1;
  // Full at 12 enemies; 6 enemies give 0.5.
  in.swarm = std::min(static_cast<float>(world.enemies.size()) / 12, 1.0f);
  in.barrage = std::min(static_cast<float>(world.enemy_bullets.size()) / 40, 1.0f);
  in.risk = run.risk;
  in.fury = run.fury;
  in.dread = ship.lives == 1 ? 1.0f : 0.0f;
  in.key_offset = run.key_offset;
  // Both slow-downs multiply: pace 0.5 during a factor of 0.5 plays at a quarter speed.
  in.speed = clocks.pace * run.speed_curves.factor();
  in.music_stopped = run.speed_curves.music_stopped();
  return in;
}

// May run more than once per step: the counter skips what was already asked for. It must not
// exceed the list's size, so whoever clears the list has to reset it too, as step does.
void Game::play_events() {
  game::play_events(std::span(events).subspan(events_played_), audio);
  events_played_ = events.size();
}

void Game::sing(audio::Taunt taunt) {
  // Sounds of earlier events go first, so the taunt keeps its place in the order.
  play_events();
  run.taunt_until = audio.taunt(taunt).value_or(0);  // none sung: nothing held
}

// Takes the unscaled dt, since the curves it advances are themselves the source of the scale. They
// tick first, so the music hears this frame's speed rather than the last one's.
void Game::music_step(float dt) {
  run.speed_curves.tick(dt);
  audio.update(dt, music_input());
}

bool Game::held(Action action) const {
  return controls.button(bindings, action).held;
}
bool Game::pressed(Action action) const {
  return controls.button(bindings, action).pressed;
}
Vec2 Game::stick(Action action) const {
  const auto v = controls.stick(bindings, action);
  return {v.x, v.y};
}

void Game::apply_volumes() {
  audio.set_music_volume(std::clamp(settings.music_volume, 0.0f, 1.0f));
  audio.set_effects_volume(std::clamp(settings.effects_volume, 0.0f, 1.0f));
}

void Game::apply_settings() {
  apply_volumes();
  audio.set_audio_offset(settings.audio_offset_ms / 1000.0);
  input::Layout l = input::default_layout();
  // Works on keys and on buttons alike: the member pointer picks the list and from_name parses its
  // names. Controls the settings do not mention keep their defaults.
  const auto apply = [&](const auto& names_by_control, auto member, auto from_name) {
    for (const auto& [name, names] : names_by_control) {
      const auto control = input::control_from_name(name);
      if (!control) continue;
      auto& list = l[*control].*member;
      // The saved names replace the defaults instead of adding to them, so a control whose names
      // are all unknown ends up with none.
      list.clear();
      for (const std::string& n : names) {
        if (auto v = from_name(n)) list.push_back(*v);
      }
    }
  };
  // Reserved keys are treated like unknown names, so a settings file cannot bind them.
  apply(settings.keys, &input::ControlSources::keys, [](std::string_view n) {
    auto k = input::key_from_name(n);
    return k && !input::reserved_key(*k) ? k : std::nullopt;
  });
  apply(settings.buttons, &input::ControlSources::buttons, input::button_from_name);
  layout = l;
  bindings = input::bindings_of(layout);
}

void Game::set_layout(const input::Layout& l) {
  layout = l;
  bindings = input::bindings_of(layout);
  const input::Layout defaults = input::default_layout();
  settings.keys.clear();
  settings.buttons.clear();
  for (std::size_t i = 0; i < input::kControlCount; ++i) {
    const auto c = static_cast<input::Control>(i);
    const std::string name(input::control_name(c));
    if (layout[c].keys != defaults[c].keys) {
      // The entry is created before any name is added, so a control stripped of all its keys is
      // saved as an empty list and stays empty when the settings are applied again.
      auto& names = settings.keys[name];
      for (input::KeyCode k : layout[c].keys) names.emplace_back(input::key_name(k));
    }
    if (layout[c].buttons != defaults[c].buttons) {
      auto& names = settings.buttons[name];
      for (input::GamepadButton b : layout[c].buttons) names.emplace_back(input::button_name(b));
    }
  }
}

bool Game::score_qualifies() const {
  return scores.qualifies(run.score);
}

// ---- Frame ----

void Game::update(float dt) {
  controls.update();

  // Pace: how far game time falls behind wall time. The shell always passes 1/60 s, so slow frames slow
  // the game; the music is slowed by the same factor so that the two stay together.
  const auto now = clock_();
  const float elapsed = std::chrono::duration<float>(now - clocks.last_update).count();
  clocks.last_update = now;
  if (mode == menu::Screen::Playing) {
    // A smoothed frame time: at 1/60 s it moves 1/15 of the way to the measured value each frame.
    // Capping the measurement at 0.25 s limits what a single long stall can do.
    clocks.frame_time += std::min(4 * dt, 1.0f) * (std::min(elapsed, 0.25f) - clocks.frame_time);
    // Frames up to 15% too long still count as full pace. With dt 1/60 and a frame time of 1/30
    // the pace is 0.575. The tiny lower bound prevents a division by zero.
    clocks.pace = std::clamp(1.15f * dt / std::max(clocks.frame_time, 0x1p-23f), 0.25f, 1.0f);
  } else {
    // Outside play nothing is measured, so a run starts or resumes at full pace, without the slow
    // frames from before.
    clocks.frame_time = dt;
    clocks.pace = 1;
  }

  step(dt);
  controls.end_frame();
}

void Game::step(float dt) {
  events.clear();
  events_played_ = 0;
  if (mode == menu::Screen::Playing) {
    play_step(dt);
  } else {
    menu_step(dt);
  }
}

// ---- Menus ----

void Game::ground_step(float dts) {
  // The string is kept in a local because the view passed on the next line points into it.
  const std::optional<std::string> song = subtitle();
  update_ground(dts, run.heat, run.act, song ? std::string_view(*song) : std::string_view{}, ground);
}

void Game::menu_step(float dt) {
  if (mode == menu::Screen::Calibrate) {
    calibrate_step();
    return;
  }
  if (capturing) {
    capture_step();
    return;
  }
  const std::span<const menu::Item> rows = menu::items(mode);
  const std::size_t count = rows.size();
  if (count == 0) return;  // not a menu screen
  // A cursor left over from a longer screen would index past the rows. The early return above
  // matters here: with count 0, count - 1 would wrap around.
  menu_cursor = std::min(menu_cursor, count - 1);

  // Adding count first keeps the unsigned value from going below zero: with 4 rows, 0 becomes 7 %
  // 4 = 3.
  if (pressed(Action::Up)) menu_cursor = (menu_cursor + count - 1) % count;
  if (pressed(Action::Down)) menu_cursor = (menu_cursor + 1) % count;

  // Taken once, because confirm may change the screen and the cursor while it works on this item.
  const menu::Item item = rows[menu_cursor];
  const int d = (pressed(Action::Right) ? 1 : 0) - (pressed(Action::Left) ? 1 : 0);
  if (d != 0) adjust(item, d);

  if (pressed(Action::Confirm)) {
    confirm(item);
  } else if (pressed(Action::Pause)) {
    if (mode == menu::Screen::Settings || mode == menu::Screen::HowToPlay || mode == menu::Screen::Controls) {
      // Pause acts as a back key through the same path as the menu row, so both have the same
      // effects.
      confirm(menu::Item::Back);
    } else if (mode == menu::Screen::Paused) {
      confirm(menu::Item::Resume);
    } else if (mode == menu::Screen::ConfirmQuit) {
      confirm(menu::Item::KeepPlaying);
    }
  }

  // Behind the pause screen (and its sub-screens) the game stays frozen; behind the title it keeps moving.
  if (mode == menu::Screen::Playing || mode == menu::Screen::Paused || mode == menu::Screen::ConfirmQuit)
    return;
  // The title is excluded by name because return_mode can still say Paused there, left from
  // settings opened during an abandoned run.
  if (mode != menu::Screen::Title && return_mode == menu::Screen::Paused) return;
  const float dts = dt * time_scale();
  clocks.spin += dts;
  ground_step(dts);
  const float b = current_beat();
  // Adds forward movement only, so beat_clock does not run back when a song starts over. From beat
  // 63.5 to 0.2 nothing is added; from 0.2 to 0.7, 0.5 is.
  if (b > clocks.song_beat) clocks.beat_clock += b - clocks.song_beat;
  clocks.song_beat = b;
  music_step(dt);
}

void Game::adjust(menu::Item item, int direction) {
  menu::adjust(item, settings, direction);
  apply_volumes();
  audio.set_audio_offset(settings.audio_offset_ms / 1000.0);
}

void Game::confirm(menu::Item item) {
  switch (item) {
    case menu::Item::StartRun:
      restart();
      break;
    case menu::Item::Resume:
      mode = menu::Screen::Playing;
      audio.resume();
      // A grace after the pause: the player's hands are back on the keys before anything can hit.
      ship.invulnerable = std::max(ship.invulnerable, kResumeGrace);
      break;
    case menu::Item::HowToPlay:
      return_mode = mode;
      mode = menu::Screen::HowToPlay;
      menu_cursor = 0;
      break;
    case menu::Item::Settings:
      return_mode = mode;
      mode = menu::Screen::Settings;
      menu_cursor = 0;
      break;
    case menu::Item::Music:
    case menu::Item::Effects:
    case menu::Item::ScreenShake:
    case menu::Item::Fullscreen:
    case menu::Item::ReduceFlashing:
    case menu::Item::Assist:
    case menu::Item::AudioOffset:
    case menu::Item::RenderScale:
      // Confirming a slider or toggle counts as one step to the right.
      adjust(item, 1);
      break;
    case menu::Item::Back:
      // The CONTROLS screen goes back to the settings, on its own row; the others to where they came from.
      if (mode == menu::Screen::Controls) {
        mode = menu::Screen::Settings;
        menu_cursor = menu::row_of(mode, menu::Item::Controls);
      } else {
        mode = return_mode;
        menu_cursor = 0;
      }
      break;
    case menu::Item::QuitToTitle:
      mode = menu::Screen::ConfirmQuit;
      menu_cursor = 0;  // KEEP PLAYING: a second Enter does not lose the run
      break;
    case menu::Item::KeepPlaying:
      mode = menu::Screen::Paused;
      menu_cursor = menu::row_of(mode, menu::Item::QuitToTitle);
      break;
    case menu::Item::AbandonRun:
      restart();
      // Must follow the restart, which sets the mode to Playing and restarts the game music; the
      // title and its song then replace both.
      mode = menu::Screen::Title;
      menu_cursor = 0;
      audio.play_menu();
      break;
    case menu::Item::Calibrate:
      open_calibration();
      break;
    case menu::Item::Controls:
      mode = menu::Screen::Controls;
      menu_cursor = 0;
      controls_message.clear();
      break;
    case menu::Item::RestoreDefaults:
      set_layout(input::default_layout());
      controls_message = "DEFAULTS RESTORED";
      break;
    case menu::Item::Quit:
      quit = true;
      break;
    default:
      // Rows that stand for a rebindable control end up here. Setting capturing sends the
      // following menu steps to capture_step; other items do nothing.
      if (auto control = menu::bound_control(item)) {
        capturing = static_cast<input::Control>(*control);
        controls_message.clear();
      }
      break;
  }
}

// ---- Play ----

void Game::play_step(float dt) {
  // Pause: back to the title after a finished run, else the pause screen.
  if (pressed(Action::Pause)) {
    if (run.outcome != Outcome::Running) {
      restart();
      mode = menu::Screen::Title;
      menu_cursor = 0;
    } else {
      mode = menu::Screen::Paused;
      menu_cursor = 0;
      audio.pause();
    }
    return;
  }

  // Movement and effects use dts; banner ages, the epilogue and the music use dt, so a slow-down
  // does not stretch them.
  const float dts = dt * time_scale();

  // Spin and ground.
  clocks.spin += dts;
  ground_step(dts);

  // Beat bookkeeping.
  const float b = current_beat();
  if (b > clocks.song_beat) clocks.beat_clock += b - clocks.song_beat;
  clocks.song_beat = b;

  // After the run: wait for Fire to be released and pressed again; effects fade out.
  if (run.outcome == Outcome::GameOver || run.outcome == Outcome::Finished) {
    if (name_entry) {
      // Typing a name may press the Fire key. Keeping the flag down means Fire must be seen
      // released after the entry closes before it can start a run.
      fire_released = false;
    } else if (held(Action::Fire)) {
      if (fire_released) restart();
    } else {
      fire_released = true;
    }
    combat::update_particles(world, dts);
    combat::update_rings(*this, dts, false);
    clocks.time += dts;
    clocks.shake = std::max(std::fma(-clocks.shake_decay, dts, clocks.shake), 0.0f);
    music_step(dt);
    // Once the tape stop has run out, the results are read to the menu song.
    if (run.outcome == Outcome::GameOver && run.speed_curves.music_stopped() && !run.results_music) {
      // Set before the call so that the menu song starts once, not on each later frame of the end
      // screen.
      run.results_music = true;
      audio.play_menu();
    }
    return;
  }

  // Ship, focus and fire.
  combat::update_focus(ship, held(Action::Focus), dts);
  combat::move_ship(ship, stick(Action::Move), held(Action::Focus), dts);
  // Lowered before fire tests it, so a shot is due on the very step the interval runs out. The
  // ship has already moved, so shots leave from its new position.
  ship.cooldown -= dts;
  combat::fire(*this, dts);
  run::measure_restraint(run, held(Action::Fire), dts);

  // The music's script: boss, beats and cues while running; the epilogue after a victory.
  if (run.outcome == Outcome::Running) {
    run::boss_timeline(*this, dts);
    run::beat_step(*this);
    run::follow_cues(*this);
  } else if (run.outcome == Outcome::Victory) {
    run::epilogue(*this, dt);
  }

  // Enemies and enemy bullets.
  combat::move_enemies(*this, dts);
  combat::remove_escaped_enemies(world);
  combat::move_enemy_bullets(*this, dts);
  run.graze_flash = std::max(run.graze_flash - dts, 0.0f);

  // Sections, narration and banner ages (unscaled).
  if (const std::optional<audio::Taunt> taunt = run::section_change(*this)) sing(*taunt);
  run.line_age += dt;
  if (run.line_age > 5) run.line.reset();
  run.route_banner_age += dt;
  if (run.route_banner_age > 3) run.route_banner.reset();

  // Shots, hits, kills and chains.
  combat::move_shots(world, dts);
  // Lowers the boss's hit points but leaves its state alone; the check after it deals with a boss
  // at zero.
  combat::resolve_shots(world, boss, events);
  run::boss_destroyed_check(*this);
  run::kill_effects(*this);
  run::chain_timeout(*this);

  // The ship's collisions.
  ship.invulnerable = std::max(ship.invulnerable - dts, 0.0f);
  // Tested after the shots, so an enemy destroyed in this step can no longer hit the ship. The
  // comparison with 0 is exact because the line above clamps to it.
  if (ship.invulnerable == 0 && combat::ship_collides(world, boss, ship.pos)) run::take_hit(*this);

  // Effects and clocks.
  combat::update_particles(world, dts);
  combat::update_rings(*this, dts, true);
  run.time += dts;
  clocks.time += dts;
  clocks.shake = std::max(std::fma(-clocks.shake_decay, dts, clocks.shake), 0.0f);

  // Intensities.
  const float base = boss.state != BossState::None ? 0.85f : std::min(run.time / 90, 1.0f) * 0.6f;
  // 6 enemies and 10 bullets give 0.5 + 0.2 = 0.7, but with a boss present the base of 0.85 wins.
  // The sum can pass 1, so it is capped where it is used.
  const float target = std::max(
      static_cast<float>(world.enemies.size()) / 12 + static_cast<float>(world.enemy_bullets.size()) / 50,
      base);
  run.heat += std::min(3 * dts, 1.0f) * (std::min(target, 1.0f) - run.heat);
  // Fades in proportion to what is left, with a time constant of 3 s; fury takes 6 s.
  run.risk -= run.risk * dts / 3;
  run.fury -= run.fury * dts / 6;

  // The director takes this frame's sounds, then its parameters.
  play_events();
  music_step(dt);
}

// ---- Run ----

void Game::restart() {
  // The focus blend carries over: the focus key may still be held.
  const Rules rules = rules_for(settings.assist);
  // The new ship is built in full before it replaces the old one, so the old focus can still be
  // read here.
  ship = Ship{.focus = ship.focus, .invulnerable = rules.protection, .lives = rules.lives};
  world = World{};
  boss = Boss{};
  run = Run{};
  // Has to come after the run is replaced, which would wipe the rules.
  run.rules = rules;
  name_entry.reset();
  highlight.reset();
  mode = menu::Screen::Playing;
  audio.restart();
  apply_volumes();
}

void Game::focus_lost() {
  release_controls();
  // A run already lost or won is not paused; it goes on with its keys released.
  if (mode == menu::Screen::Playing && run.outcome == Outcome::Running) {
    mode = menu::Screen::Paused;
    menu_cursor = 0;
    audio.pause();
  }
}

void Game::release_controls() {
  controls.release_all();
  // Cleared without changing the length, which the index checks in handle_key rely on.
  keys_down.assign(keys_down.size(), false);
  keys_held_at_entry.assign(keys_held_at_entry.size(), false);
}

// ---- Keyboard ----

void Game::handle_key(input::KeyCode key, bool pressed, bool repeat) {
  using input::KeyCode;
  // Taken out before any early return, so a timestamp cannot stick to a later key event.
  const std::optional<std::chrono::steady_clock::time_point> when =
      std::exchange(next_key_time, std::nullopt);
  const auto code = static_cast<std::size_t>(key);
  // Recorded ahead of the name entry branches, so the key state stays right even for presses they
  // swallow.
  if (code < keys_down.size()) keys_down[code] = pressed;
  if (!pressed && code < keys_held_at_entry.size()) keys_held_at_entry[code] = false;
  if (pressed && name_entry && key == KeyCode::Escape && !repeat) {
    // Escape declines the name entry: nothing is saved, and the end screen says what comes next.
    name_entry.reset();
    fire_released = false;
    return;
  }
  if (pressed && name_entry) {
    // A Space held as Fire through the last hit stays blocked until its release clears the mark
    // above.
    const bool held_from_play = code < keys_held_at_entry.size() && keys_held_at_entry[code];
    // SDL sends a key's text right after its press: the flag decides what the next text event types.
    // Backspace may repeat (it types no text).
    name_text_blocked = held_from_play || (repeat && key != KeyCode::Backspace);
    if (name_text_blocked) return;
    if (key == KeyCode::Backspace) {
      run::erase_name_character(name_entry);
    } else if (key == KeyCode::Enter || key == KeyCode::NumpadEnter) {
      run::submit_name(*this);
    }
    // Releases skip this branch and do reach the controls, so a key held since before the entry
    // opened does not stay down.
    return;  // while a name is typed, no key press reaches the controls
  }
  if (pressed && (key == KeyCode::Equal || key == KeyCode::NumpadAdd || key == KeyCode::Minus ||
                  key == KeyCode::NumpadSubtract)) {
    const float delta = (key == KeyCode::Equal || key == KeyCode::NumpadAdd) ? 0.05f : -0.05f;
    settings.music_volume = std::clamp(settings.music_volume + delta, 0.0f, 1.0f);
    settings.effects_volume = std::clamp(settings.effects_volume + delta, 0.0f, 1.0f);
    apply_volumes();
  }
  // Repeats are left out, or holding the key would count as a series of taps.
  if (pressed && !repeat && mode == menu::Screen::Calibrate) {
    const input::ButtonSource source = input::KeyButton{key};
    const auto taps = [&](Action a) {
      const auto& list = bindings.buttons[a];
      return std::find(list.begin(), list.end(), source) != list.end();
    };
    if (taps(Action::Fire) || taps(Action::Confirm)) calibration_tap(when ? *when : clock_());
  }
  controls.handle_key(key, pressed);
}

void Game::type_text(std::string_view text) {
  // The block covers one text event and is then lifted, so it relies on the text following its own
  // key press.
  if (name_text_blocked) {
    name_text_blocked = false;
    return;
  }
  run::append_name_text(name_entry, text);
}

}  // namespace game
