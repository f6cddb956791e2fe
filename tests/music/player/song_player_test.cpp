#include "music/player/song_player.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "music/mixer/duck.h"
#include "music/render/bank.h"
#include "music/render/render_pool.h"
#include "music/system/retire.h"
#include "music/system/sound_system.h"
#include "support.h"
#include "util/sample_rate.h"

namespace {

using music::player::Quantize;
using music::player::SongPlayer;
using music::system::SoundSystem;
using music::test::impulse_file;
using music::test::kFrame;
using music::test::load;
using music::test::Session;
using music::test::sounds_section;

class SongPlayerTest : public ::testing::Test {
 protected:
  void TearDown() override { music::system::collect_retired(); }
};

TEST_F(SongPlayerTest, FollowerStartsOnTheEndFrameAndASelfJumpLoopsWithoutAGap) {
  auto program = load(
      "# Songs\n\n## a\n@tempo 120\n@length 4\n@layer a_Bed\n@jump b\n\n"
      "## b\n@tempo 120\n@length 4\n@layer b_Hit\n@jump b\n\n"
      "# Layers\n\n## a_Bed\n@loop 4\n\n## b_Hit\n@loop 4\nimp 0 0 1\n\n" +
      sounds_section());
  ASSERT_TRUE(program);
  Session s;
  ASSERT_TRUE(s.player.play(s.sound, program, "a").ok());
  s.note_adoption();
  s.run_frames(util::kSampleRate * 7);
  // a lasts 4 beats at 120 bpm: 88,200 frames. b's impulse lands exactly there, then every 88,200 frames.
  EXPECT_EQ(s.onsets(), (std::vector<std::size_t>{88200, 176400, 264600}));
  EXPECT_EQ(s.adopted, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.player.late_handovers(), 0u);
  EXPECT_GT(*s.player.current_song_beat(), 9.9f);  // 5 s into b: its beat keeps growing past 4
  EXPECT_TRUE(s.player.is_playing());
}

TEST_F(SongPlayerTest, StingersAreQuantizedToTheNextBeatOrBar) {
  auto program = load(
      "# Songs\n\n## s\n@tempo 120\n@length 16\n@signature 4\n@layer s_Bed\n@jump s\n\n"
      "# Layers\n\n## s_Bed\n@loop 16\n\n# Motifs\n\n## m\n0 0 1\n\n" +
      sounds_section());
  ASSERT_TRUE(program);
  Session s;
  ASSERT_TRUE(s.player.play(s.sound, program, "s").ok());
  s.run_frames(114660);  // beat 5.2
  music::render::DocumentBank bank(*program);
  ASSERT_TRUE(s.player.play_stinger(bank, "m", "imp", Quantize::NextBeat, std::nullopt).ok());
  ASSERT_TRUE(s.player.play_stinger(bank, "m", "imp", Quantize::NextBar, std::nullopt).ok());
  s.run_frames(100000);
  EXPECT_EQ(s.onsets(), (std::vector<std::size_t>{132300, 176400}));  // beats 6 and 8

  auto missing = s.player.play_stinger(bank, "nope", "imp", Quantize::Now, std::nullopt);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "unknown motif 'nope'");
}

TEST_F(SongPlayerTest, PlaysConditionCountsTheCurrentPlay) {
  auto program = load(
      "# Songs\n\n## w\n@tempo 120\n@length 4\n@layer w_Bed\n@jump v if plays >= 3\n@jump w\n\n"
      "## v\n@tempo 120\n@length 4\n@layer w_Bed\n@jump v\n\n"
      "# Layers\n\n## w_Bed\n@loop 4\n\n");
  ASSERT_TRUE(program);
  Session s;
  ASSERT_TRUE(s.player.play(s.sound, program, "w").ok());
  s.note_adoption();
  s.run_frames(util::kSampleRate * 7);
  EXPECT_EQ(s.adopted, (std::vector<std::string>{"w", "w", "w", "v"}));
}

