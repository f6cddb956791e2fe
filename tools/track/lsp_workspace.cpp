/*
 * Answers questions about a document by indexing its current text afresh on each call; the open
 * texts are the state that calls share. Document content is fetched through text(), so an open
 * text wins over the file for imports as well. diagnose() gathers the entry and its imports,
 * builds a song program from them, and either places the load error or lists the findings.
 * definition() and hover() both rest on find_definition(), which takes the word at the cursor,
 * ranks the kinds of block it may name and searches the document and then its imports. complete()
 * needs just the line and its section.
 */
#include "lsp_workspace.h"

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <tuple>

#include "findings.h"
#include "music/document/imports.h"
#include "music/document/outline.h"
#include "music/document/text.h"
#include "music/track/error_location.h"
#include "music/track/program.h"
#include "music/track/source.h"

namespace tools::track::lsp {
namespace {

namespace fs = std::filesystem;
namespace mtrack = music::track;
namespace mdoc = music::document;

std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream in{std::string(line)};
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// Normalised so that "a/../b" and "b" become the same path; the visited sets and the lookup of
// open texts compare paths by spelling and would otherwise treat them as two documents.
fs::path resolve(const fs::path& from, const std::string& import) {
  return mdoc::resolve_import_path(from.parent_path(), import).lexically_normal();
}

// The column span of `word` in `line` (the first time it appears as a whole word at or after `from`),
// else the line's text.
std::pair<std::size_t, std::size_t> span_of(std::string_view line, std::string_view word,
                                            std::size_t from = 0) {
  if (!word.empty()) {
    // Matches inside a longer word are stepped over. For "lead" in "subtrack leader, lead@2", the
    // match at 9 fails because "e" follows it, and the one at 17 is followed by "@", so the span
    // is {17, 21}.
    for (std::size_t at = line.find(word, from); at != std::string_view::npos; at = line.find(word, at + 1)) {
      const bool starts =
          at == 0 || std::isspace(static_cast<unsigned char>(line[at - 1])) || line[at - 1] == '\'';
      const std::size_t end = at + word.size();
      const bool ends = end == line.size() || std::isspace(static_cast<unsigned char>(line[end])) ||
                        line[end] == ',' || line[end] == '@';
      if (starts && ends) return {at, end};
    }
  }
  // The trimmed view points into the line, so the distance between the two data pointers is its
  // column: "  abc" gives {2, 5}. An empty view is given column 0 without using its pointer.
  const std::string_view text = mdoc::trim(line);
  const std::size_t start = text.empty() ? 0 : static_cast<std::size_t>(text.data() - line.data());
  return {start, start + text.size()};
}

Diagnostic at_line(const DocumentIndex& index, std::size_t line, std::string message,
                   Diagnostic::Severity severity, std::string_view word) {
  line = std::min(line, index.lines.empty() ? 0 : index.lines.size() - 1);
  const std::string_view text =
      index.lines.empty() ? std::string_view() : std::string_view(index.lines[line]);
  auto [start, end] = span_of(text, word);
  return {line, start, end, severity, std::move(message)};
}

// Where a load error of the entry document belongs: on its line, or on the import line when the error is
// in an imported document (whose own line the message tells).
Diagnostic locate(const DocumentIndex& index, const std::vector<mtrack::Source>& sources,
                  const mdoc::ParseError& error) {
  const auto error_kind = Diagnostic::Severity::Error;
  // The failing import is matched by its path as written or by file name alone, since sources are
  // handed to the loader under their file names: "lib/drums" matches "drums". The first matching
  // import line is used, and when none matches the general lookup below places the error.
  if (error.kind == mdoc::ParseError::Kind::InImport) {
    for (const ImportLine& import : index.imports) {
      if (import.path == error.text || fs::path(import.path).filename() == fs::path(error.text).filename())
        return at_line(index, import.line, error.message(), error_kind, import.path);
    }
  }
  // The located line counts from 1, with 0 for no line: 7 becomes index 6, and 0 goes to the top
  // of the document.
  const mtrack::ErrorLocation at = mtrack::locate_error(error, sources.front().first, sources);
  return at_line(index, at.line ? at.line - 1 : 0, at.message, error_kind, at.word);
}

// Whether "a | b" (an "@layer" line's names) names `layer`.
bool is_alternate(std::string_view names, const std::string& layer) {
  // Takes one name per turn. In "lead | bass" the bar is found at 4, so "lead" is compared and the
  // rest starts at 7 with "bass"; then no bar is left, the whole rest is compared and the loop
  // ends.
  while (!names.empty()) {
    const std::size_t bar = names.find(" | ");
    if (mdoc::trim(names.substr(0, bar)) == layer) return true;
    names = bar == std::string_view::npos ? std::string_view() : names.substr(bar + 3);
  }
  return false;
}

// check's findings that sit in this document, each on the lines that name what it is about. (An import
// that cannot be read is told by `diagnose` itself, with the reason.)
void findings(const DocumentIndex& index, const LoadedSources& loaded, const mtrack::SongProgram& program,
              const fs::path& base, std::vector<Diagnostic>& out) {
  using Kind = Finding::Kind;
  const auto warning = Diagnostic::Severity::Warning;
  for (const Finding& finding : find_problems(loaded, program, base)) {
    if (finding.kind == Kind::MissingImport) continue;
    if (finding.kind == Kind::UnmatchedChords) {
      // A finding about a chord block that has no heading in this document, for example one from
      // an import, is dropped here.
      if (const BlockHeading* block = index.find("Chords", finding.name))
        out.push_back(at_line(index, block->line, finding.text, warning, block->name));
      continue;
    }
    // Findings of these kinds are looked for in the "Layers" blocks; those of the other kinds
    // belong to the block of the song they name. For AlternatesNotHeard, finding.song holds the
    // name of the placing layer, which is why that kind is compared with the block name once more
    // below.
    const bool about_layer = finding.kind == Kind::CyclicSubtrack || finding.kind == Kind::DeepSubtracks ||
                             finding.kind == Kind::AlternatesNotHeard;
    for (const BlockHeading& block : index.blocks) {
      if (about_layer ? block.section != "Layers" : block.section != "Songs" || block.name != finding.song)
        continue;
      // Alternates placed as a sub-track are told on the placing layer's line.
      if (finding.kind == Kind::AlternatesNotHeard && block.name != finding.song) continue;
      // A song over its budget, or a layer nesting too deep, is told on its heading.
      if (finding.kind == Kind::OverBudget ||
          (finding.kind == Kind::DeepSubtracks && block.name == finding.name)) {
        out.push_back(at_line(index, block.line, finding.text, warning, block.name));
        continue;
      }
      // This kind is told on a heading alone, so the lines of the other layers are not searched.
      if (finding.kind == Kind::DeepSubtracks) continue;
      bool placed = false;
      // Starts below the heading; end_line is one past the block's last line.
      for (std::size_t i = block.line + 1; i < block.end_line; ++i) {
        const std::vector<std::string> words = words_of(index.lines[i]);
        if (words.empty()) continue;
        // Gives an empty string past the last word, so a half-typed line such as "@jump" can be
        // tested without reading out of range.
        const auto word = [&](std::size_t k) { return k < words.size() ? words[k] : std::string(); };
        const std::string rest =
            words[0].size() < index.lines[i].size()
                ? std::string(mdoc::trim(std::string_view(index.lines[i])
                                             .substr(index.lines[i].find(words[0]) + words[0].size())))
                : std::string();
        bool here = false;
        switch (finding.kind) {
          case Kind::MissingLayer:
            // "@layer a | b": each alternate is a layer of its own.
            here = words[0] == "@layer" && is_alternate(rest, finding.name);
            break;
          // The target song is word 2 of "@jump-at 16 outro", after the beat or marker, but word 1
          // of "@jump outro". The two target kinds therefore look at word 2 here, while
          // UnresolvedMarker looks at word 1.
          case Kind::JumpAtNeverTaken:
            here = words[0] == "@jump-at" && word(2) == finding.name;
            break;
          case Kind::AlternatesNotHeard:
            here = words[0] == "subtrack" && word(1) == finding.name;
            break;
          // The finding is not matched to a single line, so each "@tempo" line of the song carries
          // it, with its first argument marked.
          case Kind::BadTempo:
            here = words[0] == "@tempo";
            break;
          case Kind::UnresolvedTarget:
            here = (words[0] == "@jump" && word(1) == finding.name) ||
                   (words[0] == "@jump-at" && word(2) == finding.name);
            break;
          case Kind::UnresolvedMarker:
            here = words[0] == "@jump-at" && word(1) == finding.name;
            break;
          case Kind::CyclicSubtrack:
            here = words[0] == "subtrack" && word(1) == finding.name;
            break;
          // A kind with no case above marks no line. When a new kind of finding is added, it needs
          // a case here or handling before this loop, or it will not be shown.
          default:
            break;
        }
        if (!here) continue;
        const std::string subject = finding.kind == Kind::BadTempo ? word(1) : finding.name;
        out.push_back(at_line(index, i, finding.text, warning, subject));
        placed = true;
      }
      if (!placed && finding.kind == Kind::BadTempo)  // the default tempo, or one set elsewhere
        out.push_back(at_line(index, block.line, finding.text, warning, block.name));
    }
  }
  // A finding that two jumps share is told once on each of their lines, not twice on each.
  std::sort(out.begin(), out.end(), [](const Diagnostic& a, const Diagnostic& b) {
    // unique() drops only equal neighbours, so the sort has to use the same three fields that the
    // comparison below tests. The import warnings that diagnose() put in the list earlier are
    // sorted along with the findings.
    return std::tie(a.line, a.start, a.message) < std::tie(b.line, b.start, b.message);
  });
  out.erase(std::unique(out.begin(), out.end(),
                        [](const Diagnostic& a, const Diagnostic& b) {
                          return a.line == b.line && a.start == b.start && a.message == b.message;
                        }),
            out.end());
}

// The kinds of block a name at this word of a line most likely names, most likely first; every other kind
// follows, so that any definition is found.
std::vector<std::string> kinds_for(const DocumentIndex& index, std::size_t line, std::size_t column) {
  // The order counts: kinds that the line gives no hint of are tried in this sequence, and the
  // first kind with a matching block wins.
  static const std::vector<std::string> kAll = {"Sounds",  "Motifs", "Layers",    "Songs",     "Waves",
                                                "Tunings", "Reverb", "Snapshots", "Subtitles", "Chords"};
  std::vector<std::string> first;
  const std::string& text = index.lines[line];
  // Words are counted up to the cursor to learn which one it is in. In "motif rise lead", column 8
  // cuts the text to "motif ri", two words with the cursor inside the second, so the index is 1.
  // At column 6 the cut leaves one word and the cursor stands at the start of the next, so the
  // index is again 1. Column 11 gives index 2, which the "motif" rule below reads as a sound.
  const std::vector<std::string> words = words_of(std::string_view(text).substr(0, column));
  const std::vector<std::string> all = words_of(text);
  const bool at_word_start = column == 0 || std::isspace(static_cast<unsigned char>(text[column - 1]));
  // The index of the word under the cursor, and the word before it.
  const std::size_t at = words.empty() ? 0 : (at_word_start ? words.size() : words.size() - 1);
  const std::string head = all.empty() ? std::string() : all[0];
  const std::string before = at > 0 && at - 1 < all.size() ? all[at - 1] : std::string();
  const BlockHeading* block = index.block_at(line);
  const std::string section = block ? block->section : std::string();
  if (head.starts_with("##")) {
    // Subtitle and chord blocks are named after their song.
    first = {section == "Subtitles" || section == "Chords" ? "Songs" : section};
  } else if (before == "via") {
    // The word before the cursor is tested ahead of the line's first word: in "@jump outro via
    // rise sound bell", "rise" is a motif and "bell" a sound, although "@jump" alone would suggest
    // a song.
    first = {"Motifs"};
  } else if (before == "sound") {
    first = {"Sounds"};
  } else if (before == "tuning" || head == "@tuning") {
    first = {"Tunings"};
  } else if (head == "@layer") {
    first = {"Layers"};
  } else if (head == "@jump" || head == "@jump-at") {
    first = {"Songs"};
  } else if (head == "@effect") {
    first = {"Reverb"};
  } else if (head == "motif") {
    first = {at == 1 ? "Motifs" : "Sounds"};
  } else if (head == "subtrack") {
    first = {at == 1 ? "Layers" : "Sounds"};
  } else if (section == "Sounds") {
    // Reached for a line in a sound that none of the rules above claimed, such as a harmonic line
    // that starts with a wave.
    first = {"Waves"};
  } else if (section == "Layers") {
    first = {"Sounds"};
  }
  // Appends the kinds not yet listed, so none is searched twice. For the layer of a "subtrack"
  // line the result begins Layers, Sounds, Motifs, Songs.
  for (const std::string& kind : kAll) {
    if (std::find(first.begin(), first.end(), kind) == first.end()) first.push_back(kind);
  }
  return first;
}

// The kinds listed in kinds_for() each have a noun here; another section reads as "block".
const char* kind_noun(const std::string& section) {
  if (section == "Songs") return "song";
  if (section == "Layers") return "layer";
  if (section == "Sounds") return "sound";
  if (section == "Motifs") return "motif";
  if (section == "Waves") return "wave";
  if (section == "Tunings") return "tuning";
  if (section == "Reverb") return "reverb preset";
  if (section == "Snapshots") return "snapshot";
  if (section == "Subtitles") return "subtitles";
  if (section == "Chords") return "chords";
  return "block";
}

// `name` is kept without its "@", which complete() adds where it is needed; `arguments` becomes
// the detail text of the completion.
struct DirectiveHelp {
  const char* name;
  const char* arguments;
};

// The tables are static, so the returned reference stays valid after the call. The section is
// compared with the exact heading text. An empty section stands for the preamble, and an unknown
// one gets the empty table and so no completions.
const std::vector<DirectiveHelp>& directives_of(const std::string& section) {
  static const std::vector<DirectiveHelp> kSongs = {
      {"tempo", "<bpm> [<end bpm>] | param <name> [<scale>]"},
      {"length", "<beats>"},
      {"signature", "<beats per bar> [<beat unit>]"},
      {"seed", "<integer>"},
      {"param", "<name> [<default>]"},
      {"marker", "<beat> <name>"},
      {"layer", "<layer> [| <layer>...]"},
      {"passes", "sequence|plays|random"},
      {"jump",
       "<song> [<skip>] [tempo <bpm>|*<factor>] [via <motif> sound <sound>] [if <source> <op> <value>] "
       "[at bar|beat]"},
      {"jump-at", "<beat|marker> <song> [clauses as @jump]"},
  };
  static const std::vector<DirectiveHelp> kLayers = {
      {"volume", "<factor> | param <name> [<scale>]"},
      {"pan", "<-1..1>"},
      {"loop", "<beats> [skip <beats>]"},
      {"root", "<hertz>"},
      {"tuning", "<tuning>"},
      {"effect", "<effect> <arguments>"},
      {"mute", "true|false"},
      {"solo", "true|false"},
      {"passes", "sequence|plays|random"},
  };
  static const std::vector<DirectiveHelp> kSounds = {
      {"attack", "<seconds> [<curve>]"},
      {"decay", "<seconds> [<curve>]"},
      {"sustain", "<level>"},
      {"release", "<seconds> [<curve>]"},
      {"volume", "<factor>"},
      {"noise", "<amount>"},
      {"distortion", "<amount>"},
      {"detune", "<semitones>"},
      {"vol-jitter", "<amount>"},
      {"duty_sweep", "<amount>"},
      {"steps", "<count>"},
      {"vibrato", "<rate> <depth> [<wave>]"},
      {"tremolo", "<rate> <depth> [<wave>]"},
      {"slide", "<semitones> <seconds>"},
      {"filter", "<cutoff> [<env amount> <env time> [<curve>]]"},
      {"arpeggio", "<offset>... rate <steps per second>"},
      {"sample", "\"<file>\" [@<low>..<high>]"},
      {"voice", "<preset> [formant-shift|tilt|breathiness|vibrato <v>] [ensemble <n>]"},
  };
  static const std::vector<DirectiveHelp> kMeta = {{"title", "<text>"}, {"author", "<text>"}};
  static const std::vector<DirectiveHelp> kPreamble = {{"import", "<file> [as <alias>]"}};
  static const std::vector<DirectiveHelp> kNone = {};
  if (section == "Songs") return kSongs;
  if (section == "Layers") return kLayers;
  if (section == "Sounds") return kSounds;
  if (section == "Meta") return kMeta;
  if (section.empty()) return kPreamble;
  return kNone;
}

}  // namespace

std::optional<std::string> Workspace::text(const fs::path& path, std::string* error) const {
  // The path must be spelled as it was given to open(); another spelling of the same file misses
  // the open text and reads the disk.
  if (auto it = open_.find(path); it != open_.end()) return it->second;
  auto read = mtrack::read_document_file(path);
  if (!read) {
    if (error) *error = read.error();
    return std::nullopt;
  }
  return std::move(*read);
}

std::vector<Diagnostic> Workspace::diagnose(const fs::path& path) const {
  std::vector<Diagnostic> out;
  const auto entry_text = text(path);
  // An entry that cannot be read gives an empty list and no diagnostic, as there is no line to put
  // one on.
  if (!entry_text) return out;
  const DocumentIndex index = index_document(*entry_text);

  // The entry and what it imports, as the loader is handed them: by file name, depth first.
  std::vector<mtrack::Source> sources{{path.filename().string(), *entry_text}};
  // The entry is marked from the start, so an import that leads back to it is not gathered again
  // and a cycle of imports comes to an end.
  std::set<fs::path> visited{path};
  // A std::function, because the lambda calls itself and so needs a declared type and a name to
  // capture.
  std::function<void(const fs::path&, const std::string&)> gather = [&](const fs::path& from,
                                                                        const std::string& body) {
    auto split = mdoc::split_document(body);
    // The imports of a document that does not split are skipped, but its text is already in
    // `sources`, so the load below still sees it.
    if (!split) return;
    for (const auto& import : mdoc::parse_imports(split->preamble)) {
      if (mdoc::has_scheme(import.path)) continue;  // the load reports these itself
      const fs::path file = resolve(from, import.path);
      // Marked before it is read, so a document imported along two routes is added once, and an
      // unreadable one is tried once.
      if (!visited.insert(file).second) continue;
      std::string error;
      const auto imported = text(file, &error);
      if (!imported) {
        // The warning needs an import line in the entry; a failure deeper in the graph has none
        // here and is passed over. The loop marks each line with this path, because a repeated
        // import is stopped by `visited` and would not get here a second time.
        if (from == path) {
          for (const ImportLine& line : index.imports) {
            if (line.path == import.path)
              out.push_back(at_line(index, line.line, "import '" + import.path + "' cannot be read: " + error,
                                    Diagnostic::Severity::Warning, import.path));
          }
        }
        continue;
      }
      sources.emplace_back(file.filename().string(), *imported);
      gather(file, *imported);
    }
  };
  gather(path, *entry_text);

  // The first source is the entry, which is why it is put in the list before the imports are
  // gathered.
  auto program = mtrack::SongProgram::from_sources(sources.front().first, sources);
  if (!program) {
    // Findings need a built program, so a load error ends the diagnosis. Warnings about unreadable
    // imports that were gathered before stay in the list beside it.
    out.push_back(locate(index, sources, program.error()));
    return out;
  }
  LoadedSources loaded{sources.front().first, path.string(), sources};
  findings(index, loaded, *program, path.parent_path(), out);
  return out;
}

// Resolves the name at a position to the block that defines it. `word` is filled once the line is
// known to exist, even if nothing is found afterwards. A result with a null block means that the
// cursor is on a heading that is itself the definition; definition() and hover() both answer
// nothing for it, so a new caller has to test the block as well.
std::optional<Workspace::Found> Workspace::find_definition(const fs::path& path, std::size_t line,
                                                           std::size_t column, Word& word) const {
  const auto body = text(path);
  if (!body) return std::nullopt;
  DocumentIndex index = index_document(*body);
  if (line >= index.lines.size()) return std::nullopt;
  word = word_at(index.lines[line], column);
  std::string name = word.text;
  // Harmonic lines write a wave with an optional "@multiplier"; directives and quoted text name nothing.
  if (const auto at = name.find('@'); at != std::string::npos) {
    if (at == 0) return std::nullopt;
    name.resize(at);
    // The span shrinks with the name: for "sine@2" the sign is at 4, so "sine" is looked up and
    // the span ends at start + 4, leaving the multiplier out of the hover range.
    word.end = word.start + at;
  }
  if (name.empty()) return std::nullopt;
  if (index.lines[line].starts_with("#")) {
    // On a heading: a subtitle or chord block's heading names its song; any other heading is its own
    // definition.
    const BlockHeading* here = index.block_at(line);
    if (here && here->line == line && here->section != "Subtitles" && here->section != "Chords")
      return Found{path, std::move(index), nullptr};
  }
  const std::vector<std::string> kinds = kinds_for(index, line, column);

  // Searches the document and then its imports depth first, the order the graph merges them (the first
  // definition of a name wins); a name qualified with an import's alias is looked up in that import.
  std::set<fs::path> visited;
  std::function<std::optional<Found>(const fs::path&, DocumentIndex, const std::string&, const std::string&)>
      search = [&](const fs::path& at, DocumentIndex doc, const std::string& kind,
                   const std::string& wanted) -> std::optional<Found> {
    if (!visited.insert(at).second) return std::nullopt;
    if (doc.find(kind, wanted)) {
      Found found{at, std::move(doc), nullptr};
      // Looked up again in the moved index, because the pointer has to refer to the index that
      // travels with the result. Found should be moved and not copied from here on: the pointer in
      // a copy would still refer to the blocks of the original.
      found.block = found.index.find(kind, wanted);
      return found;
    }
    for (const ImportLine& import : doc.imports) {
      const fs::path file = resolve(at, import.path);
      const auto imported = text(file);
      // An unreadable import is skipped, so a definition in a later import can still be found.
      if (!imported) continue;
      // With the alias "drums", "drums::kick" is searched in that import as "kick", after dropping
      // 5 + 2 characters. An import with another alias, or none, is searched for the name as
      // written.
      std::string inner = wanted;
      if (import.alias && wanted.starts_with(*import.alias + "::"))
        inner = wanted.substr(import.alias->size() + 2);
      if (auto found = search(file, index_document(*imported), kind, inner)) return found;
    }
    return std::nullopt;
  };
  for (const std::string& kind : kinds) {
    // Each kind walks the imports anew. Without the clearing, the entry would already count as
    // visited for the second kind and the search would stop at once.
    visited.clear();
    if (auto found = search(path, index, kind, name)) {
      // A block on the cursor's own line is no useful target. The heading of a subtitle block
      // whose song does not exist would otherwise find itself; the next kind is tried instead.
      if (found->path == path && found->block && found->block->line == line) continue;
      return found;
    }
  }
  return std::nullopt;
}

std::optional<Location> Workspace::definition(const fs::path& path, std::size_t line,
                                              std::size_t column) const {
  Word word;
  auto found = find_definition(path, line, column, word);
  if (!found || !found->block) return std::nullopt;
  const std::string& heading = found->index.lines[found->block->line];
  // Points at the name within the heading. If it does not stand there as a whole word, span_of()
  // gives the heading's trimmed text.
  const auto [start, end] = span_of(heading, found->block->name);
  return Location{found->path, found->block->line, start, end};
}

std::optional<Hover> Workspace::hover(const fs::path& path, std::size_t line, std::size_t column) const {
  Word word;
  auto found = find_definition(path, line, column, word);
  if (!found || !found->block) return std::nullopt;
  // A reference into the index held by `found`, so `found` has to stay in place until the text is
  // built.
  const BlockHeading& block = *found->block;
  std::string markdown = "**" + std::string(kind_noun(block.section)) + "** `" + block.name + "` — " +
                         found->path.filename().string() + " line " + std::to_string(block.line + 1) +
                         "\n\n```track\n";
  // The block's own lines, blank edges left out, at most a screenful.
  std::size_t first = block.line + 1;
  std::size_t last = block.end_line;
  while (first < last && mdoc::trim(found->index.lines[first]).empty()) ++first;
  while (last > first && mdoc::trim(found->index.lines[last - 1]).empty()) --last;
  // A block of 12 lines is shown whole; one of 13 shows its first 12 and then an ellipsis line.
  // The count starts after the leading blank lines.
  constexpr std::size_t kMaxLines = 12;
  for (std::size_t i = first; i < last && i < first + kMaxLines; ++i)
    markdown += found->index.lines[i] + "\n";
  if (last > first + kMaxLines) markdown += "…\n";
  markdown += "```";
  // The range is the hovered word in the asking document, although the text above may come from an
  // import.
  return Hover{markdown, Location{path, line, word.start, word.end}};
}

std::vector<Completion> Workspace::complete(const fs::path& path, std::size_t line,
                                            std::size_t column) const {
  std::vector<Completion> out;
  const auto body = text(path);
  if (!body) return out;
  const DocumentIndex index = index_document(*body);
  // A document whose index has no lines is let through, so that the preamble's directives can be
  // offered in it.
  if (line >= index.lines.size() && !index.lines.empty()) return out;
  const std::string current = line < index.lines.size() ? index.lines[line] : std::string();
  // Clamped before the character to the left of the cursor is read on the next line.
  column = std::min(column, current.size());
  const bool after_at = column > 0 && current[column - 1] == '@';
  const Word word = word_at(current, column);
  // Inside an ordinary word there is nothing to offer. Right after an "@", with no word at the
  // cursor, or within one such as "@te", the list is built in full and is not narrowed by what has
  // been typed.
  if (!after_at && !(word.text.empty() || word.text.starts_with("@"))) return out;
  // The section of the line: the block's, or the last "#" heading above it (the preamble has none).
  std::string section;
  if (const BlockHeading* block = index.block_at(line)) {
    section = block->section;
  } else {
    for (std::size_t i = std::min(line, index.lines.size()); i-- > 0;) {
      // One "#" opens a section and "##" a block, so "## intro" is passed over and "# Songs" gives
      // "Songs".
      if (index.lines[i].starts_with("#") && !index.lines[i].starts_with("##")) {
        section = std::string(mdoc::trim(std::string_view(index.lines[i]).substr(1)));
        break;
      }
    }
  }
  for (const DirectiveHelp& directive : directives_of(section)) {
    const std::string label = std::string("@") + directive.name;
    // After an "@" the bare name is inserted, since the full label would leave "@@tempo" in the
    // text.
    out.push_back({label, after_at ? std::string(directive.name) : label, directive.arguments});
  }
  return out;
}

}  // namespace tools::track::lsp
