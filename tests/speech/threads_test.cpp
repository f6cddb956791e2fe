#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "speech/phrase.h"

namespace speech {
namespace {

// Layer rendering sings on one worker thread per layer: singing shares no state, so concurrent
// renders give exactly what a lone render gives.
TEST(SpeechThreads, ConcurrentPhrasesMatchALoneRender) {
  Phrase phrase;
  const char* words[] = {"ven", "teik", "it", "aim", "taird", "@w", "hould", "iq", "v@", "lain"};
  double t = 0.0;
  for (const char* w : words) {
    PhraseNote n;
    n.start = t;
    n.frequency = 200.0f;
    n.text = w;
    n.length = 0.3;
    phrase.notes.push_back(n);
    t += 0.35;
  }
  VoiceSettings settings;
  settings.preset = "ghost";
  const auto lone = render_phrase("ghost", settings, phrase, 2);
  ASSERT_TRUE(lone);

  std::vector<std::vector<float>> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) {
    threads.emplace_back([&] {
      auto clip = render_phrase("ghost", settings, phrase, 2);
      if (clip) r = std::move(clip->samples);
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& r : results) {
    ASSERT_EQ(r.size(), lone->samples.size());
    EXPECT_EQ(std::memcmp(r.data(), lone->samples.data(), r.size() * sizeof(float)), 0);
  }
}

}  // namespace
}  // namespace speech
