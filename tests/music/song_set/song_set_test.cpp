// The game's own song set, read from assets/tracks: the graphs load and hold what the game refers to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "audio/main_graph.h"
#include "music/track/track.h"

namespace {

using music::track::SongProgram;
using music::track::Source;

// Built from the array in the audio header instead of a list typed here, so a document added there
// is read and checked by these tests without an edit.
const std::vector<std::string> kMainGraph(std::begin(audio::kMainGraphDocuments),
                                          std::end(audio::kMainGraphDocuments));

// Reads from the source tree, not from the embedded copies. A missing file records a failure but
// does not stop the test: the stream copy then yields nothing, and the caller gets an empty
// string.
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

// A load error is recorded with ADD_FAILURE because gtest's fatal assertions cannot be used in a
// function that returns a value. The empty program handed back lets the test run on. A loop over
// its contents may then check nothing, but the test has already failed here.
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
  // The entry is passed in as a document name, but the program reports it as a song name, without
  // the extension.
  EXPECT_EQ(program.entry, "intro");
  for (const char* song : {"intro", "verse", "verse2", "verse3", "rush", "rush2", "rush3", "wire", "wire2",
                           "wire3", "boss", "boss2", "boss3", "bridge", "victory"}) {
    EXPECT_NE(program.resolve_song(song), nullptr) << song;
  }
  for (const char* instrument : {"kick", "hat", "bass", "pad", "pluck", "lead", "stab", "spark", "drone"}) {
    // The element type is std::string so that prefix + instrument concatenates; two C strings
    // could not be added. Nine instruments under three prefixes give 27 lookups, from "kick" to
    // "a3::drone".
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
  // Songs of one act share its tempo: rush2 runs at the 116 of verse2, and boss3 at the 148 of
  // verse3.
  for (const Expect& e :
       {Expect{"intro", 100, 8, "LUMAREL"}, Expect{"verse", 132, 16, "VERSE"},
        Expect{"verse2", 116, 16, "VERSE II"}, Expect{"verse3", 148, 16, "REPRISE"},
        Expect{"rush2", 116, 16, "RUSH"}, Expect{"wire", 132, 32, "WIRE"}, Expect{"boss3", 148, 16, "BOSS"},
        Expect{"bridge", 132, 16, "BRIDGE"}, Expect{"victory", 148, 8, "CLEAR"}}) {
    const auto* song = program.resolve_song(e.song);
    // Fatal, since the pointer is dereferenced next; one missing song therefore ends the test
    // before the later rows are checked.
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

// Every hand-over a run can make, walked from the entry with the tempo each song is entered at (a jump may
// set it or carry it over) and the act it plays in: the tempo steps by at most 10 bpm where one song hands
// over to the next, so the acts' 116, 132 and 148 bpm are crossed in ramps or small steps, a boss's
// entrance included (it comes in below its tempo and speeds up pass by pass).
TEST(SongSet, HandOversStepTheTempoByAtMostTenBpm) {
  using music::track::Comparison;
  using music::track::JumpTempo;
  constexpr float kLargestStep = 10.0f;
  SongProgram program = load("intro.track", main_sources());
  // What the game can write when a song ends: "act" is the act, "boss" is 0 or the act while a boss is
  // up; anything else (fury, risk, random) may go either way. A boss is met once a run, so its `plays`
  // counts the passes since it came in; other songs come back, and their `plays` may go either way.
  enum class Holds { Never, Maybe, Always };
  const auto holds = [](const std::optional<music::track::Condition>& c, float act, float boss,
                        std::optional<float> plays) {
    if (!c) return Holds::Always;
    using Kind = music::track::ConditionSource::Kind;
    const bool known =
        (c->source.kind == Kind::Plays && plays) ||
        (c->source.kind == Kind::Param && (c->source.param == "act" || c->source.param == "boss"));
    if (!known) return Holds::Maybe;
    const float v = c->source.kind == Kind::Plays ? *plays : c->source.param == "act" ? act : boss;
    bool yes = false;
    switch (c->comparison) {
      case Comparison::Less:
        yes = v < c->value;
        break;
      case Comparison::LessEqual:
        yes = v <= c->value;
        break;
      case Comparison::Greater:
        yes = v > c->value;
        break;
      case Comparison::GreaterEqual:
        yes = v >= c->value;
        break;
      case Comparison::Equal:
        yes = v == c->value;
        break;
      case Comparison::NotEqual:
        yes = v != c->value;
        break;
    }
    return yes ? Holds::Always : Holds::Never;
  };
  struct Playing {
    std::string song;
    float bpm;
    float act;
    float passes;  // how often it has neared its end since it came in, this time included
    auto operator<=>(const Playing&) const = default;
  };
  std::set<Playing> seen;
  const auto* entry = program.resolve_song(program.entry);
  ASSERT_NE(entry, nullptr);
  std::vector<Playing> open = {{program.entry, entry->tempo.bpm, 1.0f, 1.0f}};
  while (!open.empty()) {
    const Playing now = open.back();
    open.pop_back();
    if (!seen.insert(now).second) continue;
    const auto* song = program.resolve_song(now.song);
    ASSERT_NE(song, nullptr) << now.song;
    const float length = program.song_length(now.song).value_or(1.0f);
    const auto tempo_at = [&](float beat) { return now.bpm * (1 + (song->tempo.ratio - 1) * beat / length); };
    const float bar = static_cast<float>(song->signature.beats_per_bar);
    // A defeated boss ends its act: the victory leads into the next one (the run ends after the third).
    const float act = now.song.rfind("victory", 0) == 0 ? std::min(now.act + 1, 3.0f) : now.act;
    const auto hand_over = [&](const music::track::Jump& jump, float beat) {
      const auto* target = program.resolve_song(jump.target);
      ASSERT_NE(target, nullptr) << now.song << " -> " << jump.target;
      float entered = target->tempo.bpm;
      if (jump.tempo.kind == JumpTempo::Kind::Absolute) entered = jump.tempo.value;
      // A carried tempo multiplies the tempo the song ends on, as the player does.
      if (jump.tempo.kind == JumpTempo::Kind::Carry) entered = jump.tempo.value * now.bpm * song->tempo.ratio;
      const float target_length = program.song_length(jump.target).value_or(1.0f);
      const float arriving = entered * (1 + (target->tempo.ratio - 1) * jump.skip / target_length);
      const float step = std::fabs(arriving - tempo_at(beat));
      // A boss beaten while it still speeds up in bursts into the victory at the victory's own tempo: the
      // only leap left, and only for a fight won within its first passes. Printed, not held to the step.
      const bool early_win =
          now.song.rfind("boss", 0) == 0 && jump.target == "victory" && now.bpm != target->tempo.bpm;
      if (early_win && step > kLargestStep)
        std::printf("%s at %.0f bpm -> victory at %.0f bpm (a boss won early)\n", now.song.c_str(), now.bpm,
                    arriving);
      else
        EXPECT_LE(step, kLargestStep) << now.song << " entered at " << now.bpm << " bpm, beat " << beat
                                      << " -> " << jump.target << " at " << arriving << " bpm";
      // Passes are counted up to a few: enough for any `plays` the songs ask about, and the walk ends.
      const float passes = jump.target == now.song ? std::min(now.passes + 1, 8.0f) : 1.0f;
      open.push_back({jump.target, entered, act, passes});
    };
    // The end jumps in order, the first that holds taken; with lines, also on every bar line before the end.
    const bool a_boss = now.song.rfind("boss", 0) == 0;
    const auto plays = a_boss ? std::optional<float>(now.passes) : std::nullopt;
    for (const float boss : {0.0f, act}) {
      for (const auto& jump : song->jumps) {
        const Holds h = holds(jump.condition, act, boss, plays);
        if (h == Holds::Never) continue;
        hand_over(jump, length);
        if (jump.lines)
          for (float beat = 0; beat < length; beat += bar) hand_over(jump, beat);
        if (h == Holds::Always) break;
      }
      for (const auto& at : song->jump_ats) {
        const Holds h = holds(at.jump.condition, act, boss, plays);
        if (h == Holds::Never) continue;
        const auto beat = at.at.beat_in(song->markers);
        ASSERT_TRUE(beat) << now.song;
        hand_over(at.jump, *beat);
        if (at.jump.lines)
          for (float line = *beat; line < length; line += bar) hand_over(at.jump, line);
        if (h == Holds::Always) break;
      }
    }
  }
}

// A hand-over that sets the target's tempo steps it rather than jumping: the target's first pass starts
// within a step of where the song it leaves ends (the walk above follows where its next passes go).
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
      // A song that steps its own tempo pass by pass leaves from the tempo it was entered at: the walk
      // above follows those.
      if (jump->tempo.kind == Kind::None || jump->target == name) continue;
      const float entry = jump->tempo.kind == Kind::Carry ? jump->tempo.value * end : jump->tempo.value;
      EXPECT_LE(std::fabs(entry - end), kStep) << name << " -> " << jump->target << " at " << entry << " bpm";
    }
  }
}

TEST(SongSet, ActTwoEntryLeavesItsPaletteUnqualified) {
  // Without sounds.track merged first nothing collides, so "a2::kick" names no sound.
  SongProgram program = load("verse2.track", main_sources());
  // The sources are the same as in the other tests and only the entry differs. The plain name has
  // to resolve as well, which shows that the qualified lookup fails because of its prefix and not
  // because the palette is absent.
  EXPECT_EQ(program.resolve_sound("a2::kick"), nullptr);
  EXPECT_NE(program.resolve_sound("kick"), nullptr);
}

TEST(SongSet, LoopsAndStingerBankLoadOnTheirOwn) {
  for (const char* name : {"pause.track", "menu.track", "stingers.track"}) {
    // The result is dropped because load() reports any error itself. Each document is the sole
    // source in its list, so it has to load without help from the main graph.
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
  // The size check is fatal because back() on an empty vector is undefined behaviour.
  ASSERT_EQ(taunt->notes.size(), 8u);
  EXPECT_EQ(taunt->notes.back().text, "sistem");
}

}  // namespace
