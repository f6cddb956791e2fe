// The track format and the song graph: everything a caller of the song documents needs.
//
//   music/track/program.h      SongProgram: load a graph from sources, look names up
//   music/track/song.h         Song, Jump, JumpAt, Marker, SongPosition, Tempo
//   music/track/layer.h        Layer, MotifInstance, SubtrackInstance, VolumeBinding
//   music/track/note.h         Note, NoteSegment, NoteOverride, Trim, Arpeggio
//   music/track/motif.h        Motif
//   music/track/sound.h        Sound, Harmonic, SampleZone, default_instrument
//   music/track/effect.h       Effect (a variant of the effect records)
//   music/track/wave.h         Wave          music/track/tuning.h      Tuning
//   music/track/snapshot.h     Snapshot      music/track/reverb_preset.h ReverbPreset
//   music/track/subtitles.h    SubtitleTrack music/track/wave_point.h  WavePoint, Curve
//   music/track/chords.h       ChordTrack, Chord
//   music/track/error.h        ParseError (track), LayerBodyError, MotifBodyError
//   music/track/source.h       read_source for tools
//
// Units: beats for time inside songs, semitones for pitch (0 = the layer root, 440 Hz by default),
// seconds for envelopes, Hz for frequencies, linear factors for volumes.
//
// Threads: parsing is pure; a parsed SongProgram is immutable and may be read from any thread.
#pragma once

#include "music/track/canonical.h"
#include "music/track/chords.h"
#include "music/track/effect.h"
#include "music/track/error.h"
#include "music/track/layer.h"
#include "music/track/motif.h"
#include "music/track/note.h"
#include "music/track/numbers.h"
#include "music/track/program.h"
#include "music/track/reverb_preset.h"
#include "music/track/sections.h"
#include "music/track/snapshot.h"
#include "music/track/song.h"
#include "music/track/sound.h"
#include "music/track/source.h"
#include "music/track/subtitles.h"
#include "music/track/tuning.h"
#include "music/track/wave.h"
#include "music/track/wave_point.h"
