"""tools/doc-links on small trees: each case lays out a few documents and
checks what `check` finds broken and what `ship` copies, keeps and unlinks."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
TOOL = os.path.join(ROOT, "tools", "doc-links")


def lay_out(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb" if isinstance(text, bytes) else "w") as f:
            f.write(text)


def run(*args):
    done = subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True)
    return done.returncode, done.stdout


TREE = {
    "README.md": "# Title\n![a picture](docs/shot.png)\nSee [the log](docs/log.md#start) and "
                 "[building](docs/dev.md), [the site](https://example.org) and [below](#title).\n"
                 "`[not a link](nowhere.md)`\n```\n[in code](nowhere.md)\n```\n",
    "docs/shot.png": b"\x89PNG picture",
    "docs/log.md": "## Start\nBack to the [README](../README.md#title).\n",
    "docs/dev.md": "The [play script](../tools/play), the [tools](../tools), [its notes](../tools/notes.md) "
                   "and ![plot](plot.png).\n",
    "tools/notes.md": "Notes beside the code.\n",
    "docs/plot.png": b"\x89PNG plot",
    "tools/play": "#!/bin/sh\n",
}


class DocLinks(unittest.TestCase):
    def test_check_finds_each_broken_link_and_follows_linked_documents(self):
        cases = [
            # (what, files over TREE, exit status, broken links printed)
            ("all present", {}, 0, []),
            ("a missing picture", {"README.md": TREE["README.md"].replace("shot.png", "gone.png")}, 1,
             ["README.md:2: docs/gone.png"]),
            ("a missing document behind an anchor", {"README.md": "[x](docs/none.md#part)\n"}, 1,
             ["README.md:1: docs/none.md#part"]),
            ("broken in a linked document", {"docs/log.md": "## Start\n[up](../MISSING.md)\n"}, 1,
             ["docs/log.md:2: ../MISSING.md"]),
            ("an anchor that names no heading", {"README.md": "# Title\n[x](#nothing) [y](docs/log.md#end)\n",
                                                   "docs/log.md": "# Start\n"}, 1,
             ["README.md:2: #nothing (no such heading)", "README.md:2: docs/log.md#end (no such heading)"]),
            ("out of the tree", {"README.md": "[x](../../etc/passwd)\n"}, 1,
             ["README.md:1: ../../etc/passwd (outside the tree)"]),
        ]
        for what, files, status, broken in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                lay_out(root, {**TREE, **files})
                code, out = run("check", root, "README.md")
                self.assertEqual(code, status, out)
                self.assertEqual([l.split("broken link: ", 1)[1] for l in out.splitlines()
                                  if "broken link: " in l], broken)

    def test_ship_copies_pictures_and_documents_and_unlinks_the_rest(self):
        with tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as out:
            lay_out(root, TREE)
            code, printed = run("ship", root, out, "README.md")
            self.assertEqual(code, 0, printed)
            shipped = sorted(os.path.relpath(os.path.join(d, f), out)
                             for d, _, fs in os.walk(out) for f in fs)
            self.assertEqual(shipped, ["README.md", "docs/dev.md", "docs/log.md", "docs/plot.png",
                                       "docs/shot.png"])
            with open(os.path.join(out, "docs", "dev.md")) as f:
                self.assertEqual(f.read(), "The play script, the tools, its notes and ![plot](plot.png).\n")
            with open(os.path.join(out, "README.md")) as f:
                self.assertEqual(f.read(), TREE["README.md"])
            with open(os.path.join(out, "docs", "log.md")) as f:
                self.assertEqual(f.read(), TREE["docs/log.md"])
            self.assertIn("docs/dev.md:1: ../tools/play is not shipped", printed)

    def test_ship_fails_on_a_picture_it_cannot_find(self):
        with tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as out:
            lay_out(root, {**TREE, "docs/dev.md": "![plot](missing.png)\n"})
            code, printed = run("ship", root, out, "README.md")
            self.assertEqual(code, 1)
            self.assertIn("broken link: docs/dev.md:1: missing.png", printed)


if __name__ == "__main__":
    unittest.main()