// A jump-at hands over on its beat; one whose beat lies before the point a song was entered at is taken on
// the next beat.
TEST_F(SongPlayerTest, JumpAtsHandOverOnTheirBeatOrTheNextOneWhenPassed) {
  auto program = load(
      "# Songs\n\n## x\n@tempo 120\n@length 8\n@layer x_Bed\n@jump-at 2 y\n@jump x\n\n"
      "## y\n@tempo 120\n@length 8\n@layer y_Hit\n@jump y\n\n"
      "# Layers\n\n## x_Bed\n@loop 8\n\n## y_Hit\n@loop 8\nimp 0 0 1\n\n" +
      sounds_section());
  ASSERT_TRUE(program);
  {
    Session s;
    ASSERT_TRUE(s.player.play(s.sound, program, "x").ok());
    s.note_adoption();
    s.run_frames(util::kSampleRate * 2);
    EXPECT_EQ(s.adopted, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(s.onsets(), (std::vector<std::size_t>{44100}));  // beat 2 of x, 1 s in
  }
  Session s;
  ASSERT_TRUE(s.player.play(s.sound, program, "y").ok());
  ASSERT_TRUE(s.player.enter_song(s.sound, "x", 4, std::nullopt).ok());
  EXPECT_EQ(*s.player.current_song(), "x");
  EXPECT_NEAR(*s.player.current_song_beat(), 4.0f, 1e-4f);
  s.run_frames(util::kSampleRate);
  EXPECT_EQ(*s.player.current_song(), "y");
  EXPECT_EQ(s.onsets(), (std::vector<std::size_t>{22050}));  // beat 5 of x, one beat after its entry
}

TEST_F(SongPlayerTest, TransitionsPlayInTheSongTheyLeadTo) {
  auto program = load(
      "# Songs\n\n## a\n@tempo 120\n@length 4\n@layer a_Bed\n@jump b via m sound imp\n\n"
      "## b\n@tempo 120\n@length 4\n@layer a_Bed\n@jump a via m sound imp\n@jump b\n\n"
      "# Layers\n\n## a_Bed\n@loop 4\n\n# Motifs\n\n## m\n0 0 1\n\n" +
      sounds_section());
  ASSERT_TRUE(program);
  Session s;
  ASSERT_TRUE(s.player.play(s.sound, program, "a").ok());
  s.run_frames(util::kSampleRate * 3);  // a hands over to b at 88,200; the transition comes in with b
  EXPECT_EQ(s.onsets(), (std::vector<std::size_t>{88200}));
  ASSERT_TRUE(s.player.trigger_jump(s.sound, 0).ok());  // b -> a at once, with its transition
  EXPECT_EQ(*s.player.current_song(), "a");
  s.run_frames(kFrame);
  EXPECT_EQ(s.onsets().size(), 2u);
}

TEST_F(SongPlayerTest, PositionWaitsForTheLatencyAndSubtitlesForTheirBeat) {
  auto program = load(
      "# Songs\n\n## s\n@tempo 120\n@length 8\n@layer s_Bed\n@jump s\n\n"
      "# Layers\n\n## s_Bed\n@loop 8\n\n# Subtitles\n\n## s\n2 DROP\n\n");
  ASSERT_TRUE(program);
  Session s(441);  // 10 ms of output latency
  ASSERT_TRUE(s.player.play(s.sound, program, "s").ok());
  EXPECT_EQ(s.player.position(), 0.0);
  EXPECT_FALSE(s.player.current_subtitle().has_value());
  s.run_frames(400);  // one buffer of 441 frames mixed: that is what the output still has to play
  EXPECT_NEAR(s.player.position(), 0.0, 1.01 / util::kSampleRate);
  s.run_frames(100);  // a second buffer mixed (the mixer may run one frame further: interpolation)
  EXPECT_NEAR(s.player.position(), 441.0 / util::kSampleRate, 1.01 / util::kSampleRate);
  EXPECT_NEAR(s.player.mixer_position(), 882.0 / util::kSampleRate, 1.01 / util::kSampleRate);
  s.run_frames(util::kSampleRate);  // beat 2 and a bit
  EXPECT_EQ(s.player.current_subtitle(), std::optional<std::string>("DROP"));
}

// What a run hears at each update: the adopted song and the subtitle, as the game reads them.
struct HeardRun {
  std::vector<std::size_t> onsets;
  std::vector<std::string> adopted;
  std::vector<std::size_t> adopted_at;  // frames pulled when the adoption was seen
  std::vector<std::string> subtitles;   // every change of the current subtitle, in order
};

HeardRun hear(const music::player::SharedProgram& program, std::uint32_t latency_frames) {
  Session s(latency_frames);
  HeardRun run;
  EXPECT_TRUE(s.player.play(s.sound, program, "a").ok());
  s.note_adoption();
  std::optional<std::string> subtitle;
  for (std::size_t frame = 0; frame < util::kSampleRate * 9; frame += kFrame) {
    std::size_t seen = s.adopted.size();
    s.run_frames(kFrame);
    if (s.adopted.size() > seen) run.adopted_at.push_back(s.left.size());
    if (auto now = s.player.current_subtitle(); now && now != subtitle) run.subtitles.push_back(*now);
    subtitle = s.player.current_subtitle();
  }
  run.onsets = s.onsets();
  run.adopted = s.adopted;
  return run;
}

// A device's buffer makes the mixer run ahead of the ear. The hand-over follows the mixer, so an output
// with latency walks the graph exactly as the offline one: same songs, same switch frames, same subtitles.
TEST_F(SongPlayerTest, OutputsWithLatencyHandOverAsWithout) {
  auto program = load(
      "# Songs\n\n## a\n@tempo 120\n@length 4\n@layer a_Bed\n@jump b\n\n"
      "## b\n@tempo 120\n@length 4\n@layer b_Hit\n@jump c if plays >= 2\n@jump b 1\n\n"
      "## c\n@tempo 120\n@length 4\n@layer b_Hit\n@jump c\n\n"
      "# Layers\n\n## a_Bed\n@loop 4\n\n## b_Hit\nimp 1 0 1\n\n"
      "# Subtitles\n\n## a\n0 INTRO\n\n## b\n0 VERSE\n2 VERSE DROP\n\n## c\n0 CODA\n\n" +
      sounds_section());
  ASSERT_TRUE(program);
  const HeardRun offline = hear(program, 0);
  EXPECT_EQ(offline.adopted, (std::vector<std::string>{"a", "b", "b", "c"}));
  EXPECT_EQ(offline.subtitles,
            (std::vector<std::string>{"INTRO", "VERSE", "VERSE DROP", "VERSE", "VERSE DROP", "CODA"}));
  for (std::uint32_t latency : {1024u, 4096u}) {
    SCOPED_TRACE("latency " + std::to_string(latency));
    const HeardRun device = hear(program, latency);
    EXPECT_EQ(device.onsets, offline.onsets);
    EXPECT_EQ(device.adopted, offline.adopted);
    EXPECT_EQ(device.subtitles, offline.subtitles);
    ASSERT_EQ(device.adopted_at.size(), offline.adopted_at.size());
    for (std::size_t i = 0; i < device.adopted_at.size(); ++i) {
      // Seen on the update after the mixer switched: at most one buffer (plus one update) earlier.
      EXPECT_LE(device.adopted_at[i], offline.adopted_at[i]);
      EXPECT_GE(device.adopted_at[i] + latency + kFrame, offline.adopted_at[i]);
    }
  }
}

// Keeps every shared render worker busy until released: a song render asked for meanwhile waits its turn,
// however fast the machine renders.
class HeldRenderWorkers {
 public:
  HeldRenderWorkers() {
    auto& pool = music::render::RenderPool::shared();
    for (std::size_t i = 0; i < pool.workers(); ++i)
      jobs_.emplace_back([this] {
        std::unique_lock lock(mutex_);
        ++holding_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
      });
    holder_ = std::thread([this, &pool] { pool.run_all(jobs_); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return holding_ == jobs_.size(); });
  }
  ~HeldRenderWorkers() {
    release();
    holder_.join();
  }
  HeldRenderWorkers(const HeldRenderWorkers&) = delete;
  HeldRenderWorkers& operator=(const HeldRenderWorkers&) = delete;

  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::vector<std::function<void()>> jobs_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t holding_ = 0;
  bool released_ = false;
  std::thread holder_;
};

// On a device the game thread never waits for a render. When the next song is not ready at the end of
// the current one, the current song holds its last bar, again and again, and the follower comes in on a
// bar line once it is there: the beat never stops.
TEST_F(SongPlayerTest, ALateFollowerComesInOnABarLineWhileTheLastBarHolds) {
  std::string ticks;  // a tick on every beat of a's two bars (22,050 frames a beat, 88,200 a bar)
  for (int beat = 0; beat < 8; ++beat) ticks += "imp " + std::to_string(beat) + " 0 1\n";
  auto program = load(
      "# Songs\n\n## a\n@tempo 120\n@length 8\n@signature 4\n@layer a_Ticks\n@jump b\n\n"
      "## b\n@tempo 120\n@length 8\n@layer b_Late\n@jump b\n\n"
      "# Layers\n\n## a_Ticks\n" +
      ticks + "\n## b_Late\n@loop 8\nimp 0.5 0 1\n\n" + sounds_section());
  ASSERT_TRUE(program);
  Session s(music::system::kDeviceBufferFrames);
  ASSERT_TRUE(s.player.play(s.sound, program, "a").ok());
  s.player.set_waits_for_renders(false);  // as on a device
  s.note_adoption();
  {
    // b is chosen half a second before a's end and cannot render before a's end and two held bars.
    HeldRenderWorkers held;
    s.run_frames(176400 + 2 * 88200);
    ASSERT_EQ(s.adopted, (std::vector<std::string>{"a"}));
  }
  while (s.adopted.size() < 2 && s.left.size() < util::kSampleRate * 120) {
    s.run_frames(kFrame);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the render's turn
  }
  s.run_frames(22050);
  ASSERT_EQ(s.adopted, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.player.late_handovers(), 1u);
  EXPECT_EQ(s.player.render_wait().count(), 0);

  // Ticks on every beat up to b's first note, half a beat into a bar that starts after a's end.
  const auto onsets = s.onsets();
  const auto first_b =
      std::find_if(onsets.begin(), onsets.end(), [](std::size_t at) { return at % 22050 != 0; });
  ASSERT_NE(first_b, onsets.end());
  const std::size_t b_start = *first_b - 11025;
  EXPECT_EQ(b_start % 88200, 0u) << "b starts off the bar line at frame " << b_start;
  EXPECT_GT(b_start, 176400u) << "the last bar was not held";
  const std::vector<std::size_t> ticks_heard(onsets.begin(), first_b);
  ASSERT_EQ(ticks_heard.size(), b_start / 22050);
  for (std::size_t i = 0; i < ticks_heard.size(); ++i) EXPECT_EQ(ticks_heard[i], i * 22050);
}

TEST_F(SongPlayerTest, FailuresAreValues) {
  auto program = load(
      "# Songs\n\n## a\n@tempo 120\n@length 2\n@layer a_Bed\n@jump broken\n\n"
      "## broken\n@tempo 120\n@layer b_Bad\n@jump a\n\n"
      "# Layers\n\n## a_Bed\nimp 0 0 1\n\n## b_Bad\nnope 0 0 1\n\n" +
      sounds_section());
  ASSERT_TRUE(program);

  SoundSystem silent = SoundSystem::silent();
  SongPlayer idle;
  auto no_sink = idle.play(silent, program, "a");
  ASSERT_FALSE(no_sink.ok());
  EXPECT_EQ(no_sink.error().message(), "could not create sink");

  Session s;
  auto unknown = s.player.play(s.sound, program, "nowhere");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "unknown song 'nowhere'");

  ASSERT_TRUE(s.player.play(s.sound, program, "a").ok());
  auto no_jump = s.player.trigger_jump(s.sound, 5);
  ASSERT_FALSE(no_jump.ok());
  EXPECT_EQ(no_jump.error().message(), "no jump at index 5");

  // The next song fails to render: update reports it once, the current song plays out and ends.
  std::vector<std::string> errors;
  for (int frame = 0; frame < 180; ++frame) {
    s.out.pull(kFrame);
    if (auto r = s.player.update(s.sound); !r) errors.push_back(r.error().message());
  }
  EXPECT_EQ(errors, (std::vector<std::string>{"unknown sound 'nope'"}));
  EXPECT_FALSE(s.player.is_playing());
}

