// The album of a folder: read and checked at start, and reloaded while a run plays (watch_album), over
// the offline output. The folder is a small album of its own: one entry document and placeholders for the
// other documents of the main graph.
#include "audio/album.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>

#include "../support/sound_file.h"
#include "../support/tool_run.h"
#include "audio/main_graph.h"
#include "music/system/retire.h"
#include "music/system/sound_system.h"

namespace {

using audio::Audio;

// intro (4 beats at 132 bpm) into a looping verse, each with its subtitle; verse places its wave cue.
std::string intro_document(const std::string& verse_subtitle) {
  return "# Songs\n\n## intro\n@tempo 132\n@length 4\n@layer intro_Pad\n@jump verse\n\n"
         "## verse\n@tempo 132\n@length 16\n@layer verse_Pulse\n@jump verse\n\n"
         "# Layers\n\n## intro_Pad\nsaw 0 0 4 volume 0.2\n\n## verse_Pulse\n@loop 16\nmotif verse_wave_a 0 "
         "sine\n\n"
         "# Motifs\n\n## verse_wave_a\n0 0 1\n\n"
         "# Subtitles\n\n## intro\n0 LUMAREL\n\n## verse\n0 " +
         verse_subtitle + "\n";
}

class AlbumTest : public lumarel::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* name : audio::kMainGraphDocuments) write(name, "# Songs\n\n## placeholder\n");
    write("intro.track", intro_document("VERSE"));
  }
  void TearDown() override {
    music::system::collect_retired();
    TempDirTest::TearDown();
  }
  // Saves as editors do: a new file renamed over the old one.
  void save(const char* name, const std::string& text) {
    write("edit.new", text);
    ASSERT_EQ(std::rename((dir / "edit.new").c_str(), (dir / name).c_str()), 0);
  }
};

TEST_F(AlbumTest, AFolderIsReadWithItsDocumentsAndTheBuiltInOnesItLeavesOut) {
  auto tracks = audio::read_album(dir);
  ASSERT_TRUE(tracks.ok()) << tracks.error();
  // The 18 of the main graph from the folder; the stingers, pause and menu built in.
  ASSERT_EQ(tracks->size(), std::size(audio::kMainGraphDocuments) + 3);
  EXPECT_EQ((*tracks)[3].text, intro_document("VERSE"));
  for (const char* name : {"stingers.track", "pause.track", "menu.track"}) {
    const auto built_in = std::find_if(audio::embedded_tracks().begin(), audio::embedded_tracks().end(),
                                       [&](const auto& t) { return t.name == name; });
    const auto read =
        std::find_if(tracks->begin(), tracks->end(), [&](const auto& t) { return t.name == name; });
    ASSERT_NE(read, tracks->end()) << name;
    ASSERT_NE(built_in, audio::embedded_tracks().end()) << name;
    EXPECT_EQ(read->text, built_in->text) << name;
  }
}

TEST_F(AlbumTest, WhatIsWrongWithAFolderIsToldByDocumentAndLine) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string error;
  };
  const Case cases[] = {
      {"a document missing", [&] { std::filesystem::remove(dir / "wire2.track"); }, "no 'wire2.track'"},
      {"a document that is a folder",
       [&] {
         std::filesystem::remove(dir / "boss.track");
         std::filesystem::create_directory(dir / "boss.track");
       },
       "'boss.track': Is a directory"},
      {"an entry that does not load", [&] { write("intro.track", "# Songs\n\n## intro\n@tempo fast\n"); },
       "intro.track:4: invalid number for tempo: 'fast'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.change();
    auto tracks = audio::read_album(dir);
    ASSERT_FALSE(tracks.ok());
    EXPECT_EQ(tracks.error(), c.error);
    std::filesystem::remove_all(dir);
  }
}

