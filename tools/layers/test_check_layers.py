#!/usr/bin/env python3
"""The layer check on small planted trees: upward includes fail it, the
includes that run down or stay in the layer do not."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_layers.py")


def run_check(files):
    with tempfile.TemporaryDirectory() as src:
        for folder in ("platform", "base", "codec", "crypto", "archive", "ui", "startup"):
            os.makedirs(os.path.join(src, folder))
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(src, path)), exist_ok=True)
            with open(os.path.join(src, path), "w") as f:
                f.write(text)
        result = subprocess.run([sys.executable, CHECK, src], capture_output=True, text=True)
        return result.returncode, result.stdout


class LayerCheck(unittest.TestCase):
    def test_upward_includes_fail(self):
        cases = [
            ("codec/huffman.cpp", '#include "archive/buffering.h"\n'),
            ("archive/walker.cpp", '#include "ui/password.h"\n'),
            ("archive/span.cpp", '  #  include "startup/driver.h"\n'),
            ("base/texts.cpp", '#include "codec/inflate.h"\n'),
            ("platform/platform.h", '#include "base/fatal.h"\n'),
            ("codec/inflate.cpp", '#include "archive/entry.h"\n'),
            ("archive/buffering.cpp", '#include "archive/walker.h"\n'),
            ("archive/extract_state.cpp", '#include "archive/entry.h"\n'),
            ("archive/newfile.cpp", '#include "archive/paths.h"\n'),
            ("startup/switches.cpp", '#include "ui/main_dialog.h"\n'),
            ("crypto/aes.cpp", '#include "archive/walker.h"\n'),
            # Only the control ids are seen from below, and only by headless.
            ("platform/headless/dialogs.cpp", '#include "ui/main_dialog.h"\n'),
            ("platform/win32/entry.cpp", '#include "ui/dialog_ids.h"\n'),
            ("archive/span.cpp", '#include "ui/dialog_ids.h"\n'),
        ]
        for path, text in cases:
            with self.subTest(path=path, text=text):
                code, out = run_check({path: "// x\n" + text})
                self.assertEqual(code, 1, out)
                self.assertIn(f"{path}:2:", out)

    def test_downward_and_same_layer_includes_pass(self):
        code, out = run_check({
            "startup/driver.cpp": '#include "startup/dialog_host.h"\n#include "archive/walker.h"\n',
            "ui/main_dialog.cpp": '#include "startup/driver.h"\n#include "base/abort.h"\n',
            "archive/entry.cpp": '#include "codec/inflate.h"\n#include "archive/paths.h"\n',
            "archive/walker.cpp": '#include "archive/entry.h"\n#include "archive/walker.h"\n',
            "codec/huffman.cpp": '#include "base/fatal.h"\n#include "platform/platform.h"\n',
            "crypto/aes_entry.cpp": '#include "crypto/aes.h"\n#include "base/fatal.h"\n',
            "base/abort.h": '#include "platform/platform.h"\n#include <string.h>\n',
            "platform/platform.h": '#include "headless/headless_api.h"\n#include "sfx_version.h"\n',
            "platform/headless/dialogs.cpp": '#include "ui/dialog_ids.h"\n',
        })
        self.assertEqual(code, 0, out)

    def test_the_source_tree_passes(self):
        result = subprocess.run([sys.executable, CHECK], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
