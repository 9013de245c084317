// Headless files: handles over host files, lookup and folder creation, the
// full-disk limit, and DOS times through the host's time zone.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <string>

#include "platform/headless/headless_control.h"

namespace {

class HeadlessFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    char pattern[] = "/tmp/headless-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    ASSERT_TRUE(HeadlessMapDrive('D', root.c_str(), DRIVE_FIXED));
  }
  void TearDown() override {
    EXPECT_EQ(HeadlessOpenFiles(), 0);
    HeadlessReset();
    ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
  }
  std::string root;
};

TEST_F(HeadlessFiles, HandlesReadWriteSeekAndTruncate) {
  HFILE file = _lcreat("D:\\out.bin", 0);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_GT(file, 0);  // 0 means "no file" to the system
  EXPECT_EQ(_lwrite(file, "hello world", 11), 11u);
  EXPECT_EQ(_llseek(file, 5, FILE_BEGIN), 5);
  EXPECT_EQ(_lwrite(file, "", 0), 0u);  // a zero-length write truncates here
  EXPECT_EQ(_lclose(file), 0);
  EXPECT_EQ(_lclose(file), HFILE_ERROR);

  file = _lopen("d:/OUT.BIN", OF_READ | OF_SHARE_DENY_WRITE);
  ASSERT_NE(file, HFILE_ERROR);
  char buffer[16] = {};
  EXPECT_EQ(_lread(file, buffer, sizeof buffer), 5u);  // short read at the end
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(_llseek(file, -2, FILE_END), 3);
  EXPECT_EQ(_llseek(file, 1, FILE_CURRENT), 4);
  EXPECT_EQ(_llseek(file, -10, FILE_BEGIN), HFILE_ERROR);
  EXPECT_EQ(_lwrite(file, "x", 1), (UINT)HFILE_ERROR);  // opened for reading
  _lclose(file);

  file = _lcreat("D:\\out.bin", 0);  // an existing file is truncated
  EXPECT_EQ(_llseek(file, 0, FILE_END), 0);
  _lclose(file);
}

// Reading handles read ahead in blocks; what they hand out must be the
// file's bytes at the position asked for, across block ends, seeks, large
// reads and writes through another handle.
TEST_F(HeadlessFiles, ReadsAndSeeksGiveTheFilesBytes) {
  std::string content(200000, 0);
  for (size_t i = 0; i < content.size(); i++) content[i] = (char)(i * 7 + i / 251);
  HFILE writer = _lcreat("D:\\big.bin", 0);
  ASSERT_EQ(_lwrite(writer, content.data(), (UINT)content.size()), (UINT)content.size());

  HFILE reader = _lopen("D:\\big.bin", OF_READ);
  ASSERT_NE(reader, HFILE_ERROR);
  std::string got(content.size(), 0);
  const struct {
    LONG offset;
    int origin;
    UINT count;
    LONG position;  // where the seek lands
  } steps[] = {
      {0, FILE_CURRENT, 30, 0},             // small reads from the start
      {10, FILE_CURRENT, 65536, 40},        // across the end of the first block
      {-5000, FILE_CURRENT, 100, 60576},    // back inside the block
      {70000, FILE_BEGIN, 3, 70000},
      {1000, FILE_BEGIN, 90000, 1000},      // large read
      {-10, FILE_END, 100, 199990},         // short read at the end
      {0, FILE_END, 5, 200000},             // nothing left
      {199999, FILE_BEGIN, 1, 199999},
  };
  for (const auto& step : steps) {
    ASSERT_EQ(_llseek(reader, step.offset, step.origin), step.position) << step.offset;
    UINT want = step.count;
    if ((size_t)step.position + want > content.size()) want = (UINT)(content.size() - step.position);
    ASSERT_EQ(_lread(reader, &got[0], step.count), want) << step.offset;
    EXPECT_EQ(got.compare(0, want, content, step.position, want), 0) << step.offset;
    EXPECT_EQ(_llseek(reader, 0, FILE_CURRENT), step.position + (LONG)want);
  }

  // Bytes changed through the writing handle are what the reader sees next.
  ASSERT_EQ(_llseek(reader, 100, FILE_BEGIN), 100);
  ASSERT_EQ(_lread(reader, &got[0], 4), 4u);
  ASSERT_EQ(_llseek(writer, 104, FILE_BEGIN), 104);
  ASSERT_EQ(_lwrite(writer, "WXYZ", 4), 4u);
  ASSERT_EQ(_lread(reader, &got[0], 4), 4u);
  EXPECT_EQ(got.substr(0, 4), "WXYZ");
  HFILE again = _lcreat("D:\\big.bin", 0);  // truncated under the reader
  ASSERT_NE(again, HFILE_ERROR);
  EXPECT_EQ(_lread(reader, &got[0], 4), 0u);
  _lclose(again);
  _lclose(writer);
  _lclose(reader);
}