// Moving a player moves its song whole: it plays on in the player it moved into, whose own song stops.
TEST_F(SongPlayerTest, AMovedPlayerPlaysOnAndTheSongItReplacesStops) {
  auto program = load(
      "# Songs\n\n## a\n@tempo 120\n@length 4\n@layer a_Late\n@jump a\n\n"
      "## b\n@tempo 120\n@length 4\n@layer b_Hit\n@jump b\n\n"
      "# Layers\n\n## a_Late\n@loop 4\nimp 1 0 1\n\n## b_Hit\n@loop 4\nimp 0 0 1\n\n" +
      sounds_section());
  ASSERT_TRUE(program);
  Session s;
  ASSERT_TRUE(s.player.play(s.sound, program, "a").ok());
  SongPlayer other;
  ASSERT_TRUE(other.play(s.sound, program, "b").ok());
  s.player = std::move(other);
  EXPECT_EQ(*s.player.current_song(), "b");

  s.run_frames(util::kSampleRate * 3);
  // b's impulse at its start and once round its loop; a's, half a second in, never sounds.
  EXPECT_EQ(s.onsets(), (std::vector<std::size_t>{0, 88200}));
  EXPECT_TRUE(s.player.is_playing());
  EXPECT_GT(*s.player.current_song_beat(), 5.9f);
}

