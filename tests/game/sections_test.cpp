// The music as a script: sections and their narration, beats and cues, the boss timeline, run styles and
// the epilogue, and the pace measurement.
#include <algorithm>

#include "game/combat/combat.h"
#include "game/run/run.h"
#include "game_fixture.h"

namespace game::testing {
namespace {

class SectionsTest : public GameTest {
 protected:
  void SetUp() override { start_run(0.5f, std::nullopt); }

  // Frames of play with the ship out of harm's way.
  void play(int n) {
    for (int i = 0; i < n; ++i) {
      game.invulnerable = 1;
      frame();
    }
  }
  void bring_boss() {
    game.boss_timer = 55;
    run::boss_timeline(game, 0);
    ASSERT_EQ(game.boss_state, BossState::Fighting);
  }
};

TEST_F(SectionsTest, RouteBannersEveryTimeNarrationOncePerAct) {
  set_subtitle("RUSH");
  frame();
  ASSERT_TRUE(game.route_banner);
  EXPECT_EQ(game.route_banner->name, "RUSH");
  EXPECT_EQ(game.route_banner->reason, "BECAUSE YOU KEPT KILLING");
  EXPECT_EQ(game.line, "Burn through. Nothing here slows for you.");

  set_subtitle("VERSE");
  frame();
  EXPECT_EQ(game.line, "The meters are the song listening to you. Kill, graze, or hold fire.");
  game.line.reset();
  set_subtitle("RUSH");
  game.route_banner.reset();
  frame();
  EXPECT_TRUE(game.route_banner) << "the banner shows again";
  EXPECT_FALSE(game.line) << "the narration does not";

  set_subtitle("VERSE");
  frame();
  EXPECT_EQ(game.line, "Hold your fire a while, and the system opens somewhere soft.")
      << "second verse in one act";
  set_subtitle("RUSH");
  frame();
  set_subtitle("VERSE");
  game.line.reset();
  frame();
  EXPECT_FALSE(game.line) << "the hint is given once per run";

  game.act = 1;
  set_subtitle("WIRE");
  frame();
  EXPECT_EQ(game.line, "It knows your margins now. Stay inside them.");
  EXPECT_EQ(game.route_banner->reason, "BECAUSE YOU KEPT GRAZING");
  EXPECT_EQ(game.section_visits.at("RUSH"), 3u);
  EXPECT_EQ(game.section_visits.at("VERSE"), 3u);
}

TEST_F(SectionsTest, BannerAndLineAgeOutInUnscaledTime) {
  set_subtitle("BRIDGE");
  frame();
  game.speed_curves.start_slow_down();  // scaled time runs slower; these clocks do not
  frames(181);
  EXPECT_FALSE(game.route_banner);
  EXPECT_TRUE(game.line);
  frames(120);
  EXPECT_FALSE(game.line);
}

TEST_F(SectionsTest, ABossThatIsNeverHitLeavesAfterTwentySecondsSpared) {
  game.boss_timer = 54.99f;
  play(2);
  ASSERT_EQ(game.boss_state, BossState::Fighting);
  EXPECT_EQ(game.boss_hp, 75);
  EXPECT_EQ(game.line, "Something big is listening.");
  play(60 * 10 + 1);
  EXPECT_EQ(game.line, "It is waiting for a shot that never comes.");
  play(60 * 10);
  EXPECT_EQ(game.boss_state, BossState::Leaving);
  EXPECT_EQ(game.line, "Nothing answers it. The Warden lets you pass.");
  play(121);
  EXPECT_EQ(game.boss_state, BossState::None);
  EXPECT_EQ(game.act, 1u);
  EXPECT_EQ(game.bosses_spared, 1u);
  EXPECT_LT(game.boss_timer, 0.1f) << "the next boss is 55 s away again";
  EXPECT_EQ(run::run_style(game), "PACIFIST");
}

TEST_F(SectionsTest, AHitResetsTheBossIdleTime) {
  bring_boss();
  game.boss_pos = {0, -300};
  game.player = {0, 300};
  play(15 * 60);
  game.bullets.push_back(Bullet{game.boss_pos, {0, 0}, 0});
  play(1);
  EXPECT_EQ(game.boss_hp, 74);
  play(19 * 60);
  EXPECT_EQ(game.boss_state, BossState::Fighting) << "19 s after the hit it still fights";
  play(61);
  EXPECT_EQ(game.boss_state, BossState::Leaving);
}

TEST_F(SectionsTest, ADestroyedBossEndsTheActWithPointsAndALoudLine) {
  bring_boss();
  game.boss_pos = {0, -250};
  game.boss_hp = 1;
  game.enemy_bullets.push_back(EnemyBullet{{400, 0}, {}, 0, true});
  game.bullets.push_back(Bullet{game.boss_pos, {0, 0}, 1});
  play(1);
  EXPECT_EQ(game.boss_state, BossState::Destroyed);
  EXPECT_TRUE(game.enemy_bullets.empty());
  EXPECT_EQ(game.line, "SO YOU DO HAVE A VOICE.");
  EXPECT_TRUE(game.line_loud);
  const std::uint32_t score = game.score;
  play(91);
  EXPECT_EQ(game.boss_state, BossState::None);
  EXPECT_EQ(game.act, 1u);
  EXPECT_EQ(game.bosses_spared, 0u);
  EXPECT_EQ(game.score - score, 256u);
  EXPECT_EQ(run::boss_hit_points(1), 375);
  EXPECT_EQ(run::boss_hit_points(9), 875);
}

TEST_F(SectionsTest, TheTauntSilencesNarrationAttacksAndMinions) {
  bring_boss();
  game.boss_pos = {0, -200};
  set_subtitle("BOSS");
  game.taunt_until = 8;
  run::narrate(game, "quiet");
  EXPECT_NE(game.line, "quiet");
  run::growl(game, "LOUD");
  EXPECT_EQ(game.line, "LOUD");

  game.scripted_music->cues = {audio::Cue{"boss", 4, 0}};
  set_beat(4.5f);
  const std::size_t enemies = game.enemies.size();
  run::beat_step(game);
  run::follow_cues(game);
  EXPECT_TRUE(game.enemy_bullets.empty()) << "no attack during the taunt";
  EXPECT_EQ(game.enemies.size(), enemies) << "no minion during the taunt";

  game.scripted_music->cues = {audio::Cue{"boss", 8, 0}};
  set_beat(8.5f);
  run::beat_step(game);
  run::follow_cues(game);
  EXPECT_EQ(game.enemy_bullets.size(), 8u) << "full health: the eight-way ring on beats divisible by 4";
  EXPECT_EQ(game.enemies.size(), enemies + 1) << "the minion";
}

TEST_F(SectionsTest, BossAttacksFollowItsRemainingHealth) {
  bring_boss();
  set_subtitle("BOSS");
  struct Case {
    std::uint16_t hp;
    int beat;
    std::size_t bullets;
  };
  for (const Case c :
       {Case{75, 2, 0}, Case{50, 2, 10}, Case{50, 5, 1}, Case{50, 3, 0}, Case{25, 2, 12}, Case{25, 3, 3}}) {
    game.enemy_bullets.clear();
    game.boss_hp = c.hp;
    game.last_beat = -1;
    set_beat(static_cast<float>(c.beat) + 0.5f);
    run::beat_step(game);
    EXPECT_EQ(game.enemy_bullets.size(), c.bullets) << "hp " << c.hp << " beat " << c.beat;
  }
}

TEST_F(SectionsTest, AJumpBackReplaysNoSpawnsButReappliesCues) {
  set_subtitle("VERSE");
  game.scripted_music->cues = {audio::Cue{"wave_a", 0, 0}, audio::Cue{"surge", 2, 3}};
  game.last_beat = -1;
  game.cue_beat = -0.05f;
  set_beat(2.5f);
  run::beat_step(game);
  run::follow_cues(game);
  EXPECT_FLOAT_EQ(game.key_offset, 3.0f) << "the surge's value is the key offset";
  const std::size_t after_first = game.enemies.size();
  EXPECT_GE(after_first, 3u) << "a wave and a surge's two Divers";

  set_beat(1.5f);  // the song jumped back
  game.enemies.clear();
  game.enemy_bullets.clear();
  run::beat_step(game);
  EXPECT_TRUE(game.enemies.empty()) << "no spawns replayed at an earlier beat";
  run::follow_cues(game);
  set_beat(2.2f);
  run::beat_step(game);
  run::follow_cues(game);
  const auto divers = std::count_if(game.enemies.begin(), game.enemies.end(),
                                    [](const Enemy& e) { return e.kind == Kind::Diver; });
  EXPECT_EQ(divers, 2) << "the surge cue from the jump point on applies again";
}

TEST_F(SectionsTest, BeatSpawnsBySection) {
  struct Case {
    const char* subtitle;
    int beat;
    std::size_t enemies;
  };
  for (const Case c : {Case{"WIRE", 4, 1}, Case{"WIRE", 5, 0}, Case{"BRIDGE", 6, 1}, Case{"BRIDGE", 7, 0},
                       Case{"RUSH", 7, 1}, Case{"CLEAR", 8, 0}, Case{"LUMAREL", 8, 0}, Case{"VERSE", 5, 0}}) {
    game.enemies.clear();
    set_subtitle(c.subtitle);
    set_beat(static_cast<float>(c.beat) + 0.1f);
    game.last_beat = c.beat - 1;
    run::beat_step(game);
    EXPECT_EQ(game.enemies.size(), c.enemies) << c.subtitle << " beat " << c.beat;
  }
}

TEST_F(SectionsTest, ASongWhoseCuesLieAheadCarriesItsOwnSpawns) {
  set_subtitle("VERSE");
  game.scripted_music->cues = {audio::Cue{"wave_a", 0, 0}, audio::Cue{"wave_f", 12, 0}};
  set_beat(8.1f);
  game.last_beat = 7;
  run::beat_step(game);
  EXPECT_TRUE(game.enemies.empty()) << "a cue at beat 12 is still to come";
  set_beat(16.1f);
  game.last_beat = 15;
  run::beat_step(game);
  EXPECT_FALSE(game.enemies.empty()) << "past the last cue the beats spawn waves again";
}

TEST_F(SectionsTest, WaveCuesSetTheStingerKeyAndSectionsResetIt) {
  set_subtitle("VERSE");
  frame();
  struct Case {
    const char* name;
    float key;
  };
  for (const Case c : {Case{"wave_f", -4}, Case{"wave_c", 3}, Case{"wave_g", -2}, Case{"wave_a", 0}}) {
    game.scripted_music->cues = {audio::Cue{c.name, game.cue_beat + 0.01f, 0}};
    const std::size_t before = game.enemies.size();
    set_beat(game.cue_beat + 0.02f);
    run::follow_cues(game);
    EXPECT_EQ(game.key_offset, c.key) << c.name;
    EXPECT_GT(game.enemies.size(), before) << c.name << " spawns a wave";
  }
  game.key_offset = 3;
  set_subtitle("RUSH");
  frame();
  EXPECT_EQ(game.key_offset, 0.0f);
}

TEST_F(SectionsTest, RunStyles) {
  struct Case {
    std::uint32_t act, spared, verse, rush, wire, bridge;
    const char* style;
  };
  for (const Case c : {
           Case{3, 3, 1000, 900, 0, 0, "PACIFIST"},
           Case{0, 0, 0, 0, 0, 0, "METRONOME"},
           Case{1, 0, 600, 100, 0, 0, "METRONOME"},
           Case{1, 0, 400, 100, 0, 0, "RUSHER"},
           Case{1, 0, 0, 100, 100, 100, "BALANCED"},
           Case{1, 0, 0, 0, 100, 100, "WIREWALKER"},
           Case{1, 0, 0, 10, 20, 30, "PACIFIST"},
       }) {
    game.act = c.act;
    game.bosses_spared = c.spared;
    game.section_scores.clear();
    if (c.verse + c.rush + c.wire + c.bridge > 0) {
      game.section_scores = {{"VERSE", c.verse}, {"RUSH", c.rush}, {"WIRE", c.wire}, {"BRIDGE", c.bridge}};
    }
    EXPECT_EQ(run::run_style(game), c.style) << c.verse << " " << c.rush << " " << c.wire << " " << c.bridge;
  }
}

TEST_F(SectionsTest, TheThirdBossWinsAndTheEpilogueFinishes) {
  game.act = 2;
  bring_boss();
  game.boss_idle = 20;
  game.enemies.push_back(Enemy{});
  play(1);
  play(121);
  ASSERT_EQ(game.outcome, Outcome::Victory);
  EXPECT_TRUE(game.enemies.empty());
  EXPECT_EQ(game.bosses_spared, 1u);
  game.score = 10;
  game.section_scores = {{"RUSH", 10}};
  play(270);
  EXPECT_EQ(game.line, "The last siren cuts out. The channel is yours.");
  play(270 * 2);
  EXPECT_EQ(game.line, "You wanted it quiet. It is quiet now.");
  EXPECT_EQ(game.outcome, Outcome::Victory);
  play(270);
  EXPECT_EQ(game.outcome, Outcome::Finished);
  EXPECT_TRUE(game.name_entry) << "the score qualifies for an empty table";
}

TEST_F(SectionsTest, PaceFollowsSlowFrames) {
  // A clock that advances 1/30 s per update: frames take twice their game time.
  GameServices s = test_services(dir() / "pace");
  s.clock = stepping_clock(std::chrono::microseconds(33333));
  Game slow(std::move(s));
  slow.restart();
  for (int i = 0; i < 300; ++i) slow.update(kDt);
  EXPECT_NEAR(slow.frame_time, 1.0f / 30, 1e-4);
  EXPECT_NEAR(slow.pace, 0.575f, 1e-3);
  EXPECT_NEAR(slow.audio.input().speed, 0.575f, 1e-3);

  for (int i = 0; i < 300; ++i) frame();
  EXPECT_EQ(game.pace, 1.0f) << "frames at 1/60 s: capped at 1";
}

}  // namespace
}  // namespace game::testing
