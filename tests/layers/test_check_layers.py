"""tools/check-layers on small trees: each case lays out a src/ folder with
three layers (low < mid < high) and checks the exit status and the faults."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
CHECK = os.path.join(ROOT, "tools", "check-layers")

LAYERS = "# bottom up\nlow   the bottom\nmid   the middle\nhigh  the top\n"


def run(files):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "src"))
        with open(os.path.join(root, "src", "LAYERS"), "w") as f:
            f.write(LAYERS)
        for name, text in files.items():
            path = os.path.join(root, "src", name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stdout


HEADERS = {"low/L.h": "#pragma once\n", "mid/M.h": "#pragma once\n", "high/H.h": "#pragma once\n"}


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (what, extra files, exit status, text every fault line must hold or None)
            ("down and sideways", {"mid/M.cpp": '#include "mid/M.h"\n#include "low/L.h"\n#include <vector>\n'}, 0, None),
            ("one up", {"low/L.cpp": '#include "low/L.h"\n#include "mid/M.h"\n'},
             1, 'src/low/L.cpp:2: low includes "mid/M.h" of mid, a layer above it'),
            ("two up, from a side folder", {"low/win/W.cpp": '  #  include "high/H.h"\n'},
             1, 'src/low/win/W.cpp:1: low includes "high/H.h" of high'),
            ("beside the file, pointing up", {"low/sub/S.cpp": '#include "../../high/H.h"\n'},
             1, 'src/low/sub/S.cpp:1: low includes "../../high/H.h" of high'),
            ("outside src/", {"low/X.cpp": '#include "../../elsewhere/E.h"\n'}, 1, "is not a header of a layer"),
            ("beside the file, same folder", {"mid/N.h": "#pragma once\n", "mid/N.cpp": '#include "N.h"\n'}, 0, None),
            ("a folder that is no layer", {"extra/E.cpp": '#include "low/L.h"\n'}, 1, "extra/ is not a layer"),
            ("windows.h above the platform", {"high/D.cpp": "#include <windows.h>\n"}, 1, "<windows.h> outside"),
        ]
        for what, files, status, text in cases:
            with self.subTest(what):
                code, out = run({**HEADERS, **files})
                self.assertEqual(code, status, out)
                faults = out.splitlines()[:-1]
                self.assertEqual(len(faults), 1 if text else 0, out)
                if text:
                    self.assertIn(text, faults[0])
                self.assertTrue(out.splitlines()[-1].startswith("check-layers: "), out)

    def test_counts_upward_includes(self):
        code, out = run({**HEADERS, "low/A.cpp": '#include "mid/M.h"\n#include "high/H.h"\n',
                         "mid/B.cpp": '#include "high/H.h"\n#include "low/L.h"\n'})
        self.assertEqual(code, 1)
        self.assertIn("4 includes in 3 layers (low < mid < high): 3 upward, 0 other faults", out)

    def test_unreadable_tree(self):
        with tempfile.TemporaryDirectory() as root:
            done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        self.assertEqual(done.returncode, 2)
        self.assertIn("LAYERS", done.stderr)


if __name__ == "__main__":
    unittest.main()