TEST_F(SongPlayerTest, BindingsSnapshotsAndVolumes) {
  auto program = load(
      "# Songs\n\n## s\n@tempo 120\n@length 4\n@param fury 0.5\n@layer s_Hit\n@layer s_Empty\n@jump s\n\n"
      "# Layers\n\n## s_Hit\n@loop 4\n@volume param fury 2\nimp 0 0 1\n\n## s_Empty\nimp 8 0 0\n\n"
      "# Snapshots\n\n## calm\nfury 0\n\n" +
      sounds_section());
  ASSERT_TRUE(program);
  Session s;
  ASSERT_TRUE(s.player.play(s.sound, program, "s").ok());
  EXPECT_FLOAT_EQ(s.player.param("fury"), 0.5f);  // the song's default
  s.run_frames(kFrame);
  float first = s.left[0];  // initial volume = default 0.5 x scale 2
  EXPECT_GT(first, 0.5f);
  s.player.apply_snapshot("calm");
  EXPECT_FLOAT_EQ(s.player.param("fury"), 0.0f);
  s.run_frames(util::kSampleRate * 2);  // the impulse comes round again, the bound volume now smoothed to 0
  EXPECT_LT(std::fabs(s.left[88200]), 1e-6f);
  EXPECT_EQ(s.player.layer_levels().size(), 2u);
  s.player.stop();
  EXPECT_TRUE(s.player.layer_levels().empty());
  EXPECT_FALSE(s.player.current_song_beat().has_value());
}

}  // namespace

