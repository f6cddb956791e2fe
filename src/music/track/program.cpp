// The song graph: loading from sources, document checks, lengths and validation queries.
#include "music/track/program.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "music/document/text.h"
#include "music/track/limits.h"

namespace music::track {

using DocError = document::ParseError;

util::Result<SongProgram, DocError> SongProgram::from_sources(std::string_view entry,
                                                              const std::vector<Source>& sources) {
  // Keyed by file name; a later source of the same name replaces an earlier one.
  std::map<std::string, const std::string*, std::less<>> texts;
  for (const auto& [name, text] : sources) texts[name] = &text;
  auto found = texts.find(entry);
  if (found == texts.end())
    return util::fail(
        DocError::other(document_err("entry '" + std::string(entry) + "' is not among the given sources")));
  auto parsed = TrackDocument::parse_with(*found->second, false);
  if (!parsed) return util::fail(std::move(parsed).error());
  TrackDocument document = std::move(*parsed);
  // Directory parts of import paths mean nothing in memory: only the final file name is looked up.
  // The file name is the document's identity, so "x/a.track" and "a.track" are one document.
  auto loader = [&](const std::filesystem::path& path) -> std::optional<document::LoadedSource> {
    const std::string name = path.filename().string();
    if (name.empty()) return std::nullopt;
    auto it = texts.find(name);
    if (it == texts.end()) return std::nullopt;
    return document::LoadedSource{*it->second, name};
  };
  auto resolved = document::resolve_imports_with_strictness(document, std::nullopt, false, false, loader);
  if (!resolved) return util::fail(std::move(resolved).error());
  return from_document(std::move(document), std::nullopt);
}

util::Result<SongProgram, DocError> SongProgram::from_document(TrackDocument document,
                                                               std::optional<std::filesystem::path> base) {
  if (auto ok = check_meta_directives(document); !ok) return util::fail(std::move(ok).error());
  if (auto ok = check_section_preambles(document); !ok) return util::fail(std::move(ok).error());
  if (document.sections.songs.items.empty())
    return util::fail(DocError::other(err(0, "the entry document defines no song")));
  SongProgram program;
  // The first song in the list becomes the entry; its name is copied before the next line moves
  // the document away.
  program.entry = document.sections.songs.items.front().name;
  program.document = std::move(document);
  program.base = std::move(base);
  return program;
}

util::Result<void, DocError> check_meta_directives(const TrackDocument& document) {
  for (std::size_t i = 0; i < document.preamble.size(); ++i) {
    const std::string_view line = document::trim(document.preamble[i]);
    // Lines that do not start with '@' pass here unchecked; only directives are judged.
    if (!line.starts_with('@')) continue;
    const std::string_view name = document::split_first_word(line.substr(1)).first;
    if (name == "import") continue;
    return util::fail(DocError::other(
        err(i + 1,
            "'@" + std::string(name) +
                "' outside a song block does nothing: only '@import' is a document-level directive, a song "
                "header belongs in a '## <name>' block under '# Songs'")));
  }
  return {};
}

util::Result<void, DocError> check_section_preambles(const TrackDocument& document) {
  util::Result<void, DocError> result;
  document.sections.for_each([&](std::string_view title, const auto& list) {
    // for_each cannot be stopped early, so the remaining kinds return at once and the first error
    // is the one kept.
    if (!result) return;
    for (const std::string& raw : list.lines) {
      const std::string_view line = document::trim(raw);
      if (line.empty()) continue;
      std::string hint = "move it into a '## <name>' block under '# ";
      hint += title;
      hint += "'";
      if (title == "Sounds") {
        // "bell: 1 0.5" gets the syntax hint naming '## bell': one word, with the colon right
        // behind it. "my bell: 1" (two words) and "bell : 1" (a space before the colon) keep the
        // general hint.
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && colon > 0 &&
            document::split_whitespace(line.substr(0, colon)).size() == 1 &&
            document::trim(line.substr(0, colon)).size() == colon) {
          hint = "the pre-0.20 one-line sound syntax was replaced by a '## ";
          hint += line.substr(0, colon);
          hint += "' block, one harmonic per line and every setting as its own '@' directive";
        }
      }
      result = util::fail(
          DocError::other(document_err("'" + std::string(line) + "' sits before the first block of '# " +
                                       std::string(title) + "', where nothing reads it: " + hint)));
      return;
    }
  });
  return result;
}

// ---- lengths ----------------------------------------------------------------------------------

float song_length(const std::optional<float>& explicit_length, const std::vector<float>& layer_content_ends) {
  // An explicit length wins even when the content runs longer: 8 with layers ending at 12 gives 8.
  if (explicit_length) return *explicit_length;
  float end = 0.0f;
  for (float layer_end : layer_content_ends) end = std::max(end, layer_end);
  return end;
}

