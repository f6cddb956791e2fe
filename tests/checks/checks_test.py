#!/usr/bin/env python3
"""The source checks run on small trees written for each case: they pass a sound tree and name file and
line of what breaks one.

Usage: checks_test.py TOOLS_CHECKS_DIR
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

CHECKS = None

LAYERS = """\
app
game
hud audio
music/player
music/synth
util
"""

# A tree every rule allows: downward includes, includes within a module, a deeper module below its parent.
SOUND_TREE = {
    "app/main.cpp": '#include "game/game.h"\n#include "hud/hud.h"\n#include "util/files.h"\n',
    "game/game.h": "#pragma once\n",
    "game/game.cpp": '#include "game/game.h"\n#include "audio/audio.h"\n#include "music/player/song.h"\n',
    "hud/hud.h": '#pragma once\n#include "util/files.h"\n',
    "audio/audio.h": '#pragma once\n#include "music/player/song.h"\n',
    "music/player/song.h": '#pragma once\n#include <vector>\n#include "music/synth/voice.h"\n',
    "music/synth/voice.h": "#pragma once\n",
    "util/files.h": "#pragma once\n",
}


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


def check_layers(files, layers=LAYERS):
    with tempfile.TemporaryDirectory() as root:
        src = os.path.join(root, "src")
        write_tree(src, dict(files, **{"layers.txt": layers}))
        run = subprocess.run([os.path.join(CHECKS, "check-layers"), src], capture_output=True, text=True)
        return run.returncode, run.stdout


class CheckLayers(unittest.TestCase):
    def test_a_sound_tree_passes(self):
        self.assertEqual(check_layers(SOUND_TREE), (0, ""))

    def test_a_wrong_include_fails_naming_file_and_line(self):
        cases = [
            # (file, its text, what the check must print)
            (
                "util/files.cpp",
                '#include "util/files.h"\n\n#include "game/game.h"\n',
                'src/util/files.cpp:3: includes "game/game.h" of game, which is above util in src/layers.txt',
            ),
            (
                "hud/draw.cpp",
                '#include "audio/audio.h"\n',
                'src/hud/draw.cpp:1: includes "audio/audio.h" of audio, which is on the same line as hud',
            ),
            (
                "music/synth/pitch.cpp",
                '#include "music/synth/voice.h"\n  #  include "music/player/song.h"\n',
                'src/music/synth/pitch.cpp:2: includes "music/player/song.h" of music/player, which is above',
            ),
            (
                "game/run.cpp",
                '#include "game/missing.h"\n',
                'src/game/run.cpp:1: "game/missing.h" is no file under src/',
            ),
            ("scores/table.h", "#pragma once\n", "src/scores/table.h:1: its directory is in no module"),
        ]
        for file, text, expected in cases:
            with self.subTest(file=file):
                status, output = check_layers(dict(SOUND_TREE, **{file: text}))
                self.assertEqual(status, 1)
                self.assertIn(expected, output)
                self.assertEqual(len(output.splitlines()), 1, output)

    def test_a_declared_upward_include_passes_until_it_is_gone(self):
        upward = LAYERS + "upward music/synth/pitch.cpp music/player/song.h\n"
        tree = dict(SOUND_TREE, **{"music/synth/pitch.cpp": '#include "music/player/song.h"\n'})
        self.assertEqual(check_layers(tree, upward), (0, ""))
        status, output = check_layers(SOUND_TREE, upward)
        self.assertEqual(status, 1)
        self.assertIn("src/layers.txt:7: no such upward include any more", output)

    def test_a_module_on_two_lines_fails(self):
        status, output = check_layers(SOUND_TREE, LAYERS + "hud\n")
        self.assertEqual(status, 1)
        self.assertIn("src/layers.txt:7: hud is on two lines", output)


class CheckSystemIncludes(unittest.TestCase):
    def run_check(self, flags):
        with tempfile.TemporaryDirectory() as root:
            source, build = os.path.join(root, "source"), os.path.join(root, "build")
            os.makedirs(os.path.join(source, "src"))
            os.makedirs(build)
            command = f"c++ {flags} -Werror -c {source}/src/a.cpp"
            with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as out:
                json.dump([{"directory": build, "command": command, "file": f"{source}/src/a.cpp"}], out)
            tool = os.path.join(CHECKS, "check-system-includes")
            run = subprocess.run([tool, build, source], capture_output=True, text=True)
            return run.returncode, run.stdout

    def test_only_the_project_is_included_with_dash_i(self):
        self.assertEqual(self.run_check("-I../source/src -isystem /usr/include/SDL2"), (0, ""))
        status, output = self.run_check("-I../source/src -I /usr/include/SDL2")
        self.assertEqual(status, 1)
        self.assertIn("src/a.cpp: -I/usr/include/SDL2 is outside the project", output)


if __name__ == "__main__":
    CHECKS = sys.argv.pop(1)
    unittest.main()
