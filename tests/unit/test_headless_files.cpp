// Headless files: handles over host files, lookup and folder creation, the
// full-disk limit, DOS times through the host's time zone, and where the
// platform follows Windows rather than the host: read-only files, the
// length limit of paths, DOS device names and names in code page 1252.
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
  // The host path of a Windows path on D:.
  std::string HostOf(const std::string& windowsPath) {
    char host[4096];
    return HeadlessHostPath(windowsPath.c_str(), host, sizeof host) ? host : "";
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
      {0, FILE_CURRENT, 30, 0},           // small reads from the start
      {10, FILE_CURRENT, 65536, 40},      // across the end of the first block
      {-5000, FILE_CURRENT, 100, 60576},  // back inside the block
      {70000, FILE_BEGIN, 3, 70000},     {1000, FILE_BEGIN, 90000, 1000},  // large read
      {-10, FILE_END, 100, 199990},                                        // short read at the end
      {0, FILE_END, 5, 200000},                                            // nothing left
      {199999, FILE_BEGIN, 1, 199999},
  };
  for (const auto& step : steps) {
    ASSERT_EQ(_llseek(reader, step.offset, step.origin), step.position) << step.offset;
    UINT want = step.count;
    if ((size_t)step.position + want > content.size())
      want = (UINT)(content.size() - step.position);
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
  for (const char* name :
       {"D:\\a<b", "D:\\a:b", "D:\\a\"b", "D:\\a|b", "D:\\a?b", "D:\\a*b", "D:\\a\tb"}) {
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
  EXPECT_FALSE(CreateDirectoryA("D:\\new", nullptr));   // exists
  EXPECT_FALSE(CreateDirectoryA("D:\\a\\b", nullptr));  // parent missing
  EXPECT_TRUE(CreateDirectoryA("D:\\NEW\\inner", nullptr));
  struct stat info;
  EXPECT_EQ(stat((root + "/new/inner").c_str(), &info), 0);
}

// Local file times convert at the offset from UTC of the moment of the
// call, whatever the rules were on the converted date: a July date turned
// into UTC in December is one hour off under daylight saving, as on Windows.
TEST_F(HeadlessFiles, DosTimesConvertAtTheCurrentOffset) {
  const char* savedTz = getenv("TZ");
  std::string saved = savedTz ? savedTz : "";
  const time_t december = 1797163200;  // 2026-12-13 12:00 UTC
  const time_t july = 1784030400;      // 2026-07-14 12:00 UTC
  auto dosDate = [](int year, int month, int day) {
    return (WORD)((year - 1980) << 9 | month << 5 | day);
  };
  auto dosTime = [](int hour, int minute, int second) {
    return (WORD)(hour << 11 | minute << 5 | second / 2);
  };
  const struct {
    const char* zone;
    time_t now;
    WORD date, time;
    time_t utc;  // the file's time, Unix seconds
  } cases[] = {
      {"UTC0", december, dosDate(2004, 2, 29), dosTime(23, 59, 58), 1078099198},
      // 2021-07-14 12:30 local: 11:30 UTC in December (+1), 10:30 in July (+2).
      {"CET-1CEST,M3.5.0,M10.5.0/3", december, dosDate(2021, 7, 14), dosTime(12, 30, 0),
       1626262200},
      {"CET-1CEST,M3.5.0,M10.5.0/3", july, dosDate(2021, 7, 14), dosTime(12, 30, 0), 1626258600},
      // 2021-12-01 12:00 local in July: 10:00 UTC.
      {"CET-1CEST,M3.5.0,M10.5.0/3", july, dosDate(2021, 12, 1), dosTime(12, 0, 0), 1638352800},
      // The southern summer is in December.
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", december, dosDate(2021, 7, 14), dosTime(12, 0, 0),
       1626224400},
      {"EST5", december, dosDate(1980, 1, 1), 0, 315550800},
      {"EST5", july, dosDate(2107, 12, 31), dosTime(23, 59, 58), 4354837198},
  };
  for (const auto& c : cases) {
    setenv("TZ", c.zone, 1);
    tzset();
    HeadlessSetClock(c.now);
    FILETIME local, utc, back;
    ASSERT_TRUE(DosDateTimeToFileTime(c.date, c.time, &local)) << c.zone;
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &back));
    EXPECT_EQ(back.dwLowDateTime, local.dwLowDateTime) << c.zone;
    EXPECT_EQ(back.dwHighDateTime, local.dwHighDateTime) << c.zone;
    HFILE file = _lcreat("D:\\stamped", 0);
    ASSERT_TRUE(SetFileTime((HANDLE)(INT_PTR)file, nullptr, nullptr, &utc));
    _lclose(file);
    struct stat info;
    ASSERT_EQ(stat((root + "/stamped").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, c.utc) << c.zone << " at " << (long long)c.now;
  }
  if (savedTz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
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

// A file without write permission has the read-only attribute, and Windows
// refuses to write or replace it even for its administrator: the host's
// root, who may write anything, is refused too.
TEST_F(HeadlessFiles, ReadOnlyFilesCannotBeWrittenOrReplaced) {
  for (const char* name : {"ro", "group-writable"}) {
    HFILE file = _lcreat(("D:\\" + std::string(name)).c_str(), 0);
    _lwrite(file, "kept", 4);
    _lclose(file);
  }
  ASSERT_EQ(chmod((root + "/ro").c_str(), 0444), 0);
  ASSERT_EQ(chmod((root + "/group-writable").c_str(), 0464), 0);

  EXPECT_EQ(_lcreat("D:\\RO", 0), HFILE_ERROR);
  EXPECT_EQ(_lopen("D:\\ro", OF_WRITE), HFILE_ERROR);
  EXPECT_EQ(_lopen("D:\\ro", OF_READWRITE), HFILE_ERROR);
  HFILE reader = _lopen("D:\\ro", OF_READ);
  ASSERT_NE(reader, HFILE_ERROR);
  char text[8] = {};
  EXPECT_EQ(_lread(reader, text, sizeof text), 4u);
  EXPECT_STREQ(text, "kept");
  _lclose(reader);
  WIN32_FIND_DATAA data;
  HANDLE found = FindFirstFileA("D:\\ro", &data);
  ASSERT_NE(found, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY, (DWORD)FILE_ATTRIBUTE_READONLY);
  FindClose(found);

  // Any write permission on the host clears the attribute, as under Wine.
  HFILE writer = _lcreat("D:\\group-writable", 0);
  EXPECT_NE(writer, HFILE_ERROR);
  _lclose(writer);
  found = FindFirstFileA("D:\\group-writable", &data);
  ASSERT_NE(found, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY, 0u);
  FindClose(found);

  // A file created read-only is written through the handle that created it.
  writer = _lcreat("D:\\new-ro", 1);
  ASSERT_NE(writer, HFILE_ERROR);
  EXPECT_EQ(_lwrite(writer, "abc", 3), 3u);
  _lclose(writer);
  EXPECT_EQ(_lcreat("D:\\new-ro", 0), HFILE_ERROR);
}

// The ANSI calls take paths of at most MAX_PATH characters with the
// terminating NUL, as given and in full; the current directory keeps room
// for its closing backslash.
TEST_F(HeadlessFiles, PathsLongerThanMaxPathAreRefused) {
  std::string folder = "D:\\" + std::string(100, 'd') + "\\" + std::string(100, 'e');
  ASSERT_EQ(
      system(("mkdir -p '" + root + "/" + std::string(100, 'd') + "/" + std::string(100, 'e') + "'")
                 .c_str()),
      0);
  auto pathOf = [&](size_t length, char fill) {
    return folder + "\\" + std::string(length - folder.size() - 1, fill);
  };
  for (size_t length : {259u, 260u, 261u}) {
    bool fits = length < MAX_PATH;
    std::string file = pathOf(length, 'f');
    HFILE handle = _lcreat(file.c_str(), 0);
    EXPECT_EQ(handle != HFILE_ERROR, fits) << length;
    if (handle != HFILE_ERROR) _lclose(handle);
    WIN32_FIND_DATAA data;
    HANDLE found = FindFirstFileA(file.c_str(), &data);
    EXPECT_EQ(found != INVALID_HANDLE_VALUE, fits) << length;
    if (found != INVALID_HANDLE_VALUE) FindClose(found);
    handle = _lopen(file.c_str(), OF_READ);
    EXPECT_EQ(handle != HFILE_ERROR, fits) << length;
    if (handle != HFILE_ERROR) _lclose(handle);
    EXPECT_EQ(CreateDirectoryA(pathOf(length, 'g').c_str(), nullptr) != 0, fits) << length;
  }
  // Long only once ".." is folded: the path as given counts too.
  std::string roundabout = folder + "\\..\\" + std::string(100, 'e') + "\\" + std::string(40, 'h');
  ASSERT_GE(roundabout.size(), (size_t)MAX_PATH);
  EXPECT_EQ(_lcreat(roundabout.c_str(), 0), HFILE_ERROR);
  // Short as given, long in full (relative to the current directory).
  ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
  EXPECT_EQ(_lcreat(std::string(60, 'r').c_str(), 0), HFILE_ERROR);
  HFILE fits = _lcreat(std::string(40, 'r').c_str(), 0);
  EXPECT_NE(fits, HFILE_ERROR);
  _lclose(fits);

  for (size_t length : {258u, 259u}) {
    std::string path = pathOf(length, 'c');
    ASSERT_EQ(mkdir(HostOf(path).c_str(), 0777), 0) << length;
    EXPECT_EQ(SetCurrentDirectoryA(path.c_str()) != 0, length <= MAX_PATH - 2) << length;
  }
}

// DOS device names name devices in every folder that exists, with any
// extension and in any case: NUL takes writes and reads as empty, the
// others cannot be opened, and lookups find a file of no size named as the
// device was written without its extension.
TEST_F(HeadlessFiles, DosDeviceNamesAreDevices) {
  ASSERT_EQ(mkdir((root + "/sub").c_str(), 0777), 0);
  const struct {
    const char* path;
    bool opens;         // _lcreat, _lopen for writing and reading
    const char* found;  // FindFirstFileA's name, or null for none
    bool folder;        // CreateDirectoryA answers success
  } cases[] = {
      {"D:\\NUL", true, "NUL", true},
      {"D:\\sub\\nul.txt", true, "nul", true},
      {"D:\\Nul.tar.gz", true, "Nul", true},
      {"D:\\nul .txt", true, "nul", true},
      {"D:\\NUL:", true, "NUL", true},
      {"D:\\con", false, "con", false},
      {"D:\\sub\\CON.log", false, "CON", false},
      {"D:\\prn", false, "prn", false},
      {"D:\\aux.h", false, "aux", false},
      {"D:\\COM1", false, "COM1", false},
      {"D:\\com9.txt", false, "com9", false},
      {"D:\\LPT1", false, "LPT1", false},
      {"D:\\lpt9.x", false, "lpt9", false},
      {"D:\\COM\xB9", false, "COM\xB9", false},  // superscripts 1 to 3 in code page 1252
      {"D:\\sub\\com\xB2.txt", false, "com\xB2", false},
      {"D:\\LPT\xB3 .log", false, "LPT\xB3", false},
      {"D:\\missing\\nul", false, nullptr, false},  // the folder must exist
  };
  for (const auto& c : cases) {
    HFILE file = _lcreat(c.path, 0);
    EXPECT_EQ(file != HFILE_ERROR, c.opens) << c.path;
    if (file != HFILE_ERROR) {
      EXPECT_EQ(_lwrite(file, "gone", 4), 4u) << c.path;
      FILETIME time = {0, 0x01D00000};
      EXPECT_TRUE(SetFileTime((HANDLE)(INT_PTR)file, nullptr, nullptr, &time));
      _lclose(file);
    }
    file = _lopen(c.path, OF_READ);
    EXPECT_EQ(file != HFILE_ERROR, c.opens) << c.path;
    if (file != HFILE_ERROR) {
      char byte;
      EXPECT_EQ(_lread(file, &byte, 1), 0u) << c.path;
      _lclose(file);
    }
    WIN32_FIND_DATAA data;
    HANDLE found = FindFirstFileA(c.path, &data);
    if (c.found) {
      ASSERT_NE(found, INVALID_HANDLE_VALUE) << c.path;
      EXPECT_STREQ(data.cFileName, c.found);
      EXPECT_EQ(data.nFileSizeLow, 0u);
      EXPECT_EQ(data.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_ARCHIVE) << c.path;
      FindClose(found);
    } else {
      EXPECT_EQ(found, INVALID_HANDLE_VALUE) << c.path;
    }
    EXPECT_EQ(CreateDirectoryA(c.path, nullptr) != 0, c.folder) << c.path;
  }
  // A wide call's name is a device by the same characters.
  const WCHAR lpt2[] = {'D', ':', '\\', 's', 'u', 'b', '\\', 'L', 'P', 'T', 0xB2, 0};
  EXPECT_EQ(CreateFileW(lpt2, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  // Nothing reached the host; names that only look like devices are files.
  EXPECT_EQ(system(("test -z \"$(ls -A '" + root + "/sub')\"").c_str()), 0);
  for (const char* name : {"D:\\NULL", "D:\\COM0", "D:\\LPT10", "D:\\ nul", "D:\\CONSOLE.txt",
                           "D:\\COM\xBC", "D:\\LPT\xB9\xB9"}) {
    HFILE file = _lcreat(name, 0);
    EXPECT_NE(file, HFILE_ERROR) << name;
    _lclose(file);
    struct stat info;
    EXPECT_EQ(stat(HostOf(name).c_str(), &info), 0) << name;
  }
  WIN32_FIND_DATAA data;
  EXPECT_EQ(FindFirstFileA("D:\\sub\\nul*", &data),
            INVALID_HANDLE_VALUE);  // patterns match files only
}

// Names are code page 1252 bytes to the program and UTF-8 on the host, and
// compare without regard to case beyond ASCII.
TEST_F(HeadlessFiles, NamesAreCodePage1252InsideAndUtf8OnTheHost) {
  HFILE file = _lcreat("D:\\caf\xE9 \x80\x81\x9C.txt", 0);
  ASSERT_NE(file, HFILE_ERROR);
  _lclose(file);
  struct stat info;
  EXPECT_EQ(stat((root + "/caf\u00e9 \u20ac\xc2\x81\u0153.txt").c_str(), &info), 0);

  WIN32_FIND_DATAA data;
  HANDLE found = FindFirstFileA("D:\\CAF\xC9 \x80\x81\x8C.TXT", &data);  // É and Œ
  ASSERT_NE(found, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "caf\xE9 \x80\x81\x9C.txt");
  FindClose(found);

  // Host names beyond the code page show '?' and match no ANSI name but
  // through a pattern; a byte that is no UTF-8 shows '?' too.
  ASSERT_EQ(mkdir((root + "/other").c_str(), 0777), 0);
  for (const char* name : {"\u0101.txt", "\xe9.bin"}) {
    ASSERT_EQ(system(("touch '" + root + "/other/" + name + "'").c_str()), 0);
  }
  EXPECT_EQ(FindFirstFileA("D:\\other\\a.txt", &data), INVALID_HANDLE_VALUE);
  found = FindFirstFileA("D:\\other\\*.txt", &data);
  ASSERT_NE(found, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "?.txt");
  FindClose(found);
  found = FindFirstFileA("D:\\other\\*.bin", &data);
  ASSERT_NE(found, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "?.bin");
  FindClose(found);

  // Folders: made in UTF-8, current directory and module path in 1252.
  ASSERT_TRUE(CreateDirectoryA("D:\\\xC0 la carte", nullptr));
  EXPECT_EQ(stat((root + "/\u00c0 la carte").c_str(), &info), 0);
  ASSERT_TRUE(SetCurrentDirectoryA("D:\\\xE0 LA CARTE"));
  char current[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof current, current), 0u);
  EXPECT_STREQ(current, "D:\\\xE0 LA CARTE");
  HeadlessSetImagePath((root + "/\u00c0 la carte/s\u00e9tup.exe").c_str());
  ASSERT_GT(GetModuleFileNameA(nullptr, current, sizeof current), 0u);
  EXPECT_STREQ(current, "D:\\\xC0 la carte\\s\xE9tup.exe");
}

}  // namespace
