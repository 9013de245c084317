// Headless text routines: wsprintfA formats, the OEM table, CharNextA under
// double-byte code pages, the bounded copy and the caseless compare.
#include <gtest/gtest.h>
#include <string.h>

#include "platform/headless/headless_control.h"

namespace {

// Each call writes into the same out buffer, so its text is copied into all[] before the next
// call. The expected lengths count characters without the terminator: "a.txt <7>" gives 9.
TEST(HeadlessText, WsprintfFormats) {
  char out[1100];
  const struct {
    const char* expected;
    int length;
  } results[] = {
      // clang-format off
      {"a.txt <7>", 9}, {"-42|4294967295|ff|FF", 20}, {"0000abcd|00000000", 17},
      {"   -5|-0005|x    |c", 19}, {"(null)|abc|%|q", 14},
  };
  // clang-format on
  int lengths[5];
  lengths[0] = wsprintfA(out, "%s <%d>", "a.txt", 7);
  std::string all[5];
  all[0] = out;
  lengths[1] = wsprintfA(out, "%d|%u|%x|%X", -42, 0xFFFFFFFFu, 255u, 255u);
  all[1] = out;
  lengths[2] = wsprintfA(out, "%08lx|%08lx", (DWORD)0xABCD, (DWORD)0);
  all[2] = out;
  lengths[3] = wsprintfA(out, "%5d|%05d|%-5s|%c", -5, -5, "x", 'c');
  all[3] = out;
  // The null %s prints "(null)" and %.3s keeps the first three bytes. %% gives a literal percent,
  // and the unknown %q is written as a bare q without taking an argument.
  lengths[4] = wsprintfA(out, "%s|%.3s|%%|%q", (const char*)nullptr, "abcdef");
  all[4] = out;
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(all[i], results[i].expected);
    EXPECT_EQ(lengths[i], results[i].length) << results[i].expected;
  }
  // The most negative LONG is written as -2147483647 - 1 to avoid an out-of-range literal; 11
  // characters, a blank and 10 digits make 22.
  EXPECT_EQ(wsprintfA(out, "%ld %lu", (LONG)-2147483647 - 1, (DWORD)4000000000u), 22);
  EXPECT_STREQ(out, "-2147483648 4000000000");
}

// big is static, so it is zero-filled; after the memset it holds 1999 'a' bytes and a terminator.
// The output is cut to 1023 characters with a terminator at out[1023], and out[1024] keeping its
// 'Z' shows nothing is written past 1024 bytes.
TEST(HeadlessText, WsprintfStopsAt1024Bytes) {
  static char big[2000];
  memset(big, 'a', sizeof big - 1);
  char out[1100];
  memset(out, 'Z', sizeof out);
  EXPECT_EQ(wsprintfA(out, "%s", big), 1023);
  EXPECT_EQ(out[1023], 0);
  EXPECT_EQ(out[1024], 'Z');
}

TEST(HeadlessText, OemBytesBecomeAnsi) {
  const unsigned char oem[] = {'A',  'z',  0x7F, 0x81, 0x9C, 0x8E,
                               0xE1, 0xB3, 0xC4, 0xC9, 0xDB, 0xFF};
  const unsigned char ansi[] = {'A', 'z', 0x7F, 0xFC, 0xA3, 0xC4, 0xDF, '|', '-', '+', '#', 0xA0};
  char text[sizeof oem];
  memcpy(text, oem, sizeof oem);
  // Source and destination are the same buffer.
  ASSERT_TRUE(OemToCharBuffA(text, text, sizeof text));  // in place
  EXPECT_EQ(memcmp(text, ansi, sizeof ansi), 0);
}

TEST(HeadlessText, CharNextStepsOverDoubleByteCharacters) {
  HeadlessReset();
  const char text[] =
      "\x83\x5C"
      "a\x81";                           // Shift-JIS lead + trail 0x5C, 'a', lone lead
  // After HeadlessReset the code page is 1252, which has no lead bytes, so each step is one byte.
  EXPECT_EQ(CharNextA(text), text + 1);  // code page 1252: single bytes
  HeadlessSetCodePage(932);
  EXPECT_EQ(CharNextA(text), text + 2);
  EXPECT_EQ(CharNextA(text + 2), text + 3);
  EXPECT_EQ(CharNextA(text + 3), text + 4);  // a lead byte before the terminator
  EXPECT_EQ(CharNextA(text + 4), text + 4);  // stays on the terminator
  HeadlessSetCodePage(949);
  const char hangul[] = "\xB0\xA1";
  EXPECT_EQ(CharNextA(hangul), hangul + 2);
  // Restores code page 1252 so later tests do not inherit 949.
  HeadlessReset();
}

TEST(HeadlessText, BoundedCopyAndCaselessCompare) {
  char buffer[8];
  memset(buffer, 'Z', sizeof buffer);
  // A count of 5 copies at most 4 characters plus a terminator, so buffer[4] is 0 and buffer[5]
  // keeps the 'Z' fill.
  lstrcpynA(buffer, "abcdefghij", 5);
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(buffer[5], 'Z');
  EXPECT_EQ(lstrcmpiA("Setup.EXE", "setup.exe"), 0);
  EXPECT_LT(lstrcmpiA("abc", "ABD"), 0);
  // With equal prefixes, the longer string compares greater.
  EXPECT_GT(lstrcmpiA("abcd", "ABC"), 0);
  EXPECT_EQ(lstrcmpiA("\xC4", "\xE4"), 0);  // Latin-1 capitals fold too
  // The case-sensitive compare, for contrast with lstrcmpiA.
  EXPECT_NE(lstrcmpA("a", "A"), 0);
}

}  // namespace
