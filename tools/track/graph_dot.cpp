/*
 * Writes a song program as DOT text by plain string assembly. song_graph_dot first asks reachable
 * which songs the entry leads to, then writes a node for each song, then the edges, and last the
 * nodes for targets that the edge pass found undefined. Song names serve as node ids, so an edge
 * and a node meet only because both write the name through quoted. The other helpers return
 * unescaped text with real line breaks; escaping happens once, when a finished label is written
 * out.
 */
#include "graph_dot.h"

#include <cmath>
#include <set>
#include <sstream>
#include <vector>

#include "music/track/numbers.h"

namespace tools::track {
namespace {

namespace mtrack = music::track;

// A DOT string literal: quotes and backslashes escaped, line breaks as DOT's centred "\n".
std::string quoted(const std::string& text) {
  // Backslashes are doubled so that DOT does not read one in a song name as the start of an
  // escape. The line break is the exception: it becomes a backslash and an n that DOT is meant to
  // interpret, so it bypasses the doubling.
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

std::string number(float value) {
  return mtrack::format_float(value);
}

// "bar 3" for the bar that holds a beat (bars counted from 1), "bar 3 beat 2" off the bar line.
std::string bar_of(float beat, std::uint32_t beats_per_bar) {
  // A signature of 0 beats counts as 1, which avoids a division by zero. With 4 beats to the bar,
  // beat 9 lies in bar index 2 with 1 beat left over and gives "bar 3 beat 2", while beat 8 leaves
  // nothing over and gives "bar 3".
  const float per_bar = static_cast<float>(std::max<std::uint32_t>(beats_per_bar, 1));
  const float bar = std::floor(beat / per_bar);
  const float in_bar = beat - bar * per_bar;
  std::string out = "bar " + number(bar + 1);
  // The tolerance keeps a tiny rounding remainder from being printed as a beat of its own.
  if (in_bar > 1e-4f) out += " beat " + number(in_bar + 1);
  return out;
}

std::string song_label(const mtrack::SongProgram& program, const std::string& name,
                       const mtrack::Song& song) {
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about a literal + std::string here.
  std::string label = name;
  if (const auto* subtitles = program.resolve_subtitles(name); subtitles && !subtitles->subtitles.empty()) {
    label += '\n';
    label += subtitles->subtitles.front().text;
  }
  label += '\n';
  label += number(song.tempo.bpm);
  // A second tempo appears only if the ratio really differs from 1: 120 bpm with a ratio of 1.5
  // reads "120→180 bpm".
  if (std::fabs(song.tempo.ratio - 1.0f) > 1e-4f) {
    label += "→";
    label += number(song.tempo.bpm * song.tempo.ratio);
  }
  label += " bpm";
  if (song.tempo_param) {
    label += " × ";
    label += song.tempo_param->param;
  }
  // A song whose length is unknown is labelled with 0 beats and 0 bars.
  const float length = program.song_length(name).value_or(0.0f);
  const float per_bar = static_cast<float>(std::max<std::uint32_t>(song.signature.beats_per_bar, 1));
  label += ", ";
  label += number(length);
  label += " beats\n";
  // Only the divisor is clamped to at least 1; the signature after it is printed as the song has
  // it. 32 beats in 4/4 give 8 bars.
  label += number(length / per_bar);
  label += " bars of ";
  label += std::to_string(song.signature.beats_per_bar);
  label += '/';
  label += std::to_string(song.signature.beat_unit);
  return label;
}

// Any source kind other than Param and Plays is shown as "random", so a new kind needs its own
// case here.
std::string condition_text(const mtrack::Condition& condition) {
  std::string source = condition.source.kind == mtrack::ConditionSource::Kind::Param ? condition.source.param
                       : condition.source.kind == mtrack::ConditionSource::Kind::Plays ? "plays"
                                                                                       : "random";
  return source + " " + std::string(mtrack::comparison_text(condition.comparison)) + " " +
         number(condition.value);
}

std::string lines_text(mtrack::JumpLines lines) {
  return lines == mtrack::JumpLines::Bar ? "bar line" : "beat";
}

// The clauses of a jump, one a line: its condition, where it enters the target, its tempo, its transition.
std::string clauses(const mtrack::Jump& jump) {
  // Each optional clause brings its own leading line break, so the text never ends in one and
  // callers add theirs. A zero skip, or a tempo kind other than Absolute and Carry, adds nothing.
  std::string out;
  out += jump.condition ? "if " + condition_text(*jump.condition) : "always";
  if (jump.skip != 0.0f) out += "\nskip " + number(jump.skip);
  if (jump.tempo.kind == mtrack::JumpTempo::Kind::Absolute) out += "\ntempo " + number(jump.tempo.value);
  if (jump.tempo.kind == mtrack::JumpTempo::Kind::Carry) out += "\ntempo ×" + number(jump.tempo.value);
  if (jump.via) out += "\nvia " + jump.via->motif + " (" + jump.via->sound + ")";
  return out;
}

// The songs the player can reach from the entry by jumps and jump-ats.
std::set<std::string> reachable(const mtrack::SongProgram& program) {
  // Walks the jumps with an explicit stack. A name goes into the set once, and a second visit
  // stops at the failed insert, so songs that jump to each other or to themselves do not loop
  // forever. Targets that resolve to no song are dropped.
  std::set<std::string> reached;
  std::vector<std::string> todo{program.entry};
  while (!todo.empty()) {
    // The name is moved out before pop_back, which destroys the element it came from.
    std::string name = std::move(todo.back());
    todo.pop_back();
    const mtrack::Song* song = program.resolve_song(name);
    if (!song || !reached.insert(name).second) continue;
    for (const auto& jump : song->jumps) todo.push_back(jump.target);
    for (const auto& jump_at : song->jump_ats) todo.push_back(jump_at.jump.target);
  }
  return reached;
}

}  // namespace

std::string song_graph_dot(const mtrack::SongProgram& program) {
  const auto& songs = program.document.sections.songs.items;
  std::ostringstream out;
  out << "digraph songs {\n"
      << "  graph [rankdir=LR, fontname=\"Inter, sans-serif\", nodesep=0.4, ranksep=0.7];\n"
      << "  node [shape=box, style=\"rounded,filled\", fillcolor=\"#eef2fb\", fontname=\"Inter, "
         "sans-serif\", "
         "fontsize=11];\n"
      << "  edge [fontname=\"Inter, sans-serif\", fontsize=9];\n"
      << "  start [shape=point, width=0.12, label=\"\"];\n";
  const std::set<std::string> reached = reachable(program);
  std::set<std::string> seen;
  // A set, so that a target named by several jumps gets one node.
  std::set<std::string> missing;
  for (const auto& named : songs) {
    if (!seen.insert(named.name).second) continue;  // lookups find the first song of a name only
    out << "  " << quoted(named.name) << " [label=" << quoted(song_label(program, named.name, named.value));
    // The walk in reachable starts at the entry, so an entry that resolves is never greyed by the
    // test below and its fill colour stands.
    if (named.name == program.entry) out << ", peripheries=2, fillcolor=\"#d7e3fb\"";
    // A song no jump leads to from the entry (a palette document's placeholder song, say) is drawn grey.
    if (!reached.contains(named.name)) out << ", color=\"#9a9a9a\", fontcolor=\"#7a7a7a\", fillcolor=white";
    out << "];\n";
  }
  out << "  start -> " << quoted(program.entry) << " [label=\"entry\"];\n";
  // The edge pass applies the same rule of the first song of a name. Without the clear every
  // insert would fail and no edge would be drawn.
  seen.clear();
  for (const auto& named : songs) {
    if (!seen.insert(named.name).second) continue;
    const mtrack::Song& song = named.value;
    const float length = program.song_length(named.name).value_or(0.0f);
    const float per_bar = static_cast<float>(std::max<std::uint32_t>(song.signature.beats_per_bar, 1));
    const std::string end = "at the end, after bar " + number(length / per_bar);
    for (std::size_t i = 0; i < song.jumps.size(); ++i) {
      const auto& jump = song.jumps[i];
      if (!program.resolve_song(jump.target)) missing.insert(jump.target);
      // A jump tried on bar lines (or beats) is taken on the first where it holds, else at the end.
      out << "  " << quoted(named.name) << " -> " << quoted(jump.target) << " [label="
          << quoted(std::to_string(i + 1) + ". " + clauses(jump) + "\n" +
                    (jump.lines ? "on each " + lines_text(*jump.lines) + ", or " + end : end));
      if (jump.lines) out << ", style=bold";
      out << "];\n";
    }
    for (const auto& jump_at : song.jump_ats) {
      const auto& jump = jump_at.jump;
      if (!program.resolve_song(jump.target)) missing.insert(jump.target);
      // Empty when the jump-at names a marker that the song does not have; the edge is still
      // drawn, with a note in its label.
      const auto beat = jump_at.at.beat_in(song.markers);
      std::string at = jump.lines ? "from " : "at ";
      at += jump_at.at.is_beat() ? "beat " : "marker ";
      at += jump_at.at.to_text();
      if (beat) {
        // Bars count from 1 but the beat position from 0: a marker on beat 16 with 4 beats to the
        // bar adds "(bar 5, beat 16)". For a position written as a beat the number is already in
        // the text and is not repeated.
        at += " (" + bar_of(*beat, song.signature.beats_per_bar);
        if (!jump_at.at.is_beat()) at += ", beat " + number(*beat);
        at += ")";
        if (jump.lines) at += ", on each " + lines_text(*jump.lines);
      } else {
        at += " (no such marker)";
      }
      out << "  " << quoted(named.name) << " -> " << quoted(jump.target)
          << " [style=dashed, color=\"#b5522b\", fontcolor=\"#b5522b\", label="
          << quoted(clauses(jump) + "\n" + at) << "];\n";
    }
  }
  // The note goes into the label only. The id stays the bare name, or the edges already written
  // would point to a different node.
  for (const std::string& name : missing)
    out << "  " << quoted(name) << " [label=" << quoted(name + "\n(no such song)")
        << ", style=\"rounded,dashed\", color=\"#b52b2b\", fillcolor=white];\n";
  out << "}\n";
  return out.str();
}

}  // namespace tools::track
