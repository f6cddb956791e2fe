// The game's own song set, read from assets/tracks: the graphs load and hold what the game refers to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "audio/main_graph.h"
#include "music/track/track.h"

namespace {

using music::track::SongProgram;
using music::track::Source;

const std::vector<std::string> kMainGraph(std::begin(audio::kMainGraphDocuments),
                                          std::end(audio::kMainGraphDocuments));

std::string read_asset(const std::string& name) {
  std::ifstream file(std::string(LUMAREL_SOURCE_DIR) + "/assets/tracks/" + name, std::ios::binary);
  EXPECT_TRUE(file) << "missing asset " << name;
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<Source> main_sources() {
  std::vector<Source> sources;
  for (const auto& name : kMainGraph) sources.emplace_back(name, read_asset(name));
  return sources;
}

SongProgram load(std::string_view entry, const std::vector<Source>& sources) {
  auto program = SongProgram::from_sources(entry, sources);
  if (!program) {
    ADD_FAILURE() << entry << ": " << program.error().message();
    return SongProgram{};
  }
  return std::move(program).value();
}

TEST(SongSet, MainGraphHoldsEverySongWithQualifiedPalettes) {
  SongProgram program = load("intro.track", main_sources());
  EXPECT_EQ(program.entry, "intro");
  for (const char* song : {"intro", "verse", "verse2", "verse3", "rush", "rush2", "rush3", "wire", "wire2",
                           "wire3", "boss", "boss2", "boss3", "bridge", "victory"}) {
    EXPECT_NE(program.resolve_song(song), nullptr) << song;
  }
  for (const char* instrument : {"kick", "hat", "bass", "pad", "pluck", "lead", "stab", "spark", "drone"}) {
    for (const std::string prefix : {"", "a2::", "a3::"}) {
      EXPECT_NE(program.resolve_sound(prefix + instrument), nullptr) << prefix << instrument;
    }
  }
  EXPECT_TRUE(program.unresolved_jump_targets().empty());
  EXPECT_TRUE(program.unresolved_jump_markers().empty());
  EXPECT_TRUE(program.cyclic_subtracks().empty());
}

TEST(SongSet, EveryPlacedSoundMotifAndTuningResolves) {
  SongProgram program = load("intro.track", main_sources());
  for (const auto& layer : program.document.sections.layers.items) {
    // The clips every pass plays, and those of each alternate a pass may choose instead.
    std::vector<const music::track::Layer*> clips = {&layer.value};
    for (const auto& group : layer.value.alternates)
      for (const auto& option : group) clips.push_back(&option);
    for (const auto* part : clips) {
      for (const auto& note : part->notes) {
        EXPECT_TRUE(program.resolve_sound(note.sound) || music::track::default_instrument(note.sound))
            << layer.name << " plays undefined sound " << note.sound;
      }
    }
    for (const auto& instance : layer.value.motif_instances) {
      EXPECT_NE(program.resolve_motif(instance.motif), nullptr) << layer.name << ": " << instance.motif;
      EXPECT_NE(program.resolve_sound(instance.sound), nullptr) << layer.name << ": " << instance.sound;
    }
    if (layer.value.tuning) {
      EXPECT_NE(program.resolve_tuning(*layer.value.tuning), nullptr) << layer.name;
    }
  }
}

TEST(SongSet, SongsKeepTheirTemposLengthsAndSubtitles) {
  SongProgram program = load("intro.track", main_sources());
  struct Expect {
    const char* song;
    float bpm;
    float length;
    const char* subtitle;
  };
  for (const Expect& e :
       {Expect{"intro", 100, 8, "LUMAREL"}, Expect{"verse", 132, 16, "VERSE"},
        Expect{"verse2", 116, 16, "VERSE II"}, Expect{"verse3", 148, 16, "REPRISE"},
        Expect{"rush2", 116, 16, "RUSH"}, Expect{"wire", 132, 32, "WIRE"}, Expect{"boss3", 148, 16, "BOSS"},
        Expect{"bridge", 132, 16, "BRIDGE"}, Expect{"victory", 148, 8, "CLEAR"}}) {
    const auto* song = program.resolve_song(e.song);
    ASSERT_NE(song, nullptr) << e.song;
    EXPECT_FLOAT_EQ(song->tempo.bpm, e.bpm) << e.song;
    EXPECT_EQ(program.song_length(e.song), e.length) << e.song;
    const auto* subtitles = program.resolve_subtitles(e.song);
    ASSERT_NE(subtitles, nullptr) << e.song;
    ASSERT_FALSE(subtitles->subtitles.empty()) << e.song;
    EXPECT_EQ(subtitles->subtitles.front().text, e.subtitle) << e.song;
  }
}

// A steady player hears a verse, rush, wire, boss or the bridge pass after pass: its first three passes
// differ from one another. Passes go round each alternate group's options in order.
TEST(SongSet, LoopingSongsPlayThreeDifferentPasses) {
  SongProgram program = load("intro.track", main_sources());
  for (const char* name : {"verse", "verse2", "verse3", "rush", "rush2", "rush3", "wire", "wire2", "wire3",
                           "boss", "boss2", "boss3", "bridge"}) {
    const auto* song = program.resolve_song(name);
    ASSERT_NE(song, nullptr) << name;
    EXPECT_EQ(song->passes, music::track::PassChoice::Sequence) << name;
    std::vector<std::vector<music::track::Layer>> passes;
    for (std::size_t pass = 0; pass < 3; ++pass) {
      std::vector<music::track::Layer> layers;
      for (const std::string& layer_name : song->layers) {
        const auto* layer = program.resolve_layer(layer_name);
        ASSERT_NE(layer, nullptr) << name << ": " << layer_name;
        EXPECT_EQ(layer->passes, music::track::PassChoice::Sequence) << layer_name;
        std::vector<std::size_t> choices;
        for (const auto& group : layer->alternates) choices.push_back(pass % group.size());
        layers.push_back(music::track::layer_for_pass(*layer, choices));
      }
      passes.push_back(std::move(layers));
    }
    EXPECT_NE(passes[0], passes[1]) << name;
    EXPECT_NE(passes[1], passes[2]) << name;
    EXPECT_NE(passes[0], passes[2]) << name;
  }
}

// A hand-over that sets the target's tempo steps it rather than jumping: the target's first pass starts
// within a step of where the song it leaves ends, and, for a tempo in bpm, within a step of the target's
// own tempo, to which its next pass returns.
TEST(SongSet, HandOversThatSetATempoStepByAtMostTenBpm) {
  constexpr float kStep = 10.0f;
  SongProgram program = load("intro.track", main_sources());
  for (const char* name : {"intro", "verse", "verse2", "verse3", "rush", "rush2", "rush3", "wire", "wire2",
                           "wire3", "boss", "boss2", "boss3", "bridge", "victory"}) {
    const auto* song = program.resolve_song(name);
    ASSERT_NE(song, nullptr) << name;
    std::vector<const music::track::Jump*> jumps;
    for (const auto& jump : song->jumps) jumps.push_back(&jump);
    for (const auto& at : song->jump_ats) jumps.push_back(&at.jump);
    const float end = song->tempo.bpm * song->tempo.ratio;
    for (const auto* jump : jumps) {
      const auto* target = program.resolve_song(jump->target);
      ASSERT_NE(target, nullptr) << name << " -> " << jump->target;
      using Kind = music::track::JumpTempo::Kind;
      if (jump->tempo.kind == Kind::None) continue;
      const float entry = jump->tempo.kind == Kind::Carry ? jump->tempo.value * end : jump->tempo.value;
      EXPECT_LE(std::fabs(entry - end), kStep) << name << " -> " << jump->target << " at " << entry << " bpm";
      if (jump->tempo.kind == Kind::Absolute) {
        EXPECT_LE(std::fabs(target->tempo.bpm - entry), kStep) << name << " -> " << jump->target;
      }
    }
  }
}

TEST(SongSet, ActTwoEntryLeavesItsPaletteUnqualified) {
  // Without sounds.track merged first nothing collides, so "a2::kick" names no sound.
  SongProgram program = load("verse2.track", main_sources());
  EXPECT_EQ(program.resolve_sound("a2::kick"), nullptr);
  EXPECT_NE(program.resolve_sound("kick"), nullptr);
}

TEST(SongSet, LoopsAndStingerBankLoadOnTheirOwn) {
  for (const char* name : {"pause.track", "menu.track", "stingers.track"}) {
    load(name, {{name, read_asset(name)}});
  }
  SongProgram bank = load("stingers.track", {{"stingers.track", read_asset("stingers.track")}});
  for (const char* motif : {"kill", "kill_f", "kill_c", "kill_g", "hit", "milestone", "alarm", "bossdown",
                            "taunt1", "taunt2", "taunt3"}) {
    EXPECT_NE(bank.resolve_motif(motif), nullptr) << motif;
  }
  for (const char* sound : {"spark", "stab", "lead", "orc", "pop", "shot", "tick", "graze"}) {
    EXPECT_NE(bank.resolve_sound(sound), nullptr) << sound;
  }
  const auto* taunt = bank.resolve_motif("taunt1");
  ASSERT_NE(taunt, nullptr);
  ASSERT_EQ(taunt->notes.size(), 8u);
  EXPECT_EQ(taunt->notes.back().text, "sistem");
}

}  // namespace