namespace {

// The amplitude of the `hz` sine component of `x` over [from, from + frames).
double sine_amplitude(const std::vector<float>& x, double hz, std::size_t from, std::size_t frames) {
  double re = 0, im = 0;
  for (std::size_t i = from; i < from + frames; ++i) {
    const double phase = 2.0 * M_PI * hz * static_cast<double>(i) / double{util::kSampleRate};
    re += x[i] * std::cos(phase);
    im += x[i] * std::sin(phase);
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(frames);
}

// A taunt is sung at once (play_stinger) or on a thread of its own (sing_stinger, as the game does); on an
// output that waits for renders both land on the same beat with the same duck.
TEST_F(SongPlayerTest, ASungTauntDucksTheMusicAndItComesBack) {
  // A steady 55 Hz layer, and a taunt of two sung syllables (1 beat, 0.5 s) sung around 220 Hz.
  auto program = load(
      "# Songs\n\n## s\n@tempo 120\n@length 4\n@layer s_Bed\n@jump s\n\n"
      "# Layers\n\n## s_Bed\n@loop 4\ntone 0 -36 4\n\n"
      "# Motifs\n\n## taunt\n0 -12 0.5 \"ta\"\n0.5 -10 0.5 \"ru\"\n\n"
      "# Sounds\n\n## tone\nsine 1\n@volume 0.4\n\n## orc\n@voice ghost\n@volume 0.6\n");
  ASSERT_TRUE(program);
  const std::shared_ptr<const music::render::SoundBank> bank =
      std::make_shared<music::render::DocumentBank>(*program);
  std::vector<float> heard[2];
  for (const bool apart : {false, true}) {
    SCOPED_TRACE(apart ? "sung on a thread of its own" : "sung at once");
    Session s;
    ASSERT_TRUE(s.player.play(s.sound, program, "s").ok());
    s.run_frames(22050);  // beat 1
    const auto sung = apart ? s.player.sing_stinger(bank, "taunt", "orc", Quantize::NextBeat, std::nullopt)
                            : s.player.play_stinger(*bank, "taunt", "orc", Quantize::NextBeat, std::nullopt);
    ASSERT_TRUE(sung.ok());  // sung from beat 2 (1 s)
    s.run_frames(util::kSampleRate * 4);
    const auto music = [&](double seconds) {
      return sine_amplitude(s.left, 55.0, static_cast<std::size_t>(seconds * util::kSampleRate), 4410);
    };
    const double before = music(0.5);
    ASSERT_GT(before, 0.1);
    for (double t : {1.05, 1.2, 1.35}) {
      EXPECT_NEAR(20 * std::log10(music(t) / before), music::mixer::kDuckDb, 0.5) << "at " << t << " s";
    }
    // The voice was heard over it; 0.4 s after its last syllable the music is back in full.
    EXPECT_GT(*std::max_element(s.left.begin() + util::kSampleRate, s.left.begin() + 66150), 0.3f);
    EXPECT_NEAR(20 * std::log10(music(2.6) / before), 0.0, 0.3);
    EXPECT_NEAR(20 * std::log10(music(3.5) / before), 0.0, 0.3);
    heard[apart] = s.left;
  }
  EXPECT_EQ(heard[0], heard[1]);
}

}  // namespace
