" Vim syntax file for Lumarel track documents (*.track).
" The format's manual: /usr/share/doc/lumarel/track-format.md

if exists("b:current_syntax")
  finish
endif

" A section Lumarel does not read is a comment; the known titles, defined after it, win where both match.
syn match trackUnknownSection "^#\(#\)\@!.*$"
syn match trackSection "^#\s*\(Songs\|Layers\|Sounds\|Tunings\|Waves\|Subtitles\|Chords\|Motifs\|Snapshots\|Reverb\|Meta\)\s*$"
syn match trackBlock "^##.*$"
syn match trackImport "^@import\>.*$" contains=trackAlias
syn match trackAlias "\<as\>\s\+\S\+" contained
syn match trackDirective "\(^\|\s\)\zs@\(tempo\|length\|signature\|seed\|param\|marker\|layer\|passes\|jump-at\|jump\|volume\|pan\|loop\|root\|tuning\|effect\|mute\|solo\|attack\|decay\|sustain\|release\|noise\|distortion\|detune\|vol-jitter\|duty_sweep\|steps\|vibrato\|tremolo\|slide\|filter\|arpeggio\|sample\|voice\|title\|author\)\>"
syn match trackPlacement "^\s*\(motif\|subtrack\)\>"
syn keyword trackKeyword if via at bar beat sequence sound skip plays random transpose glide vol-ramp rate repeat trim duty wave equal period
syn keyword trackKeyword note pitch
syn keyword trackCurve linear ease-in ease-out ease
syn keyword trackEffect lowpass highpass echo delay_sync bitcrusher compressor eq reverb
syn match trackOperator "\(<=\|>=\|==\|!=\|<\|>\)"
syn match trackNumber "\(^\|\s\|,\)\zs[+-]\=\(\d\+\.\=\d*\|\.\d\+\)\([eE][+-]\=\d\+\)\=\(/\d\+\)\=\ze\($\|\s\|,\)"
syn region trackText start=+"+ end=+"+ oneline

hi def link trackSection Title
hi def link trackUnknownSection Comment
hi def link trackBlock Function
hi def link trackImport Include
hi def link trackAlias Identifier
hi def link trackDirective Statement
hi def link trackPlacement Keyword
hi def link trackKeyword Keyword
hi def link trackCurve Type
hi def link trackEffect Type
hi def link trackOperator Operator
hi def link trackNumber Number
hi def link trackText String

let b:current_syntax = "track"
