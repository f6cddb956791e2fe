// Temporary bodies; replaced file by file as the parsers land.
#include "music/track/track.h"

namespace music::track {
using document::Instance;
using DocError = document::ParseError;
namespace {
// Builds a new error per call, so each caller hands its own value to util::fail.
DocError todo() {
  return DocError::other(document_err("not implemented yet"));
}
}  // namespace

// The combined case must be tested first: with both flags set, either single test would also match
// and "ease" would come out as "ease-in". The views refer to string literals and stay valid for
// the whole run.
std::string_view curve_name(Curve c) {
  if (c.ease_in && c.ease_out) return "ease";
  if (c.ease_in) return "ease-in";
  if (c.ease_out) return "ease-out";
  return "linear";
}
// Inverse of curve_name for its four words. The match is exact, so "Ease" gives nullopt, which a
// caller can tell apart from a valid "linear".
std::optional<Curve> curve_from_name(std::string_view w) {
  if (w == "linear") return Curve::linear();
  if (w == "ease-in") return Curve::in();
  if (w == "ease-out") return Curve::out();
  if (w == "ease") return Curve::ease();
  return std::nullopt;
}

// Defines both static parsers and the writer for one type. T must already declare all three with
// these signatures, since a member cannot be added from outside its class. The last body ends the
// expansion, so uses take no semicolon. serialize leaves the caller's string as it was.
#define LUMAREL_STUB_KIND(T)                                            \
  util::Result<T, DocError> T::parse(const std::vector<std::string>&) { \
    return util::fail(todo());                                          \
  }                                                                     \
  util::Result<T, DocError> T::parse_nested(const Instance&) {          \
    return util::fail(todo());                                          \
  }                                                                     \
  void T::serialize(std::string&) const {}
LUMAREL_STUB_KIND(Song)
LUMAREL_STUB_KIND(Layer)
LUMAREL_STUB_KIND(Motif)
LUMAREL_STUB_KIND(Sound)
LUMAREL_STUB_KIND(Wave)
LUMAREL_STUB_KIND(Tuning)
LUMAREL_STUB_KIND(Snapshot)
LUMAREL_STUB_KIND(ReverbPreset)
LUMAREL_STUB_KIND(SubtitleTrack)
void Song::rename_references(const document::RenameMap&) {}
// Song, Layer and Sound have their bodies here; Tuning and SubtitleTrack define theirs inline in
// their headers, where a second body would be a redefinition.
void Layer::rename_references(const document::RenameMap&) {}
void Sound::rename_references(const document::RenameMap&) {}

// A successful result that holds false, not a failure: callers have to test the result for an
// error first and then look at the value.
util::Result<bool, DocError> TrackSections::try_parse_into(const document::TopSection&) {
  return false;
}
// Taking an rvalue reference moves nothing by itself, so the argument keeps its contents after
// this call.
void TrackSections::merge_first_wins(TrackSections&&) {}
void TrackSections::qualify_collisions(const TrackSections&, TrackSections&, std::string_view) {}
void TrackSections::set_origin(const std::filesystem::path&) {}
void TrackSections::serialize(std::string&) const {}

util::Result<SongProgram, DocError> SongProgram::from_sources(std::string_view, const std::vector<Source>&) {
  return util::fail(todo());
}
util::Result<SongProgram, DocError> SongProgram::from_document(TrackDocument,
                                                               std::optional<std::filesystem::path>) {
  return util::fail(todo());
}
// nullopt keeps "no length" distinct from a length of 0.
std::optional<float> SongProgram::song_length(std::string_view) const {
  return std::nullopt;
}
float SongProgram::layer_content_end(const Layer&) const {
  return 0;
}
std::vector<std::string> SongProgram::cyclic_subtracks() const {
  return {};
}
std::vector<std::string> SongProgram::unresolved_jump_markers() const {
  return {};
}
std::vector<std::string> SongProgram::unresolved_jump_targets() const {
  return {};
}

double Tempo::seconds_at(double) const {
  return 0;
}
double Tempo::beat_at(double) const {
  return 0;
}
double Tempo::span_seconds(double, double) const {
  return 0;
}
float Note::duration() const {
  return 0;
}
std::vector<WavePoint> Note::pitch_curve() const {
  return {};
}
void Note::set_pitch_curve(const std::vector<WavePoint>&) {}
// Returns a copy, so changes to the result do not reach this note.
Note Note::with_override(const NoteOverride&) const {
  return *this;
}
void Note::apply_override(const NoteOverride&) {}
Note Note::plain(std::string, float, float, float) {
  return {};
}
float Motif::content_end() const {
  return 0;
}
Tuning Tuning::from_ratios(float, std::vector<float>) {
  return {};
}
Tuning Tuning::equal(std::uint32_t, float) {
  return {};
}
float Tuning::ratio(float) const {
  return 1;
}
// A default Sound has no harmonics, zones or voice, while its volume and sustain are 1.
Sound Sound::bass() {
  return {};
}
Sound Sound::bass_dirty() {
  return {};
}
Sound Sound::guitar() {
  return {};
}
Sound Sound::chiptune() {
  return {};
}
bool is_standard_wave(std::string_view) {
  return false;
}
bool is_audio_filename(std::string_view) {
  return false;
}
// Agrees with is_standard_wave, which is false for each name: testing the name first or testing
// the optional leads a caller to the same branch.
std::optional<Sound> default_instrument(std::string_view) {
  return std::nullopt;
}
std::string effect_text(const Effect&) {
  return {};
}
util::Result<std::string, DocError> read_source(const std::filesystem::path&) {
  return util::fail(todo());
}
}  // namespace music::track
