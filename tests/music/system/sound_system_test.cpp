/*
 * Runs the sound system against three kinds of output: an offline one, whose interleaved stereo
 * samples a test pulls by hand; a silent one, which plays nothing; and a device opened through an
 * SDL driver. The offline tests share one path: build a source from known samples, hand it to play
 * or create_sink, pull frames, then compare the numbers and the sink's state. The rest covers the
 * channel between threads and the retire calls, which put off freeing objects until someone
 * collects them. Retired objects outlive a single test, so the tests that count them collect once
 * before they start.
 */
#include "music/system/sound_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <thread>

#include "music/system/channel.h"
#include "music/system/retire.h"
#include "util/memory.h"
#include "util/sample_rate.h"

namespace {

using namespace music::system;

// The left sample is the frame's own index and the right is its negative, so a sample read back
// tells which frame and which side it came from. Frame 3 holds 3 and -3 at indexes 6 and 7. A
// float holds whole numbers of this size exactly, so the tests may compare with equality.
std::unique_ptr<Source> stereo_ramp(std::size_t frames) {
  std::vector<float> s(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    s[2 * i] = static_cast<float>(i);
    s[2 * i + 1] = -static_cast<float>(i);
  }
  return std::make_unique<BufferSource>(std::move(s), 2);
}

TEST(OfflineOutput, MonoSourceIsPlayedOnBothSidesWithItsAmplitude) {
  SoundSystem sound = SoundSystem::offline();
  auto out = sound.offline_output();
  ASSERT_TRUE(out.has_value());
  // Three mono frames at amplitude 0.5 come out as 0.5, 0.25 and -0.5, each on both sides. The
  // fourth frame pulled lies past the end of the source and is filled with zeros.
  sound.play(std::make_unique<BufferSource>(std::vector<float>{1.0f, 0.5f, -1.0f}, 1), 0.5f);
  auto mixed = out->pull(4);
  std::vector<float> want{0.5f, 0.5f, 0.25f, 0.25f, -0.5f, -0.5f, 0, 0};
  EXPECT_EQ(mixed, want);
  EXPECT_EQ(out->frames_pulled(), 4u);
}

// Whether this thread flushes denormal floats to zero: a denormal then vanishes in arithmetic.
bool flushes_denormals() {
  // Volatile makes the multiplication happen at run time, under this thread's floating-point mode,
  // instead of being folded into a constant while compiling.
  volatile float tiny = std::numeric_limits<float>::denorm_min();
  volatile float product = tiny * 1.0f;
  return product == 0.0f;
}

// The mix flushes denormals while it runs, and the thread that pulls an offline output (the game's, in
// the sim) gets its own floating-point mode back.
TEST(OfflineOutput, PullLeavesTheCallersFloatingPointModeAsItWas) {
  // If the thread already flushed denormals here, the last check would fail without the pull
  // having changed anything.
  ASSERT_FALSE(flushes_denormals());
  SoundSystem sound = SoundSystem::offline();
  sound.play(std::make_unique<BufferSource>(std::vector<float>{1.0f, 0.5f}, 1), 1.0f);
  sound.offline_output()->pull(4);
  EXPECT_FALSE(flushes_denormals());
}

TEST(OfflineOutput, SinkAtSpeedOneIsSampleExact) {
  SoundSystem sound = SoundSystem::offline();
  auto sink = sound.create_sink(stereo_ramp(1000));
  ASSERT_TRUE(sink.has_value());
  // One frame more than the source holds: index 2000 is the left side of frame 1000, the first one
  // past the end, and the same pull leaves the sink empty.
  auto mixed = sound.offline_output()->pull(1001);
  for (std::size_t i = 0; i < 1000; ++i) ASSERT_EQ(mixed[2 * i], static_cast<float>(i)) << i;
  EXPECT_EQ(mixed[2000], 0.0f);
  EXPECT_TRUE(sink->empty());
}

TEST(OfflineOutput, SinkSpeedInterpolatesAndOtherRatesAreConverted) {
  struct Case {
    float speed;
    int rate;
    // The step is speed times the source's rate over the output rate: 1.0 * 22050 / 44100 = 0.5.
    // Since each input sample equals its index, output frame 3 should then read 1.5, halfway
    // between samples 1 and 2. The furthest read, 99 * 2 = 198, stays inside the 400 samples.
    double step;  // input frames per output frame
  } cases[] = {
      {0.5f, kSampleRate, 0.5}, {0.25f, kSampleRate, 0.25}, {1.0f, 22050, 0.5}, {2.0f, kSampleRate, 2.0}};
  for (auto c : cases) {
    SoundSystem sound = SoundSystem::offline();
    std::vector<float> mono(400);
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<float>(i);
    auto sink = sound.create_sink(std::make_unique<BufferSource>(mono, 1, c.rate));
    sink->set_speed(c.speed);
    auto mixed = sound.offline_output()->pull(100);
    for (std::size_t i = 0; i < 100; ++i)
      ASSERT_NEAR(mixed[2 * i], i * c.step, 1e-3)
          << "speed " << c.speed << " rate " << c.rate << " frame " << i;
  }
}

TEST(OfflineOutput, PauseResumeStopAndSeek) {
  SoundSystem sound = SoundSystem::offline();
  auto out = *sound.offline_output();
  auto sink = *sound.create_sink(stereo_ramp(util::kSampleRate));
  // Uses up frames 0 to 9, so the first frame after the pause must be number 10.
  out.pull(10);
  sink.pause();
  EXPECT_TRUE(sink.is_paused());
  auto silent = out.pull(10);
  EXPECT_EQ(silent, std::vector<float>(20, 0.0f));
  sink.resume();
  EXPECT_EQ(out.pull(1)[0], 10.0f);  // carries on where it paused
  // Seeking takes seconds: 0.5 s at 44100 frames per second is frame 22050, which the ramp shows
  // as its value.
  EXPECT_TRUE(sink.try_seek(0.5));
  EXPECT_EQ(out.pull(1)[0], 22050.0f);
  sink.set_speed(0);
  EXPECT_EQ(out.pull(2), std::vector<float>(4, 0.0f));  // held still, silently
  sink.stop();
  // The mix runs once more after the stop before the sink is expected to be empty; from then on a
  // seek is refused.
  out.pull(1);
  EXPECT_TRUE(sink.empty());
  EXPECT_FALSE(sink.try_seek(0));
  collect_retired();
}

TEST(SilentSystem, DropsEverything) {
  SoundSystem sound = SoundSystem::silent();
  EXPECT_FALSE(sound.has_output());
  EXPECT_EQ(sound.output_latency(), 0.0);
  sound.play(stereo_ramp(10), 1.0f);
  EXPECT_FALSE(sound.create_sink(stereo_ramp(10)).has_value());
  EXPECT_FALSE(sound.offline_output().has_value());
}

TEST(OfflineOutput, LatencyFromTheStatedBufferSize) {
  // 441 frames at 44100 per second last 0.01 s.
  EXPECT_DOUBLE_EQ(SoundSystem::offline(441).output_latency(), 0.01);
  EXPECT_DOUBLE_EQ(SoundSystem::offline().output_latency(), 0.0);
}

TEST(DeviceOutput, DummyDriverOpensAndBogusDriverFailsWithTheDeviceMessage) {
  // SDL reads this variable when its audio starts, so it has to be set before the open call; the
  // final 1 replaces a value already there.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  auto failed = SoundSystem::try_open();
  ASSERT_FALSE(failed.ok());
  // Searching backwards from position 0 can match only at the very start, so this checks the
  // prefix and leaves the driver's own wording free.
  EXPECT_EQ(failed.error().message().rfind("audio device initialization failed: ", 0), 0u);
  // With the same bad driver, open gives a system without output where try_open gives an error.
  EXPECT_FALSE(SoundSystem::open().has_output());

  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto opened = SoundSystem::try_open();
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  EXPECT_GT(opened->output_latency(), 0.0);
  auto sink = opened->create_sink(stereo_ramp(441));  // 10 ms: the device thread plays it out
  ASSERT_TRUE(sink.has_value());
  // Waits at most about 2 s (200 times 10 ms) and leaves as soon as the sink runs dry.
  for (int i = 0; i < 200 && !sink->empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(sink->empty());
}

TEST(Channel, ManyProducersOneConsumerLoseNothing) {
  auto [tx, rx] = channel<int>();
  constexpr int kPerThread = 5000;
  std::atomic<bool> done{false};
  std::vector<std::thread> producers;
  // Each thread sends its own range, thread 1 for example 5000 to 9999, so together they send
  // every number from 0 to 14999 once.
  for (int t = 0; t < 3; ++t)
    producers.emplace_back([tx = tx, t] {
      for (int i = 0; i < kPerThread; ++i) tx.send(t * kPerThread + i);
    });
  // Plain variables are enough: only the consumer writes them, and this thread reads them after
  // joining it.
  long long sum = 0;
  int count = 0;
  std::thread consumer([&, rx = std::move(rx)]() mutable {
    while (count < 3 * kPerThread) {
      if (auto v = rx.try_recv()) {
        sum += *v;
        ++count;
      }
    }
    done = true;
  });
  for (auto& p : producers) p.join();
  while (!done) collect_retired();  // the game side frees the consumed nodes meanwhile
  consumer.join();
  collect_retired();
  // The count shows a lost item and the sum a swapped one: the numbers 0 to 14999 add up to 15000
  // * 14999 / 2.
  long long n = 3LL * kPerThread;
  EXPECT_EQ(count, n);
  EXPECT_EQ(sum, n * (n - 1) / 2);
}

TEST(Retire, ObjectsAreFreedWhenCollected) {
  // Clears what earlier tests retired, which would otherwise add to the count of 2 below.
  collect_retired();
  // A local class cannot use the function's automatic variables, so the counter its destructor
  // raises is static.
  static int freed = 0;
  struct Tracked {
    ~Tracked() { ++freed; }
  };
  retire(std::make_unique<Tracked>());
  retire(std::make_unique<Tracked>());
  EXPECT_EQ(freed, 0);
  EXPECT_EQ(collect_retired(), 2u);
  EXPECT_EQ(freed, 2);
}

TEST(Retire, ObjectsHandedToTheBackgroundAreFreedOnAnotherThread) {
  collect_retired();
  static std::atomic<int> freed{0};
  static std::atomic<std::thread::id> freed_on{};
  struct Tracked {
    ~Tracked() {
      // The thread id is stored before the count goes up, so once the loop below sees 2, the id
      // belongs to this round.
      freed_on = std::this_thread::get_id();
      ++freed;
    }
  };
  for (int round = 0; round < 2; ++round) {  // the second round finds the collector already running
    freed = 0;
    retire(std::make_unique<Tracked>());
    retire(std::make_unique<Tracked>());
    collect_retired_in_background();
    EXPECT_EQ(collect_retired(), 0u) << "the ring was emptied by the hand-over";
    for (int i = 0; i < 1000 && freed < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(freed, 2);
    EXPECT_NE(freed_on.load(), std::this_thread::get_id());
  }
}

TEST(Retire, FreePagesGoBackOnceSoonAfterTheyAreAskedFor) {
  // The count runs on for the whole process, so the test compares it with its value at the start.
  const auto given_back = [] { return util::give_back_stats().count; };
  const std::uint64_t before = given_back();
  give_back_memory_soon();
  give_back_memory_soon();  // asked twice: given back once
  collect_retired_in_background();
  EXPECT_EQ(given_back(), before) << "not at once: the audio thread has yet to let go of a dropped song";
  // Collecting goes on every frame; a little later the pages go back, on another thread.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (given_back() == before && std::chrono::steady_clock::now() < until) {
    collect_retired_in_background();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(given_back(), before + 1);
  // Some 300 ms of further collecting, time for the second request to show if it had been kept as
  // a separate one.
  for (int frame = 0; frame < 30; ++frame) {
    collect_retired_in_background();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(given_back(), before + 1) << "nothing more was asked for";
}

}  // namespace