namespace {

// The latest end of a layer's own notes and motif instances, beats.
float own_content_end(const SongProgram& program, const Layer& layer) {
  float end = 0.0f;
  for (const Note& note : layer.notes) end = std::max(end, note.start + note.duration());
  for (const MotifInstance& instance : layer.motif_instances)
    if (const Motif* motif = program.resolve_motif(instance.motif))
      end = std::max(end, instance.start + motif->content_end());
  return end;
}

}  // namespace

float SongProgram::layer_content_end(const Layer& layer) const {
  // A depth-first walk with its own stack, so that a chain of thousands of layers cannot exhaust the
  // thread's. Layers already on the path (cycles) and unknown layers are ignored; results are
  // remembered per layer name, so shared sub-layers are measured once.
  struct Frame {
    const Layer* layer;
    float offset;  // the start of the instance that placed it
    std::size_t next = 0;
    float end = 0.0f;
  };
  std::vector<Frame> path{{&layer, 0.0f, 0, own_content_end(*this, layer)}};
  std::set<std::string_view> on_path{layer.name};
  std::map<std::string_view, float> memo;
  for (;;) {
    Frame& top = path.back();
    if (top.next < top.layer->subtrack_instances.size()) {
      const SubtrackInstance& instance = top.layer->subtrack_instances[top.next++];
      const Layer* sub = resolve_layer(instance.layer);
      if (!sub || on_path.contains(instance.layer)) continue;
      if (auto it = memo.find(instance.layer); it != memo.end()) {
        top.end = std::max(top.end, instance.start + it->second);
        continue;
      }
      on_path.insert(instance.layer);
      path.push_back(Frame{sub, instance.start, 0, own_content_end(*this, *sub)});
      continue;
    }
    const Frame done = top;
    path.pop_back();
    if (path.empty()) return done.end;
    on_path.erase(path.back().layer->subtrack_instances[path.back().next - 1].layer);
    memo.emplace(path.back().layer->subtrack_instances[path.back().next - 1].layer, done.end);
    path.back().end = std::max(path.back().end, done.offset + done.end);
  }
}

std::optional<float> SongProgram::song_length(std::string_view name) const {
  const Song* song = resolve_song(name);
  if (!song) return std::nullopt;
  std::vector<float> ends;
  // With an explicit length the layers are not walked at all, as the result would not use them.
  if (!song->length)
    for (const std::string& layer_name : song->layers)
      if (const Layer* layer = resolve_layer(layer_name)) ends.push_back(layer_content_end(*layer));
  // The namespace is needed because the member of the same name hides the free function here.
  return track::song_length(song->length, ends);
}

// ---- validation -------------------------------------------------------------------------------

void collect_subtrack_cycles(const TrackSections& sections, std::string_view layer,
                             std::vector<std::string>& path, std::vector<std::string>& out) {
  const Layer* found = sections.layers.get(layer);
  if (!found) return;
  for (const SubtrackInstance& instance : found->subtrack_instances) {
    // With A placing B, B placing A and a path of {A}, B is pushed and then A is reported.
    // Stopping at a name already on the path is also what ends the recursion. `out` may receive
    // the same name more than once.
    if (std::find(path.begin(), path.end(), instance.layer) != path.end()) {
      out.push_back(instance.layer);
      continue;
    }
    path.push_back(instance.layer);
    collect_subtrack_cycles(sections, instance.layer, path, out);
    path.pop_back();
  }
}

