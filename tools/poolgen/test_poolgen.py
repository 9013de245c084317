#!/usr/bin/env python3
"""poolgen's check of formatted texts against their buffers, on small
planted sources and texts."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import poolgen  # noqa: E402

CONSTANTS = {"MESSAGE_BUFFER_SIZE": 500}


def check(source, texts):
    named = [(name, text.encode("cp437")) for name, text in texts]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "caller.cpp")
        with open(path, "w") as f:
            f.write(source)
        poolgen.check_formats([path], CONSTANTS, named)


class FormattedBound(unittest.TestCase):
    def test_conversions_at_their_widest(self):
        cases = [
            ("plain", 5),
            ("%s", 263),
            ("File %s", 268),
            ("%d", 11),
            ("%u and %lu", 25),
            ("%08lx", 8),
            ("%x", 8),
            ("%12d", 12),
            ("100%%", 4),
            ("%c", 1),
        ]
        for text, bound in cases:
            with self.subTest(text=text):
                self.assertEqual(poolgen.formatted_bound(text.encode("cp437")), bound)


class FormatCheck(unittest.TestCase):
    SHORT = [("WRITE_ERROR", "Error writing to %s.")]

    def test_texts_that_fit_pass(self):
        check('void F() {\n  wsprintfA(BaseState.MessageBuffer, PoolText(TEXT_WRITE_ERROR), name);\n}\n',
              self.SHORT)
        check('enum { BOX = 300 };\nvoid F() {\n  char text[BOX];\n'
              '  wsprintfA(text, PoolText(TEXT_WRITE_ERROR), name);\n}\n', self.SHORT)

    def test_texts_that_may_overflow_fail(self):
        long_text = [("WRITE_ERROR", "Error writing to %s." + "x" * 219)]  # 501 bytes with the NUL
        cases = [
            ("MessageBuffer", 'void F() {\n  wsprintfA(BaseState.MessageBuffer, PoolText(TEXT_WRITE_ERROR), n);\n}\n',
             long_text),
            ("local array", 'enum { BOX = 280 };\nvoid F() {\n  char text[BOX];\n'
             '  wsprintfA(text, PoolText(TEXT_WRITE_ERROR), n);\n}\n', self.SHORT),
            ("appended tail", 'void F() {\n  char tail[16];\n'
             '  wsprintfA(BaseState.MessageBuffer, PoolText(TEXT_WRITE_ERROR), n);\n'
             '  lstrcatA(BaseState.MessageBuffer, tail);\n}\n',
             [("WRITE_ERROR", "Error writing to %s." + "x" * 204)]),
            ("unknown buffer", 'void F(char* out) {\n  wsprintfA(out, PoolText(TEXT_WRITE_ERROR), n);\n}\n',
             self.SHORT),
            ("unknown text", 'void F() {\n  wsprintfA(BaseState.MessageBuffer, PoolText(TEXT_GONE), n);\n}\n',
             self.SHORT),
        ]
        for label, source, texts in cases:
            with self.subTest(label):
                with self.assertRaises(poolgen.SourceError):
                    check(source, texts)

    def test_the_longest_text_that_fits_passes(self):
        check('void F() {\n  wsprintfA(BaseState.MessageBuffer, PoolText(TEXT_WRITE_ERROR), n);\n}\n',
              [("WRITE_ERROR", "Error writing to %s." + "x" * 218)])


if __name__ == "__main__":
    unittest.main()
