// The music as a script: sections and their narration, beats and cues, the boss timeline, run styles and
// the epilogue, and the pace measurement.
#include <algorithm>

#include "game/combat/combat.h"
#include "game/run/run.h"
#include "game_fixture.h"

namespace game::testing {
namespace {

// Stages the song's state by hand and checks what the run makes of it. Tests set the subtitle,
// beat or cue list, then either run whole frames or call run::beat_step and run::follow_cues
// directly, and read the result from game.run, game.boss and game.world. How far the song has been
// handled is kept in last_beat and cue_beat, so several tests set those marks before moving the
// position. Waits are counted in frames of 1/60 s, often with one extra frame to get past a limit.
class SectionsTest : public GameTest {
 protected:
  void SetUp() override { start_run(0.5f, std::nullopt); }

  // Frames of play with the ship out of harm's way.
  void play(int n) {
    for (int i = 0; i < n; ++i) {
      // Renewed before each frame, so a wait of many seconds cannot end through a hit on the ship.
      game.ship.invulnerable = 1;
      frame();
    }
  }
  // Puts the boss clock at its 55 s arrival time and runs the timeline with a zero time step, so
  // the fight begins without playing up to it. A failed ASSERT here returns only from this helper;
  // the calling test goes on.
  void bring_boss() {
    game.boss.timer = 55;
    run::boss_timeline(game, 0);
    ASSERT_EQ(game.boss.state, BossState::Fighting);
  }
};

TEST_F(SectionsTest, RouteBannersEveryTimeNarrationOncePerAct) {
  set_subtitle("RUSH");
  frame();
  ASSERT_TRUE(game.run.route_banner);
  EXPECT_EQ(game.run.route_banner->name, "RUSH");
  EXPECT_EQ(game.run.route_banner->reason, "BECAUSE YOU KEPT KILLING");
  EXPECT_EQ(game.run.line, "Burn through. Nothing here slows for you.");

  set_subtitle("VERSE");
  frame();
  EXPECT_EQ(game.run.line, "The meters are the song listening to you. Kill, graze, or hold fire.");
  // Cleared by hand, like the banner below, so whatever stands after the next frame was set by
  // this second RUSH visit.
  game.run.line.reset();
  set_subtitle("RUSH");
  game.run.route_banner.reset();
  frame();
  EXPECT_TRUE(game.run.route_banner) << "the banner shows again";
  EXPECT_FALSE(game.run.line) << "the narration does not";

  set_subtitle("VERSE");
  frame();
  EXPECT_EQ(game.run.line, "Hold your fire a while, and the system opens somewhere soft.")
      << "second verse in one act";
  set_subtitle("RUSH");
  frame();
  set_subtitle("VERSE");
  game.run.line.reset();
  frame();
  EXPECT_FALSE(game.run.line) << "the hint is given once per run";

  game.run.act = 1;
  set_subtitle("WIRE");
  frame();
  EXPECT_EQ(game.run.line, "It knows your margins now. Stay inside them.");
  EXPECT_EQ(game.run.route_banner->reason, "BECAUSE YOU KEPT GRAZING");
  // The subtitles so far went RUSH, VERSE three times over, and the counts are still there after
  // the act changed to 1.
  EXPECT_EQ(game.run.section_visits.at("RUSH"), 3u);
  EXPECT_EQ(game.run.section_visits.at("VERSE"), 3u);
}

TEST_F(SectionsTest, BannerAndLineAgeOutInUnscaledTime) {
  set_subtitle("BRIDGE");
  frame();
  game.run.speed_curves.start_slow_down();  // scaled time runs slower; these clocks do not
  // 181 frames are just over 3 s, enough to end the banner but not the line; 120 more pass 5 s and
  // the line is gone too.
  frames(181);
  EXPECT_FALSE(game.run.route_banner);
  EXPECT_TRUE(game.run.line);
  frames(120);
  EXPECT_FALSE(game.run.line);
}

TEST_F(SectionsTest, ABossThatIsNeverHitLeavesAfterTwentySecondsSpared) {
  // Two frames add about 0.033 s and carry the timer over 55, so this boss arrives through
  // ordinary play instead of bring_boss.
  game.boss.timer = 54.99f;
  play(2);
  ASSERT_EQ(game.boss.state, BossState::Fighting);
  EXPECT_EQ(game.boss.hp, 75);
  EXPECT_EQ(game.run.line, "Something big is listening.");
  // The waiting line is due after 10 s without a hit, and the next 600 frames reach the 20 s at
  // which the boss leaves.
  play(60 * 10 + 1);
  EXPECT_EQ(game.run.line, "It is waiting for a shot that never comes.");
  play(60 * 10);
  EXPECT_EQ(game.boss.state, BossState::Leaving);
  EXPECT_EQ(game.run.line, "Nothing answers it. The Warden lets you pass.");
  // The departure takes about 2 s; the act and the spared count are checked once it is over and
  // the state is back to None.
  play(121);
  EXPECT_EQ(game.boss.state, BossState::None);
  EXPECT_EQ(game.run.act, 1u);
  EXPECT_EQ(game.run.bosses_spared, 1u);
  EXPECT_LT(game.boss.timer, 0.1f) << "the next boss is 55 s away again";
  EXPECT_EQ(run::run_style(game.run), "PACIFIST");
}

TEST_F(SectionsTest, AHitResetsTheBossIdleTime) {
  bring_boss();
  game.boss.pos = {0, -300};
  game.ship.pos = {0, 300};
  play(15 * 60);
  // A bullet at rest on the boss's own position hits in the next frame, whatever way the boss has
  // drifted.
  game.world.bullets.push_back(Bullet{game.boss.pos, {0, 0}, 0});
  play(1);
  EXPECT_EQ(game.boss.hp, 74);
  // 15 s before the hit and 19 s after it make 34 s of fighting, well over the 20 s limit, so the
  // boss can only still be here if the hit restarted the count.
  play(19 * 60);
  EXPECT_EQ(game.boss.state, BossState::Fighting) << "19 s after the hit it still fights";
  play(61);
  EXPECT_EQ(game.boss.state, BossState::Leaving);
}

TEST_F(SectionsTest, ADestroyedBossEndsTheActWithPointsAndALoudLine) {
  bring_boss();
  game.boss.pos = {0, -250};
  game.boss.hp = 1;
  game.world.enemy_bullets.push_back(EnemyBullet{{400, 0}, {}, 0, true});
  game.world.bullets.push_back(Bullet{game.boss.pos, {0, 0}, 1});
  play(1);
  EXPECT_EQ(game.boss.state, BossState::Destroyed);
  EXPECT_TRUE(game.world.enemy_bullets.empty());
  EXPECT_EQ(game.run.line, "SO YOU DO HAVE A VOICE.");
  EXPECT_TRUE(game.run.line_loud);
  // Read after the killing frame, so the 256 points below are those added while the destroyed
  // state runs out, without anything the hit itself earned.
  const std::uint32_t score = game.run.score;
  play(91);
  EXPECT_EQ(game.boss.state, BossState::None);
  EXPECT_EQ(game.run.act, 1u);
  EXPECT_EQ(game.run.bosses_spared, 0u);
  EXPECT_EQ(game.run.score - score, 256u);
  EXPECT_EQ(run::boss_hit_points(1), 375);
  // Health does not rise by a fixed step: act 0 has 75 and act 1 has 375, but 300 more per act
  // would make 2775 in act 9 instead of 875.
  EXPECT_EQ(run::boss_hit_points(9), 875);
}

TEST_F(SectionsTest, TheTauntSilencesNarrationAttacksAndMinions) {
  bring_boss();
  game.boss.pos = {0, -200};
  set_subtitle("BOSS");
  // The taunt ends at a song position: 4.5 lies before 8 and is muted, 8.5 lies after it and is
  // not. A growl gets through even while narrate is silenced.
  game.run.taunt_until = 8;
  run::narrate(game, "quiet");
  EXPECT_NE(game.run.line, "quiet");
  run::growl(game.run, "LOUD");
  EXPECT_EQ(game.run.line, "LOUD");

  game.scripted_music->cues = {audio::Cue{"boss", 4, 0}};
  set_beat(4.5f);
  const std::size_t enemies = game.world.enemies.size();
  run::beat_step(game);
  run::follow_cues(game);
  EXPECT_TRUE(game.world.enemy_bullets.empty()) << "no attack during the taunt";
  EXPECT_EQ(game.world.enemies.size(), enemies) << "no minion during the taunt";

  // The cue moves along to beat 8, which is also divisible by 4, so the attack and the minion held
  // back at beat 4 are both due again.
  game.scripted_music->cues = {audio::Cue{"boss", 8, 0}};
  set_beat(8.5f);
  run::beat_step(game);
  run::follow_cues(game);
  EXPECT_EQ(game.world.enemy_bullets.size(), 8u) << "full health: the eight-way ring on beats divisible by 4";
  EXPECT_EQ(game.world.enemies.size(), enemies + 1) << "the minion";
}

TEST_F(SectionsTest, BossAttacksFollowItsRemainingHealth) {
  bring_boss();
  set_subtitle("BOSS");
  struct Case {
    std::uint16_t hp;
    int beat;
    std::size_t bullets;
  };
  // The patterns change at thirds of the 75 hit points, and the boundary values 50 and 25 already
  // belong to the angrier pattern.
  for (const Case c :
       {Case{75, 2, 0}, Case{50, 2, 10}, Case{50, 5, 1}, Case{50, 3, 0}, Case{25, 2, 12}, Case{25, 3, 3}}) {
    game.world.enemy_bullets.clear();
    game.boss.hp = c.hp;
    // Makes each case's beat a new one, although the table also steps backwards. Only the beat
    // landed on fires: at 50 hit points, beat 5 gives 1 bullet and not the 10 of beat 2 as well.
    game.run.last_beat = -1;
    set_beat(static_cast<float>(c.beat) + 0.5f);
    run::beat_step(game);
    EXPECT_EQ(game.world.enemy_bullets.size(), c.bullets) << "hp " << c.hp << " beat " << c.beat;
  }
}

TEST_F(SectionsTest, AJumpBackReplaysNoSpawnsButReappliesCues) {
  set_subtitle("VERSE");
  game.scripted_music->cues = {audio::Cue{"wave_a", 0, 0}, audio::Cue{"surge", 2, 3}};
  game.run.last_beat = -1;
  // Just below zero, so the cue at beat 0 still counts as ahead. Moving to 2.5 then passes wave_a
  // first and the surge second, which leaves the surge's 3 as the key.
  game.run.cue_beat = -0.05f;
  set_beat(2.5f);
  run::beat_step(game);
  run::follow_cues(game);
  EXPECT_FLOAT_EQ(game.run.key_offset, 3.0f) << "the surge's value is the key offset";
  const std::size_t after_first = game.world.enemies.size();
  EXPECT_GE(after_first, 3u) << "a wave and a surge's two Divers";

  set_beat(1.5f);  // the song jumped back
  game.world.enemies.clear();
  game.world.enemy_bullets.clear();
  run::beat_step(game);
  EXPECT_TRUE(game.world.enemies.empty()) << "no spawns replayed at an earlier beat";
  // Has to run at 1.5, before the song moves on, so that the cue position follows the jump. From
  // there 2.2 crosses the surge at 2, while wave_a at 0 stays behind.
  run::follow_cues(game);
  set_beat(2.2f);
  run::beat_step(game);
  run::follow_cues(game);
  const auto divers = std::count_if(game.world.enemies.begin(), game.world.enemies.end(),
                                    [](const Enemy& e) { return e.kind == Kind::Diver; });
  EXPECT_EQ(divers, 2) << "the surge cue from the jump point on applies again";
}

TEST_F(SectionsTest, BeatSpawnsBySection) {
  struct Case {
    const char* subtitle;
    int beat;
    std::size_t enemies;
  };
  // WIRE and BRIDGE are each tried on a beat that spawns and on the next, which does not. CLEAR
  // and LUMAREL stay empty even on beat 8.
  for (const Case c : {Case{"WIRE", 4, 1}, Case{"WIRE", 5, 0}, Case{"BRIDGE", 6, 1}, Case{"BRIDGE", 7, 0},
                       Case{"RUSH", 7, 1}, Case{"CLEAR", 8, 0}, Case{"LUMAREL", 8, 0}, Case{"VERSE", 5, 0}}) {
    game.world.enemies.clear();
    set_subtitle(c.subtitle);
    set_beat(static_cast<float>(c.beat) + 0.1f);
    game.run.last_beat = c.beat - 1;
    run::beat_step(game);
    EXPECT_EQ(game.world.enemies.size(), c.enemies) << c.subtitle << " beat " << c.beat;
  }
}

TEST_F(SectionsTest, ASongWhoseCuesLieAheadCarriesItsOwnSpawns) {
  set_subtitle("VERSE");
  game.scripted_music->cues = {audio::Cue{"wave_a", 0, 0}, audio::Cue{"wave_f", 12, 0}};
  set_beat(8.1f);
  // Beat 8 becomes the next unhandled beat. follow_cues is not called in this test, so any enemy
  // seen comes from beat_step alone.
  game.run.last_beat = 7;
  run::beat_step(game);
  EXPECT_TRUE(game.world.enemies.empty()) << "a cue at beat 12 is still to come";
  set_beat(16.1f);
  game.run.last_beat = 15;
  run::beat_step(game);
  EXPECT_FALSE(game.world.enemies.empty()) << "past the last cue the beats spawn waves again";
}

TEST_F(SectionsTest, WaveCuesSetTheStingerKeyAndSectionsResetIt) {
  set_subtitle("VERSE");
  // Lets the game take in the new section first, because entering one puts the key back to 0.
  frame();
  struct Case {
    const char* name;
    float key;
  };
  // wave_a comes last on purpose: it follows the -2 of wave_g, so its 0 must have been written and
  // is not just a leftover.
  for (const Case c : {Case{"wave_f", -4}, Case{"wave_c", 3}, Case{"wave_g", -2}, Case{"wave_a", 0}}) {
    // The cue sits 0.01 past the handled position and the song moves 0.02, so each round crosses
    // exactly this one cue.
    game.scripted_music->cues = {audio::Cue{c.name, game.run.cue_beat + 0.01f, 0}};
    const std::size_t before = game.world.enemies.size();
    set_beat(game.run.cue_beat + 0.02f);
    run::follow_cues(game);
    EXPECT_EQ(game.run.key_offset, c.key) << c.name;
    EXPECT_GT(game.world.enemies.size(), before) << c.name << " spawns a wave";
  }
  game.run.key_offset = 3;
  set_subtitle("RUSH");
  frame();
  EXPECT_EQ(game.run.key_offset, 0.0f);
}

TEST_F(SectionsTest, RunStyles) {
  struct Case {
    std::uint32_t act, spared, verse, rush, wire, bridge;
    const char* style;
  };
  // Sparing all three bosses outranks a VERSE-heavy score. VERSE at 600 against 100 gives
  // METRONOME, but at 400 against 100 RUSH decides. Three equal routes are BALANCED, a tie of WIRE
  // and BRIDGE goes to WIRE, and a leading BRIDGE gives PACIFIST with no boss spared.
  for (const Case c : {
           Case{3, 3, 1000, 900, 0, 0, "PACIFIST"},
           Case{0, 0, 0, 0, 0, 0, "METRONOME"},
           Case{1, 0, 600, 100, 0, 0, "METRONOME"},
           Case{1, 0, 400, 100, 0, 0, "RUSHER"},
           Case{1, 0, 0, 100, 100, 100, "BALANCED"},
           Case{1, 0, 0, 0, 100, 100, "WIREWALKER"},
           Case{1, 0, 0, 10, 20, 30, "PACIFIST"},
       }) {
    game.run.act = c.act;
    game.run.bosses_spared = c.spared;
    game.run.section_scores.clear();
    // An all-zero case leaves the map empty, which covers a run that has no section scores at all.
    if (c.verse + c.rush + c.wire + c.bridge > 0) {
      game.run.section_scores = {
          {"VERSE", c.verse}, {"RUSH", c.rush}, {"WIRE", c.wire}, {"BRIDGE", c.bridge}};
    }
    EXPECT_EQ(run::run_style(game.run), c.style)
        << c.verse << " " << c.rush << " " << c.wire << " " << c.bridge;
  }
}

TEST_F(SectionsTest, TheThirdBossWinsAndTheEpilogueFinishes) {
  game.run.act = 2;
  bring_boss();
  // Stands in for the 20 s wait: the next frame sends the boss off, and 121 more complete its
  // departure and the third act.
  game.boss.idle = 20;
  game.world.enemies.push_back(Enemy{});
  play(1);
  play(121);
  ASSERT_EQ(game.run.outcome, Outcome::Victory);
  EXPECT_TRUE(game.world.enemies.empty());
  EXPECT_EQ(game.run.bosses_spared, 1u);
  game.run.score = 10;
  game.run.section_scores = {{"RUSH", 10}};
  // 270 frames are 4.5 s. The lines are read at 4.5 s and 13.5 s, and the outcome stays Victory
  // until the epilogue ends at 18 s.
  play(270);
  EXPECT_EQ(game.run.line, "The last siren cuts out. The channel is yours.");
  play(270 * 2);
  EXPECT_EQ(game.run.line, "You wanted it quiet. It is quiet now.");
  EXPECT_EQ(game.run.outcome, Outcome::Victory);
  play(270);
  EXPECT_EQ(game.run.outcome, Outcome::Finished);
  EXPECT_TRUE(game.name_entry) << "the score qualifies for an empty table";
}

TEST_F(SectionsTest, PaceFollowsSlowFrames) {
  // A clock that advances 1/30 s per update: frames take twice their game time.
  GameServices s = test_services(dir() / "pace");
  s.clock = stepping_clock(std::chrono::microseconds(33333));
  Game slow(std::move(s));
  slow.restart();
  // Enough updates for the measured frame time to settle at 1/30 s.
  for (int i = 0; i < 300; ++i) slow.update(kDt);
  EXPECT_NEAR(slow.clocks.frame_time, 1.0f / 30, 1e-4);
  // Game time runs at half of real time here, and 0.575 is 1.15 times that half. The same factor
  // at full speed would give 1.15, which is why the cap matters below.
  EXPECT_NEAR(slow.clocks.pace, 0.575f, 1e-3);
  EXPECT_NEAR(slow.audio.input().speed, 0.575f, 1e-3);

  for (int i = 0; i < 300; ++i) frame();
  EXPECT_EQ(game.clocks.pace, 1.0f) << "frames at 1/60 s: capped at 1";
}

}  // namespace
}  // namespace game::testing
