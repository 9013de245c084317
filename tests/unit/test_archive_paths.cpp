// Path routines of the extraction: last components, separators, the
// refusal of names that would leave the destination folder, DOS date
// clamping and the disk numbers read from volume labels.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "archive/entry.h"
#include "archive/extract_state.h"
#include "archive/paths.h"
#include "archive/span.h"
#include "platform/headless/headless_control.h"

TEST(BaseName, AnswersThePartAfterTheLastSeparator) {
  struct Case {
    const char* path;
    const char* base;
  } cases[] = {
      {"C:\\OUT\\docs\\a.txt", "a.txt"},
      {"C:/OUT/docs/a.txt", "a.txt"},
      {"C:\\OUT/mixed\\b", "b"},
      {"C:\\OUT\\docs\\", ""},  // a folder path ends in its separator
      {"plain.txt", "plain.txt"},
      {"\\x", "\\x"},  // the first character is never taken as a separator
      {"", ""},
  };
  for (const Case& c : cases) { EXPECT_STREQ(BaseName(c.path), c.base) << c.path; }
}

TEST(AppendSeparator, AddsOneBackslashOnlyWhenNeeded) {
  struct Case {
    const char* path;
    const char* result;
  } cases[] = {
      {"C:\\OUT", "C:\\OUT\\"},
      {"C:\\OUT\\", "C:\\OUT\\"},
      {"C:/OUT/", "C:/OUT/"},
      {"", "\\"},
  };
  for (const Case& c : cases) {
    char buffer[PATH_BUFFER_SIZE];
    strcpy(buffer, c.path);
    EXPECT_TRUE(AppendSeparator(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, c.result) << c.path;
  }
  // A full buffer is left alone rather than overrun.
  char full[4] = "abc";
  EXPECT_FALSE(AppendSeparator(full, sizeof full));
  EXPECT_STREQ(full, "abc");
}

TEST(AppendText, RefusesWhatDoesNotFitAndLeavesTheBuffer) {
  char buffer[8] = "abc";
  EXPECT_TRUE(AppendText(buffer, sizeof buffer, "defg"));
  EXPECT_STREQ(buffer, "abcdefg");
  EXPECT_FALSE(AppendText(buffer, sizeof buffer, "h"));
  EXPECT_STREQ(buffer, "abcdefg");
}

TEST(NameLeavesFolder, RefusesEveryWayOutOfTheDestination) {
  struct Case {
    const char* name;
    int joined;  // a destination folder is set, one leading separator dropped
    int leaves;
  } cases[] = {
      {"docs/a.txt", 1, 0},
      {"/docs/a.txt", 1, 0},  // the one leading separator is dropped
      {"\\docs\\a.txt", 1, 0},
      {"docs/", 1, 0},
      {"a..b/c..", 1, 0},  // dots inside a name are harmless
      {"./a.txt", 1, 0},
      {".hidden", 1, 0},
      {"../a.txt", 1, 1},
      {"..\\a.txt", 1, 1},
      {"docs/../../a.txt", 1, 1},
      {"docs\\..\\..\\a.txt", 1, 1},
      {"docs/..\\x/a.txt", 1, 1},  // mixed separators
      {"docs/..", 1, 1},
      {"..", 1, 1},
      {".. /a.txt", 1, 1},  // Windows drops trailing blanks and dots
      {"docs/.../a.txt", 1, 1},
      {"//server/share/a.txt", 1, 1},  // still absolute after one is dropped
      {"\\\\server\\a.txt", 1, 1},
      {"/\\a.txt", 1, 1},
      {"C:\\a.txt", 1, 1},
      {"C:a.txt", 1, 1},
      {"docs/a.txt:stream", 1, 1},
      {"/docs/a.txt", 0, 1},  // without a folder nothing is dropped
      {"docs/a.txt", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameLeavesFolder(c.name, c.joined), c.leaves) << c.name << " joined=" << c.joined;
  }
}

// A component that names a DOS device sends the data to the device; such
// names are refused in any case, with any extension and with trailing dots
// or blanks, in any place of the name, and named as devices. COM and LPT
// take the superscripts 1 to 3 of the code page as their number too (1252:
// B9, B2, B3). Near misses are ordinary names.
TEST(NameLeavesFolder, RefusesDeviceNames) {
  HeadlessReset();  // code page 1252
  // clang-format off
  const char* devices[] = {"NUL", "CON", "PRN", "AUX", "aux.txt", "COM1", "com9", "LPT1",
                           "lpt9.log", "nul.", "NUL..", "nul .txt", "CON ", "CONIN$",
                           "conout$.x", "sub/NUL", "sub\\Com3.tar.gz", "prn/a.txt",
                           "a/AUX/b.txt", "sub/con.", "COM\xB9", "com\xB2.txt", "COM\xB3 ",
                           "LPT\xB9", "sub/lpt\xB2.log", "Lpt\xB3/a.txt"};
  for (const char* name : devices) EXPECT_EQ(NameLeavesFolder(name, 1), NAME_DEVICE) << name;
  const char* names[] = {"COM0", "LPT0", "COM10", "LPT", "COM", "NULL", "CONSOLE",
                         "xCON", "con_x", "CONIN", "CONOUT", "CONIN$x", " NUL", "a.CON",
                         "auxiliary.txt", "sub/nul_", "LPT#", "COM\xBC", "LPT\xB9\xB9",
                         "COM\xB9" "1", "COM\xC2\xB9", "CON\xB9", "NUL\xB2"};
  // clang-format on
  for (const char* name : names) EXPECT_EQ(NameLeavesFolder(name, 1), 0) << name;
  // In code page 1250 the byte B9 is a letter: the name is a file's.
  HeadlessSetCodePage(1250);
  EXPECT_EQ(NameLeavesFolder("COM\xB9", 1), 0);
  HeadlessReset();
}

static uint16_t DosTime(unsigned h, unsigned m, unsigned s2) {
  return (uint16_t)(h << 11 | m << 5 | s2);
}
static uint16_t DosDate(unsigned y, unsigned m, unsigned d) {
  return (uint16_t)((y - 1980) << 9 | m << 5 | d);
}

TEST(ClampDosDateTime, ClampsEachFieldToItsRange) {
  struct Case {
    uint16_t date, time, wantDate, wantTime;
  } cases[] = {
      {DosDate(2021, 6, 15), DosTime(13, 45, 10), DosDate(2021, 6, 15), DosTime(13, 45, 10)},
      {DosDate(2021, 6, 15), DosTime(23, 63, 31), DosDate(2021, 6, 15), DosTime(23, 59, 29)},
      {DosDate(2021, 6, 15), DosTime(31, 0, 0), DosDate(2021, 6, 15), DosTime(23, 0, 0)},
      {DosDate(2021, 13, 0), 0, DosDate(2021, 12, 1), 0},
      {DosDate(2021, 0, 31), 0, DosDate(2021, 1, 31), 0},
      {DosDate(2021, 2, 30), 0, DosDate(2021, 2, 30), 0},  // not a calendar check
      {0, 0, DosDate(1980, 1, 1), 0},
  };
  for (const Case& c : cases) {
    uint16_t date = c.date, time = c.time;
    ClampDosDateTime(&date, &time);
    EXPECT_EQ(date, c.wantDate) << std::hex << c.date;
    EXPECT_EQ(time, c.wantTime) << std::hex << c.time;
  }
}

// Volume labels come from ".windows-label" in the root of a mapped drive.
class VolumeLabel : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    char pattern[] = "/tmp/sfx-label-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ASSERT_TRUE(HeadlessMapDrive('A', folder_.c_str(), DRIVE_REMOVABLE));
  }
  void TearDown() override {
    unlink((folder_ + "/.windows-label").c_str());
    rmdir(folder_.c_str());
    HeadlessReset();
  }
  void SetLabel(const char* label) {
    FILE* file = fopen((folder_ + "/.windows-label").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs(label, file);
    fclose(file);
  }
  std::string folder_;
};

TEST_F(VolumeLabel, GivesTheDiskNumberOfASetLabel) {
  struct Case {
    const char* label;
    unsigned number;
  } cases[] = {
      {"PKBACK# 001", 1},         {"PKBACK# 012", 12},
      {"PKBACK#.3", 3},           {"PKBACK# DISK 4", 4},
      {"PKBACK# 5X", 5},          {"PKBACK# 65537", 1},     // the low 16 bits
      {"PKBACK# 65535", NO_DISK}, {"PKBACK#007", NO_DISK},  // no space or dot
      {"pkback# 001", NO_DISK},   {"BACKUP 001", NO_DISK},
      {"PKBACK# ", NO_DISK},  // a separator but no number
      {"PKBACK#.DISK", NO_DISK},
  };
  for (const Case& c : cases) {
    SetLabel(c.label);
    EXPECT_EQ(VolumeDiskNumber("A:"), c.number) << c.label;
  }
}

TEST_F(VolumeLabel, AnUnlabelledOrMissingDriveIsNoDisk) {
  EXPECT_EQ(VolumeDiskNumber("A:"), NO_DISK);  // no label file
  EXPECT_EQ(VolumeDiskNumber("Q:"), NO_DISK);  // no such drive
}