TEST_F(AlbumTest, WhatTheGameNeedsAndTheAlbumLacksIsListed) {
  auto tracks = audio::read_album(dir);
  ASSERT_TRUE(tracks.ok());
  auto graph = audio::album_graph(*tracks);
  ASSERT_TRUE(graph.ok());
  const auto lacks = audio::album_lacks(*graph);
  // intro and verse are there with their subtitles and the verse's wave; every other song is missing.
  EXPECT_EQ(lacks.size(), std::size(audio::kMainGraphSongs) - 2);
  EXPECT_EQ(lacks.front(), "no song 'verse2'");
  // The built-in album lacks nothing.
  auto built_in = audio::album_graph(audio::embedded_tracks());
  ASSERT_TRUE(built_in.ok());
  EXPECT_EQ(audio::album_lacks(*built_in), std::vector<std::string>{});
  // A verse without its wave motif cannot start the game's waves.
  std::string no_wave_text = intro_document("VERSE");
  no_wave_text.replace(no_wave_text.find("motif verse_wave_a 0 sine"), 25, "sine 0 0 1 volume 0");
  write("intro.track", no_wave_text);
  auto no_wave_tracks = audio::read_album(dir);
  ASSERT_TRUE(no_wave_tracks.ok()) << no_wave_tracks.error();
  auto no_wave = audio::album_graph(*no_wave_tracks);
  ASSERT_TRUE(no_wave.ok());
  EXPECT_EQ(audio::album_lacks(*no_wave)[0], "song 'verse' places no 'wave' motif");
}

TEST_F(AlbumTest, SampleFilesAreFoundInTheAlbumsFolder) {
  // A short click next to the documents, which the intro plays; the tests run elsewhere.
  const std::vector<float> click(4410, 0.5f);
  ASSERT_TRUE(lumarel::testing::write_sound_file(dir / "hit.wav", click, 1));
  ASSERT_NE(std::filesystem::current_path(), dir);
  std::string intro = intro_document("VERSE");
  intro.replace(intro.find("saw 0 0 4 volume 0.2"), 20, "hit 0 0 1");
  write("intro.track", intro + "\n# Sounds\n\n## hit\n@sample \"hit.wav\"\n");

  music::system::SoundSystem sound = music::system::SoundSystem::offline(music::system::kDeviceBufferFrames);
  music::system::OfflineOutput out = *sound.offline_output();
  auto tracks = audio::read_album(dir);
  ASSERT_TRUE(tracks.ok()) << tracks.error();
  Audio a(std::move(sound), *tracks, dir);
  testing::internal::CaptureStderr();
  a.restart();
  float loudest = 0;
  for (int i = 0; i < 10; ++i) {
    for (float x : out.pull(735)) loudest = std::max(loudest, std::fabs(x));
    a.update(1.0f / 60, {});
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_GT(loudest, 0.05f);
}

TEST_F(AlbumTest, AWatchedAlbumTakesAnEditAtTheNextBarAndKeepsPlayingThroughABrokenOne) {
  music::system::SoundSystem sound = music::system::SoundSystem::offline(music::system::kDeviceBufferFrames);
  music::system::OfflineOutput out = *sound.offline_output();
  auto tracks = audio::read_album(dir);
  ASSERT_TRUE(tracks.ok());
  Audio a(std::move(sound), *tracks);
  ASSERT_TRUE(a.watch_album(dir).ok());
  a.restart();
  const auto run = [&](double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      out.pull(735);
      a.update(1.0f / 60, {});
    }
  };
  run(2.5);  // into the verse
  ASSERT_EQ(a.subtitle(), std::optional<std::string>("VERSE"));

  testing::internal::CaptureStderr();
  save("intro.track", intro_document("VERSE, EDITED"));
  run(0.1);
  EXPECT_EQ(a.subtitle(), std::optional<std::string>("VERSE"));  // not before the bar line
  run(2.0);                                                      // a bar at 132 bpm is 1.82 s
  EXPECT_EQ(a.subtitle(), std::optional<std::string>("VERSE, EDITED"));
  EXPECT_EQ(a.cues_of("verse").size(), 1u);

  save("intro.track", intro_document("GONE") + "\n# Layers\n\n## broken\nsaw 0 0 1 loud\n");
  run(0.5);
  save("intro.track", intro_document("GONE") + "\n# Layers\n\n## broken\nsaw 0 0 1 loud\n");
  run(2.5);
  EXPECT_EQ(a.subtitle(), std::optional<std::string>("VERSE, EDITED"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Album reload failed: intro.track:40: unexpected note token 'loud'\n");
}

}  // namespace