TEST_F(HeadlessFiles, FailuresAnswerTheErrorValue) {
  ASSERT_EQ(mkdir((root + "/folder").c_str(), 0777), 0);
  EXPECT_EQ(_lopen("D:\\missing", OF_READ), HFILE_ERROR);
  EXPECT_EQ(_lopen("D:\\folder", OF_READ), HFILE_ERROR);  // a folder is no file
  EXPECT_EQ(_lcreat("D:\\folder", 0), HFILE_ERROR);
  EXPECT_EQ(_lcreat("D:\\no\\such\\dir\\f", 0), HFILE_ERROR);
  EXPECT_EQ(_lcreat("Q:\\f", 0), HFILE_ERROR);  // unmapped drive
  for (const char* name : {"D:\\a<b", "D:\\a:b", "D:\\a\"b", "D:\\a|b", "D:\\a?b", "D:\\a*b", "D:\\a\tb"}) {
    EXPECT_EQ(_lcreat(name, 0), HFILE_ERROR) << name;  // characters Windows refuses in names
    EXPECT_FALSE(CreateDirectoryA(name, nullptr)) << name;
  }
  char byte;
  EXPECT_EQ(_lread(12345, &byte, 1), (UINT)HFILE_ERROR);
  EXPECT_EQ(_llseek(0, 0, FILE_BEGIN), HFILE_ERROR);
}

// Positions between 2 GiB and 4 GiB come back as the low 32 bits, as from
// SetFilePointer without a high part; beyond 4 GiB the seek fails.
TEST_F(HeadlessFiles, SeeksAnswerPositionsUpTo4GiB) {
  HFILE file = _lcreat("D:\\sparse.bin", 0);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_EQ(_llseek(file, 0x40000000, FILE_BEGIN), 0x40000000);
  EXPECT_EQ(_llseek(file, 0x40000000, FILE_CURRENT), (LONG)0x80000000u);
  EXPECT_EQ(_llseek(file, 0x7FFFFFFF, FILE_CURRENT), (LONG)0xFFFFFFFFu);
  EXPECT_EQ(_llseek(file, 1, FILE_CURRENT), HFILE_ERROR);
  _lclose(file);
}

