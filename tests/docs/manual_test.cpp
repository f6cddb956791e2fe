// Every example of the composer's manual, loaded as the game loads its album: each document is the entry
// "example.track", with the manual's "file=" documents before it as the other sources. Examples marked
// "render" must also make sound, and those marked "render-error" fail to render; examples of errors must fail
// with exactly the message printed under them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../support/files.h"
#include "manual_examples.h"
#include "music/player/song_player.h"
#include "music/track/program.h"

namespace {

using docs::testing::Example;
using docs::testing::manual_examples;

const char* const kManual = LUMAREL_SOURCE_DIR "/docs/track-format.md";

float peak(const music::player::RenderedLayers& rendered) {
  float p = 0;
  for (const auto& buffer : rendered.buffers) {
    if (!buffer) continue;
    for (float s : *buffer) p = std::max(p, std::fabs(s));
  }
  return p;
}

// A load or render that the manual shows failing with `message`.
template <class Result>
void expect_failure(const Result& result, const std::string& message, const char* what) {
  if (result.ok()) {
    ADD_FAILURE() << what << ", but the manual shows it failing with: " << message;
    return;
  }
  EXPECT_EQ(result.error().message(), message);
}

TEST(DocsManual, EveryExampleLoadsRendersOrFailsAsWritten) {
  const std::string manual = lumarel::testing::read_file(kManual);
  ASSERT_FALSE(manual.empty()) << kManual;
  std::vector<std::string> problems;
  const std::vector<Example> examples = manual_examples(manual, problems);
  for (const std::string& problem : problems) ADD_FAILURE() << problem;

  std::vector<music::track::Source> sources;
  std::size_t checked = 0;
  for (const Example& example : examples) {
    SCOPED_TRACE("the example at line " + std::to_string(example.line) + " of docs/track-format.md:\n" +
                 example.text);
    if (example.kind == Example::Kind::Source) {
      sources.emplace_back(example.file, example.text);
      continue;
    }
    ++checked;
    std::vector<music::track::Source> all = sources;
    all.emplace_back("example.track", example.text);
    auto program = music::track::SongProgram::from_sources("example.track", all);
    if (example.kind == Example::Kind::Fails) {
      expect_failure(program, *example.error, "loads");
      continue;
    }
    if (!program.ok()) {
      ADD_FAILURE() << "does not load: " << program.error().message();
      continue;
    }
    if (example.kind == Example::Kind::Loads) continue;
    const music::track::Song* entry = program->entry_song();
    ASSERT_NE(entry, nullptr);
    const music::render::Params defaults(entry->params.begin(), entry->params.end());
    auto rendered = music::player::render_song_layers(*program, program->entry, defaults);
    if (example.kind == Example::Kind::RenderFails) {
      expect_failure(rendered, *example.error, "renders");
      continue;
    }
    if (!rendered.ok()) {
      ADD_FAILURE() << "does not render: " << rendered.error().message();
      continue;
    }
    EXPECT_GT(peak(*rendered), 0.001f) << "renders silence";
  }
  // The manual is the reference only while its examples are there to hold it to the parser.
  EXPECT_GE(checked, 40u);
}

TEST(DocsManual, ExamplesAreCutOutWithTheirMarkersAndErrors) {
  std::vector<std::string> problems;
  const auto examples = manual_examples(
      "text\n```track\n# Songs\n```\n```sh\nls\n```\n```track error\nx\n```\n\n```error\nboom\n```\n"
      "```track file=a.track\ny\n```\n```track rendr\n```\n```error\nstray\n```\n```track error\nz\n```\n",
      problems);
  ASSERT_EQ(examples.size(), 4u);
  EXPECT_EQ(examples[0].kind, Example::Kind::Loads);
  EXPECT_EQ(examples[0].line, 2u);
  EXPECT_EQ(examples[0].text, "# Songs\n");
  EXPECT_EQ(examples[1].kind, Example::Kind::Fails);
  EXPECT_EQ(examples[1].error, "boom");
  EXPECT_EQ(examples[2].kind, Example::Kind::Source);
  EXPECT_EQ(examples[2].file, "a.track");
  EXPECT_EQ(examples[3].kind, Example::Kind::Fails);
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "manual line 18: unknown example marker 'track rendr'",
                          "manual line 20: an error block that follows no failing example",
                          "manual line 23: a failing example without the error block under it",
                      }));
}

}  // namespace