std::vector<std::string> SongProgram::cyclic_subtracks() const {
  // The layers that lie on a cycle of subtrack placements: the names a depth-first walk from every
  // layer would find already on its path. Strongly connected components give the same set without
  // walking every path, which grows exponentially on layers shared by many others.
  const auto& layers = document.sections.layers;
  // emplace keeps the index already stored for a repeated name, which matches how lookups pick the
  // first item.
  std::map<std::string_view, std::size_t> index_of;  // first layer of each name
  for (std::size_t i = 0; i < layers.items.size(); ++i) index_of.emplace(layers.items[i].name, i);
  const std::size_t n = layers.items.size();
  std::vector<std::vector<std::size_t>> edges(n);
  std::vector<bool> self_loop(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    if (index_of[layers.items[i].name] != i) continue;  // later duplicates are never looked up
    for (const SubtrackInstance& instance : layers.items[i].value.subtrack_instances) {
      auto it = index_of.find(instance.layer);
      if (it == index_of.end()) continue;
      // A layer that places itself forms a component of one, which looks the same as a layer on no
      // cycle, so it needs this flag.
      if (it->second == i) self_loop[i] = true;
      edges[i].push_back(it->second);
    }
  }
  // Tarjan's algorithm, iterative so that long chains cannot exhaust the stack.
  const std::size_t unset = static_cast<std::size_t>(-1);
  // `order` is the visiting number of a layer, `low` the smallest number known to be reachable
  // from it within its open component, and `stack` the visited layers not yet assigned to a
  // component.
  std::vector<std::size_t> order(n, unset), low(n, 0), stack;
  std::vector<bool> on_stack(n, false);
  std::size_t counter = 0;
  std::set<std::string> names;
  for (std::size_t root = 0; root < n; ++root) {
    if (order[root] != unset) continue;
    // Each entry is a layer and the index of its next edge to follow, standing in for a recursive
    // call.
    std::vector<std::pair<std::size_t, std::size_t>> calls{{root, 0}};
    order[root] = low[root] = counter++;
    stack.push_back(root);
    on_stack[root] = true;
    while (!calls.empty()) {
      // These references point into `calls`, so they must not be used after the push_back below,
      // which may reallocate it.
      auto& [v, next] = calls.back();
      if (next < edges[v].size()) {
        const std::size_t w = edges[v][next++];
        if (order[w] == unset) {
          order[w] = low[w] = counter++;
          stack.push_back(w);
          on_stack[w] = true;
          calls.push_back({w, 0});
        } else if (on_stack[w]) {
          // A layer off the stack belongs to a finished component that cannot lead back here, so
          // it must not lower `low`.
          low[v] = std::min(low[v], order[w]);
        }
        continue;
      }
      // Copied because `v` refers to the entry that pop_back removes.
      const std::size_t done = v;
      calls.pop_back();
      // Does what the return from a recursive call would do: the parent can reach whatever its
      // child reaches.
      if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[done]);
      // Only the first visited layer of a component keeps low equal to order. For A to B to C to B
      // the orders are 0, 1, 2; C gets low 1 from B, so C and B come off the stack together at B,
      // and A is left alone and unreported.
      if (low[done] != order[done]) continue;
      std::vector<std::size_t> component;
      std::size_t w;
      do {
        w = stack.back();
        stack.pop_back();
        on_stack[w] = false;
        component.push_back(w);
      } while (w != done);
      if (component.size() > 1 || self_loop[done])
        for (std::size_t member : component) names.insert(layers.items[member].name);
    }
  }
  // The set has already sorted the names and removed repeats.
  return {names.begin(), names.end()};
}

namespace {

// How many levels of sub-tracks lie below `layer`, counted up to one past the deepest allowed (which is
// all a finding needs, and keeps the walk as shallow as a render). Cycles are left to cyclic_subtracks.
std::size_t nesting_below(const SongProgram& program, const Layer& layer,
                          std::vector<std::string_view>& stack,
                          std::map<std::string_view, std::size_t>& memo) {
  std::size_t deepest = 0;
  for (const SubtrackInstance& instance : layer.subtrack_instances) {
    const Layer* sub = program.resolve_layer(instance.layer);
    if (!sub || std::find(stack.begin(), stack.end(), instance.layer) != stack.end()) continue;
    std::size_t below = 0;
    if (auto it = memo.find(instance.layer); it != memo.end()) {
      below = it->second;
    } else if (stack.size() <= kMaxSubtrackDepth) {
      stack.push_back(instance.layer);
      below = nesting_below(program, *sub, stack, memo);
      stack.pop_back();
      memo.emplace(instance.layer, below);
    }
    deepest = std::max(deepest, std::min(below + 1, kMaxSubtrackDepth + 1));
  }
  return deepest;
}

}  // namespace

std::vector<std::string> SongProgram::deep_subtracks() const {
  // Only the outermost ones: every layer that places a layer nesting too deep nests too deep itself.
  std::set<std::string_view> placed;
  for (const auto& layer : document.sections.layers.items)
    for (const SubtrackInstance& instance : layer.value.subtrack_instances) placed.insert(instance.layer);
  std::map<std::string_view, std::size_t> memo;
  std::vector<std::string> out;
  for (const auto& layer : document.sections.layers.items) {
    if (placed.contains(layer.name)) continue;
    std::vector<std::string_view> stack{layer.name};
    if (nesting_below(*this, layer.value, stack, memo) > kMaxSubtrackDepth) out.push_back(layer.name);
  }
  return out;
}

// Adds one entry per jump in document order, plain jumps before positioned ones within a song, so
// a target used twice appears twice.
std::vector<std::string> SongProgram::unresolved_jump_targets() const {
  std::vector<std::string> out;
  for (const auto& song : document.sections.songs.items) {
    for (const Jump& jump : song.value.jumps)
      if (!resolve_song(jump.target)) out.push_back(jump.target);
    for (const JumpAt& jump_at : song.value.jump_ats)
      if (!resolve_song(jump_at.jump.target)) out.push_back(jump_at.jump.target);
  }
  return out;
}

std::vector<std::string> SongProgram::unmatched_chord_tracks() const {
  std::vector<std::string> out;
  for (const auto& track : document.sections.chords.items)
    if (!resolve_song(track.name)) out.push_back(track.name);
  return out;
}

std::vector<std::string> SongProgram::unresolved_jump_markers() const {
  std::vector<std::string> out;
  for (const auto& song : document.sections.songs.items)
    for (const JumpAt& jump_at : song.value.jump_ats)
      if (!jump_at.at.is_beat() && !jump_at.at.beat_in(song.value.markers))
        out.push_back(song.name + "::" + std::get<std::string>(jump_at.at.value));
  return out;
}

}  // namespace music::track