// Replacing and removing files: a read-only file or a folder can be neither
// removed nor replaced; without MOVEFILE_REPLACE_EXISTING an existing target
// fails.
TEST_F(HeadlessFiles, MoveAndDeleteFiles) {
  auto make = [this](const char* name, const char* text) {
    FILE* f = fopen((root + "/" + name).c_str(), "w");
    fputs(text, f);
    fclose(f);
  };
  auto text = [this](const char* name) {
    char buffer[16] = {};
    FILE* f = fopen((root + "/" + name).c_str(), "r");
    if (!f) return std::string("(none)");
    size_t got = fread(buffer, 1, sizeof buffer - 1, f);
    fclose(f);
    return std::string(buffer, got);
  };
  make("new", "new");
  make("old", "old");
  EXPECT_FALSE(MoveFileA("D:\\new", "D:\\OLD"));
  EXPECT_TRUE(MoveFileExA("D:\\new", "D:\\OLD", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(text("old"), "new");
  EXPECT_EQ(text("new"), "(none)");
  EXPECT_TRUE(MoveFileA("D:\\old", "D:\\moved"));
  EXPECT_EQ(text("moved"), "new");

  make("locked", "locked");
  chmod((root + "/locked").c_str(), 0444);
  make("other", "other");
  EXPECT_FALSE(MoveFileExA("D:\\other", "D:\\locked", MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(DeleteFileA("D:\\locked"));
  EXPECT_EQ(text("locked"), "locked");
  ASSERT_TRUE(CreateDirectoryA("D:\\folder", NULL));
  EXPECT_FALSE(MoveFileExA("D:\\other", "D:\\folder", MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(DeleteFileA("D:\\folder"));
  EXPECT_FALSE(DeleteFileA("D:\\missing"));
  EXPECT_TRUE(DeleteFileA("D:\\other"));
  EXPECT_EQ(text("other"), "(none)");
  WIN32_FIND_DATAA found;
  EXPECT_EQ(FindFirstFileA("D:\\other", &found), INVALID_HANDLE_VALUE);
}

TEST_F(HeadlessFiles, FullDiskWritesWhatFits) {
  HFILE file = _lcreat("D:\\full", 0);
  HeadlessFailWritesAfter(6);
  EXPECT_EQ(_lwrite(file, "abcd", 4), 4u);
  EXPECT_EQ(_lwrite(file, "efgh", 4), 2u);
  EXPECT_EQ(_lwrite(file, "ijkl", 4), (UINT)HFILE_ERROR);
  _lclose(file);
}

TEST_F(HeadlessFiles, FindFirstFileGivesAttributesAndTheStoredName) {
  ASSERT_EQ(mkdir((root + "/Sub").c_str(), 0777), 0);
  HFILE file = _lcreat("D:\\Sub\\ReadMe.TXT", 0);
  _lwrite(file, "12345", 5);
  _lclose(file);

  WIN32_FIND_DATAA data;
  HANDLE found = FindFirstFileA("D:\\sub\\readme.txt", &data);
  ASSERT_NE(found, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "ReadMe.TXT");
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_TRUE(FindClose(found));

  found = FindFirstFileA("D:\\SUB", &data);
  ASSERT_NE(found, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "Sub");
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  FindClose(found);

  found = FindFirstFileA("D:\\Sub\\*.txt", &data);
  ASSERT_NE(found, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "ReadMe.TXT");
  FindClose(found);

  EXPECT_EQ(FindFirstFileA("D:\\Sub\\absent", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(FindFirstFileA("D:\\", &data), INVALID_HANDLE_VALUE);  // a root is no entry
}

TEST_F(HeadlessFiles, CreateDirectoryNeedsTheParentAndANewName) {
  EXPECT_TRUE(CreateDirectoryA("D:\\new", nullptr));
  EXPECT_FALSE(CreateDirectoryA("D:\\new", nullptr));  // exists
  EXPECT_FALSE(CreateDirectoryA("D:\\a\\b", nullptr));  // parent missing
  EXPECT_TRUE(CreateDirectoryA("D:\\NEW\\inner", nullptr));
  struct stat info;
  EXPECT_EQ(stat((root + "/new/inner").c_str(), &info), 0);
}

// A DOS stamp becomes the file's modification time in the zone's local time.
TEST_F(HeadlessFiles, DosTimesRoundTripThroughTheTimeZone) {
  const char* savedTz = getenv("TZ");
  std::string saved = savedTz ? savedTz : "";
  const struct {
    const char* zone;
    WORD date, time;
    int year, month, day, hour, minute, second;
  } cases[] = {
      {"UTC0", (WORD)((2004 - 1980) << 9 | 2 << 5 | 29), (WORD)(23 << 11 | 59 << 5 | 58 / 2), 2004, 2, 29, 23, 59, 58},
      {"CET-1CEST,M3.5.0,M10.5.0/3", (WORD)((2021 - 1980) << 9 | 7 << 5 | 14), (WORD)(12 << 11 | 30 << 5), 2021, 7, 14, 12, 30, 0},
      {"EST5", (WORD)((1980 - 1980) << 9 | 1 << 5 | 1), 0, 1980, 1, 1, 0, 0, 0},
      {"EST5", (WORD)((2107 - 1980) << 9 | 12 << 5 | 31), (WORD)(23 << 11 | 59 << 5 | 29), 2107, 12, 31, 23, 59, 58},
  };
  for (const auto& c : cases) {
    setenv("TZ", c.zone, 1);
    tzset();
    FILETIME local, utc;
    ASSERT_TRUE(DosDateTimeToFileTime(c.date, c.time, &local)) << c.zone;
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
    HFILE file = _lcreat("D:\\stamped", 0);
    ASSERT_TRUE(SetFileTime((HANDLE)(INT_PTR)file, nullptr, nullptr, &utc));
    _lclose(file);
    struct stat info;
    ASSERT_EQ(stat((root + "/stamped").c_str(), &info), 0);
    struct tm fields;
    localtime_r(&info.st_mtime, &fields);
    EXPECT_EQ(fields.tm_year + 1900, c.year) << c.zone;
    EXPECT_EQ(fields.tm_mon + 1, c.month);
    EXPECT_EQ(fields.tm_mday, c.day);
    EXPECT_EQ(fields.tm_hour, c.hour);
    EXPECT_EQ(fields.tm_min, c.minute);
    EXPECT_EQ(fields.tm_sec, c.second);
  }
  if (savedTz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST_F(HeadlessFiles, ImpossibleDosStampsFail) {
  FILETIME time;
  const WORD goodDate = (WORD)(20 << 9 | 1 << 5 | 1);
  EXPECT_FALSE(DosDateTimeToFileTime((WORD)(20 << 9 | 13 << 5 | 1), 0, &time));  // month 13
  EXPECT_FALSE(DosDateTimeToFileTime((WORD)(20 << 9 | 1 << 5 | 0), 0, &time));   // day 0
  EXPECT_FALSE(DosDateTimeToFileTime((WORD)(21 << 9 | 2 << 5 | 29), 0, &time));  // 2001-02-29
  EXPECT_FALSE(DosDateTimeToFileTime(goodDate, (WORD)(24 << 11), &time));
  EXPECT_FALSE(DosDateTimeToFileTime(goodDate, (WORD)(60 << 5), &time));
  EXPECT_FALSE(DosDateTimeToFileTime(goodDate, 30, &time));  // 60 seconds
  EXPECT_FALSE(SetFileTime((HANDLE)(INT_PTR)999, nullptr, nullptr, &time));
}

}  // namespace
