// Import lines, path resolution, and merging imported documents: first wins, depth-first order,
// cycles, alias qualification and errors inside imports.
#include <gtest/gtest.h>

#include <map>

#include <fstream>

#include "../../support/tool_run.h"
#include "music/document/imports.h"
#include "music/track/program.h"
#include "music/track/sections.h"
#include "music/track/source.h"

namespace music::document {
namespace {

using track::TrackDocument;

TEST(ParseImports, ReadsPathAliasAndRefresh) {
  // Three of the seven lines count. "@importa.track" lacks the space, two lines have no path, and
  // a leading space disqualifies another. An "as" with no name after it gives no alias, and when
  // "as" is repeated the last name wins, with the unknown word after it ignored.
  auto imports = parse_imports({"@import  a.track  as  x  refresh", "@importa.track", "@import", "@import   ",
                                " @import b.track", "@import c.track as", "@import d.track as y as z junk"});
  ASSERT_EQ(imports.size(), 3u);
  EXPECT_EQ(imports[0], (Import{"a.track", "x", true}));
  EXPECT_EQ(imports[1], (Import{"c.track", std::nullopt, false}));
  EXPECT_EQ(imports[2], (Import{"d.track", "z", false}));
}

TEST(ResolveImportPath, FollowsSchemesBasesAndUrls) {
  struct Case {
    std::optional<std::filesystem::path> base;
    const char* path;
    const char* expected;
  };
  // A path with a scheme or an absolute path ignores the base, and without a base the path stays
  // as written. Slashes at the end of a URL base shrink to one. In "a/b:c.track" the colon comes
  // after a slash, so it does not make a scheme.
  const Case cases[] = {
      {std::filesystem::path("/songs"), "std:drums", "std:drums"},
      {std::filesystem::path("/songs"), "https://x.org/a.track", "https://x.org/a.track"},
      {std::filesystem::path("/songs"), "/abs/a.track", "/abs/a.track"},
      {std::nullopt, "sub/a.track", "sub/a.track"},
      {std::filesystem::path("https://x.org/lib//"), "a.track", "https://x.org/lib/a.track"},
      {std::filesystem::path("/songs"), "sub/a.track", "/songs/sub/a.track"},
      {std::filesystem::path("/songs"), "a/b:c.track", "/songs/a/b:c.track"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_import_path(c.base, c.path).string(), c.expected) << c.path;
  EXPECT_TRUE(has_scheme("name:rest"));
  EXPECT_FALSE(has_scheme("dir/name:rest"));
  // A URL passes through with both slashes after the scheme intact, and a file that does not exist
  // keeps its path as given.
  EXPECT_EQ(cache_key("https://x.org/a.track").string(), "https://x.org/a.track");
  EXPECT_EQ(cache_key("/no/such/file.track").string(), "/no/such/file.track");
}

// Loads documents from a table keyed by the resolved path.
struct Library {
  std::map<std::string, std::string> texts;
  std::vector<std::string> asked;

  // The returned function holds a pointer to this Library, which must therefore outlive it. Each
  // request is noted before the lookup, so asked also lists paths that were not found.
  SourceLoader loader() {
    return [this](const std::filesystem::path& path) -> std::optional<LoadedSource> {
      asked.push_back(path.string());
      auto it = texts.find(path.string());
      if (it == texts.end()) return std::nullopt;
      return LoadedSource{it->second, {}};
    };
  }
};

// Parses the entry, then merges its imports into the same document. There is no base directory, so
// import names reach the library exactly as written and can serve as keys of texts. The entry
// itself must be in texts, as at throws otherwise, and it does not appear in asked unless
// something imports it.
util::Result<TrackDocument, ParseError> load(Library& library, const std::string& entry) {
  auto doc = TrackDocument::parse_with(library.texts.at(entry), false);
  if (!doc) return doc;
  auto ok = resolve_imports_with_strictness(*doc, std::nullopt, false, false, library.loader());
  if (!ok) return util::fail(std::move(ok).error());
  return doc;
}

// Works for any section list whose items have a name. It keeps their order, so the comparisons
// below check the merge order as well as the content.
std::vector<std::string> names_of(const auto& list) {
  std::vector<std::string> names;
  for (const auto& item : list.items) names.push_back(item.name);
  return names;
}

TEST(ResolveImports, MergesDepthFirstAndFirstDefinitionWins) {
  Library lib;
  lib.texts["main"] = "@import a\n@import b\n# Songs\n## main\n# Sounds\n## kick\nsine 1\n";
  lib.texts["a"] = "@import a2\n# Sounds\n## kick\nsaw 1\n## snare\nsaw 1\n";
  lib.texts["a2"] = "# Sounds\n## hat\nsine 0.1\n## snare\nsine 1\n";
  lib.texts["b"] = "# Sounds\n## hat\nsaw 1\n## tom\nsine 1\n";
  auto doc = load(lib, "main");
  ASSERT_TRUE(doc.ok()) << doc.error().message();
  const auto& sounds = doc->sections.sounds;
  // The entry's own kick comes first. Then a adds snare while its kick is dropped, a2 adds hat
  // while its snare is dropped, and b adds only tom. A document's own sections thus go in before
  // those of its imports, and the whole of a's subtree before b.
  EXPECT_EQ(names_of(sounds), (std::vector<std::string>{"kick", "snare", "hat", "tom"}));
  EXPECT_EQ(sounds.get("kick")->harmonics[0].wave, "sine");  // the entry's own
  EXPECT_EQ(sounds.get("hat")->harmonics[0].wave, "sine");   // a2 came before b
  // find gives the list item, which also carries the import that the sound came from, while get
  // gives the sound itself. The entry's own items have no origin.
  EXPECT_EQ(sounds.find("snare")->origin->string(), "a");
  EXPECT_FALSE(sounds.find("kick")->origin);
  EXPECT_EQ(lib.asked, (std::vector<std::string>{"a", "a2", "b"}));
}

TEST(ResolveImports, CyclesMergeEachDocumentOnce) {
  Library lib;
  // Each document imports both itself and the other, so following every line without remembering
  // visited documents would never end.
  lib.texts["main"] = "@import a\n@import main\n# Songs\n## main\n";
  lib.texts["a"] = "@import main\n@import a\n# Songs\n## a\n";
  auto doc = load(lib, "main");
  ASSERT_TRUE(doc.ok());
  // The entry itself is not marked visited, so "main" is merged once more as an import; its song
  // is a duplicate and dropped.
  EXPECT_EQ(names_of(doc->sections.songs), (std::vector<std::string>{"main", "a"}));
}

// Every way of writing a path back to a document already merged stops there: once a directory part
// made each x/a.track, x/x/a.track, ... a new document, and the resolver recursed until the stack ran out.
TEST(ResolveImports, ADocumentReachedUnderAnotherPathIsMergedOnce) {
  struct Case {
    const char* a;
    const char* b;
  };
  // A subdirectory that leads back, a ".." step, "." steps, and a loop through a second document.
  const Case cases[] = {
      {"@import x/a.track\n", ""},
      {"@import x/../a.track\n", ""},
      {"@import ./x/./a.track\n", ""},
      {"@import b.track\n", "@import y/a.track\n@import z/b.track\n"},
  };
  for (const Case& c : cases) {
    const std::string a = std::string(c.a) + "# Songs\n## a\n";
    const std::string b = std::string(c.b) + "# Songs\n## b\n";
    auto program = track::SongProgram::from_sources("a.track", {{"a.track", a}, {"b.track", b}});
    ASSERT_TRUE(program.ok()) << c.a << program.error().message();
    // The entry's own song stays at the front, whatever its imports lead back to.
    EXPECT_EQ(program->document.sections.songs.items.front().name, "a") << c.a;
  }
}

using ResolveImportsOnDisk = lumarel::testing::TempDirTest;

TEST_F(ResolveImportsOnDisk, ADocumentIsItsCanonicalPath) {
  write("a.track", "@import x/a.track\n# Songs\n## a\n");
  // The link points to its own directory, so x/a.track and a.track are the same file under two
  // paths.
  std::filesystem::create_directory_symlink(".", dir / "x");
  auto doc = TrackDocument::parse_with("@import a.track\n# Songs\n## main\n", false);
  ASSERT_TRUE(doc.ok());
  std::vector<std::string> asked;
  auto ok = resolve_imports_with_strictness(
      *doc, dir, false, false, [&](const std::filesystem::path& path) -> std::optional<LoadedSource> {
        asked.push_back(path.string());
        // A file that cannot be read is reported as not found.
        auto text = track::read_source(path);
        if (!text) return std::nullopt;
        return LoadedSource{std::move(*text), {}};
      });
  ASSERT_TRUE(ok.ok()) << ok.error().message();
  EXPECT_EQ(names_of(doc->sections.songs), (std::vector<std::string>{"main", "a"}));
  // x/a.track is recognised as already merged before the loader is asked for it, so the file is
  // read once.
  EXPECT_EQ(asked.size(), 1u);
}

TEST(ResolveImports, ImportsNestingPastTheLimitAreAnError) {
  std::vector<track::Source> sources;
  const auto name = [](std::size_t i) { return std::string("d").append(std::to_string(i)).append(".track"); };
  // With the limit at 64 this makes d0 to d65. The entry d0 is not an import itself, so d65 is the
  // 65th level of nesting, one too many.
  for (std::size_t i = 0; i <= kMaxImportDepth + 1; ++i)
    sources.emplace_back(name(i), std::string("@import ").append(name(i + 1)).append("\n# Songs\n## s\n"));
  auto program = track::SongProgram::from_sources("d0.track", sources);
  ASSERT_FALSE(program.ok());
  EXPECT_NE(program.error().message().find("imports nest deeper than 64 documents"), std::string::npos)
      << program.error().message();
  // One level less is a graph like any other.
  sources.resize(kMaxImportDepth + 1);
  // Now d64 is the last source, exactly 64 levels down. It still imports d65, which is no longer
  // there and is skipped like other missing imports.
  EXPECT_TRUE(track::SongProgram::from_sources("d0.track", sources).ok());
}

TEST(ResolveImports, MissingImportsAreSkipped) {
  Library lib;
  // The loader returns nothing for "nowhere", and the document still loads.
  lib.texts["main"] = "@import nowhere\n# Songs\n## main\n";
  EXPECT_TRUE(load(lib, "main").ok());
}

TEST(ResolveImports, AliasQualifiesCollidingNamesAndTheirReferences) {
  Library lib;
  lib.texts["main"] = "@import s1\n@import s2 as a2\n# Songs\n## main\n";
  lib.texts["s1"] = "# Sounds\n## kick\nsine 1\n## wobble\nwave shape 1\n# Waves\n## shape\n0 0\n";
  // s1 has been merged by now, so kick and shape are taken and the ones from here become a2::kick
  // and a2::shape. clap and beat collide with nothing and keep their names despite the alias.
  lib.texts["s2"] =
      "# Sounds\n## kick\nwave shape 1\n## clap\nsaw 1\n# Waves\n## shape\n0 1\n"
      "# Layers\n## beat\nkick 0 0 1\nclap 1 0 1\n";
  auto doc = load(lib, "main");
  ASSERT_TRUE(doc.ok()) << doc.error().message();
  const auto& s = doc->sections;
  EXPECT_EQ(names_of(s.sounds), (std::vector<std::string>{"kick", "wobble", "a2::kick", "clap"}));
  EXPECT_EQ(names_of(s.waves), (std::vector<std::string>{"shape", "a2::shape"}));
  // References inside s2 follow the renaming. Left as "shape", this sound would use the wave from
  // s1 instead of its own.
  EXPECT_EQ(s.sounds.get("a2::kick")->harmonics[0].wave, "a2::shape");
  const track::Layer* beat = s.layers.get("beat");
  ASSERT_NE(beat, nullptr);
  EXPECT_EQ(beat->notes[0].sound, "a2::kick");
  EXPECT_EQ(beat->notes[1].sound, "clap");  // no collision: the name stays as it is
}

TEST(ResolveImports, ErrorsInImportsNameEachLevel) {
  Library lib;
  lib.texts["main"] = "@import a\n# Songs\n## main\n";
  lib.texts["a"] = "@import b\n";
  lib.texts["b"] = "# Songs\n## s\n@tempo fast\n";
  auto doc = load(lib, "main");
  ASSERT_FALSE(doc.ok());
  EXPECT_EQ(doc.error().message(), "in import a: in import b: line 1: invalid number for tempo: 'fast'");
  ASSERT_NE(doc.error().import_error(), nullptr);
}

TEST(ResolveImports, StrictModeChecksTheEntryPreamble) {
  // Parsing this way accepts the stray line. The error comes only from the resolver, whose last
  // flag before the loader turns the strict check on.
  auto doc = TrackDocument::parse_with("stray\n# Songs\n## s\n", false);
  ASSERT_TRUE(doc.ok());
  auto ok = resolve_imports_with_strictness(*doc, std::nullopt, false, true,
                                            [](const std::filesystem::path&) { return std::nullopt; });
  ASSERT_FALSE(ok.ok());
  EXPECT_EQ(ok.error().message(), "line outside any section: stray");
}

TEST(CollectMissing, ListsWhatTheKnownTextsDoNotCover) {
  // Only lib/a.track is known, so it is searched for further imports instead of being listed. Its
  // b.track is missing and is listed first, with the alias it was given, while its import of
  // itself is already visited and adds nothing. c.track follows, which makes the order depth
  // first.
  std::map<std::filesystem::path, std::string> known{
      {"lib/a.track", "@import b.track as q\n@import a.track\n"}};
  std::set<std::filesystem::path> visited;
  std::vector<PendingImport> out;
  collect_missing({"@import a.track", "@import c.track refresh"}, std::filesystem::path("lib"), known,
                  visited, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].path, std::filesystem::path("lib/b.track"));
  EXPECT_EQ(out[0].alias, "q");
  EXPECT_EQ(out[1].path, std::filesystem::path("lib/c.track"));
  EXPECT_TRUE(out[1].refresh);
}

}  // namespace
}  // namespace music::document
