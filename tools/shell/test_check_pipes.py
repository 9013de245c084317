#!/usr/bin/env python3
"""The pipe check on small planted scripts: readers that stop early fail it
under pipefail, readers that take all of their input (or scripts without
pipefail) do not; and the project's own scripts pass."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_pipes.py")


def run_check(files):
    with tempfile.TemporaryDirectory() as tree:
        for path, text in files.items():
            with open(os.path.join(tree, path), "w") as f:
                f.write(text)
        result = subprocess.run([sys.executable, CHECK, tree], capture_output=True, text=True)
        return result.returncode, result.stdout


class PipeCheck(unittest.TestCase):
    def test_early_readers_under_pipefail_fail(self):
        lines = [
            "locale -a | grep -qix ja_JP.utf8 && echo yes",
            "if cmd | grep -q X; then :; fi",
            "cmd | grep -m1 X",
            "cmd |& grep --quiet X || fail",
            "cmd | grep -E -l X",
            "x=$(cmd | head -n 1)",
            '[ "$(tail -c +9 f | head -c 4 | od -An)" = x ]',
            "cmd | sed 1q",
            "cmd | sed -n '/x/{p;q}'",
            "w=$(cmd | awk '/x/ {print $1; exit}')",
            "cmd \\\n  | grep -q X",
        ]
        for line in lines:
            with self.subTest(line=line):
                code, out = run_check({"t.sh": "set -euo pipefail\n" + line + "\n"})
                self.assertEqual(code, 1, out)
                self.assertIn("t.sh:2:", out)

    def test_pipefail_through_a_sourced_script(self):
        code, out = run_check({
            "common.sh": "set -o pipefail\n",
            "t.sh": 'source "$(dirname "$0")/common.sh"\n\ncmd | grep -q X\n',
        })
        self.assertEqual(code, 1, out)
        self.assertIn("t.sh:3:", out)

    def test_readers_of_all_input_and_scripts_without_pipefail_pass(self):
        code, out = run_check({
            "a.sh": "set -euo pipefail\n"
                    "out=$(cmd); grep -q X <<<\"$out\"\n"
                    "cmd | grep -c X\n"
                    "cmd | sed -n 1,5p\n"
                    "cmd | sed 's/quiet/x/'\n"
                    "cmd || grep -q X f\n"
                    "echo 'a | head' # | grep -q X\n"
                    "grep -q X f && cmd | sort\n",
            "b.sh": "set -eu\ncmd | grep -q X\n",
        })
        self.assertEqual(code, 0, out)

    def test_the_project_scripts_pass(self):
        result = subprocess.run([sys.executable, CHECK], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
