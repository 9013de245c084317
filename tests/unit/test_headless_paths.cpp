// The headless drive table: Windows paths to host paths and back, the
// current directory, the module's own path, drive types and volume labels.
#include <gtest/gtest.h>
#include <stdio.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/headless/headless_control.h"

namespace {

class HeadlessPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    char pattern[] = "/tmp/headless-paths-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    ASSERT_EQ(mkdir((root + "/Data").c_str(), 0777), 0);
    ASSERT_TRUE(HeadlessMapDrive('D', root.c_str(), DRIVE_FIXED));
  }
  void TearDown() override {
    HeadlessReset();
    std::string command = "rm -rf '" + root + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  std::string Host(const char* windowsPath) {
    char buffer[1024];
    if (!HeadlessHostPath(windowsPath, buffer, sizeof buffer)) return "<none>";
    return buffer;
  }
  std::string root;
};

TEST_F(HeadlessPaths, WindowsPathsResolveThroughTheDriveTable) {
  ASSERT_TRUE(SetCurrentDirectoryA("D:\\Data"));
  const struct {
    const char* windows;
    std::string host;
  } cases[] = {
      {"Z:\\tmp\\out", "/tmp/out"},
      {"z:/tmp/out/", "/tmp/out"},
      {"Z:\\", "/"},
      {"D:\\data\\new.txt",
       root + "/Data/new.txt"},              // existing folder found without regard to case
      {"D:\\Data\\..\\..\\x", root + "/x"},  // ".." stops at the drive's root
      {"D:\\Data\\.\\a\\..\\b", root + "/Data/b"},
      {"D:\\Data. \\name. .", root + "/Data/name"},  // trailing dots and blanks dropped
      {"file.txt", root + "/Data/file.txt"},         // relative to the current directory
      {"\\top", root + "/top"},                      // rooted on the current drive
      {"D:rel", root + "/Data/rel"},                 // drive-relative, current drive
      {"Z:rel", "/rel"},                             // drive-relative, other drive: its root
      {"C:\\WINDOWS", "<none>"},                     // unmapped
      {"\\\\server\\share\\f", "<none>"},            // network path
      {"", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Host(c.windows), c.host) << c.windows;
}

// Lookups are cached between calls; what changes on the host under them,
// and what the program creates itself, is still found.
TEST_F(HeadlessPaths, LookupsFollowChangesOnTheHost) {
  auto touch = [](const std::string& path) {
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    fclose(file);
  };
  WIN32_FIND_DATAA data;
  // Names made by the program, looked up in another case.
  ASSERT_TRUE(CreateDirectoryA("D:\\Data\\Made", nullptr));
  HFILE file = _lcreat("D:\\data\\made\\One.txt", 0);
  ASSERT_NE(file, HFILE_ERROR);
  _lclose(file);
  EXPECT_EQ(Host("D:\\DATA\\MADE\\ONE.TXT"), root + "/Data/Made/One.txt");
  EXPECT_EQ(Host("D:\\data\\made\\two.txt"), root + "/Data/Made/two.txt");  // missing: as written

  // A case variant added on the host after the folder was read.
  touch(root + "/Data/Made/Two.TXT");
  EXPECT_EQ(Host("D:\\data\\made\\two.txt"), root + "/Data/Made/Two.TXT");
  HANDLE found = FindFirstFileA("D:\\Data\\Made\\TWO.txt", &data);
  ASSERT_NE(found, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "Two.TXT");
  FindClose(found);

  // Changes on the host that leave the folder's modification time as it was,
  // as two changes within one tick of the file system's clock do.
  struct stat folder;
  ASSERT_EQ(stat((root + "/Data/Made").c_str(), &folder), 0);
  auto keepTime = [&] {
    struct timespec times[2] = {folder.st_atim, folder.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, (root + "/Data/Made").c_str(), times, 0), 0);
  };
  EXPECT_EQ(Host("D:\\data\\made\\four.txt"), root + "/Data/Made/four.txt");
  touch(root + "/Data/Made/FOUR.txt");
  keepTime();
  EXPECT_EQ(Host("D:\\data\\made\\four.txt"), root + "/Data/Made/FOUR.txt");
  ASSERT_EQ(unlink((root + "/Data/Made/Two.TXT").c_str()), 0);
  keepTime();
  EXPECT_EQ(Host("D:\\data\\made\\two.txt"), root + "/Data/Made/two.txt");
  EXPECT_EQ(FindFirstFileA("D:\\Data\\Made\\TWO.txt", &data), INVALID_HANDLE_VALUE);

  // A folder already found, replaced on the host by one named in another case.
  ASSERT_EQ(system(("rm -rf '" + root + "/Data/Made'").c_str()), 0);
  ASSERT_EQ(mkdir((root + "/Data/MADE").c_str(), 0777), 0);
  EXPECT_EQ(FindFirstFileA("D:\\Data\\Made\\One.txt", &data), INVALID_HANDLE_VALUE);
  file = _lcreat("D:\\Data\\Made\\Three.txt", 0);
  ASSERT_NE(file, HFILE_ERROR);
  _lclose(file);
  struct stat info;
  EXPECT_EQ(stat((root + "/Data/MADE/Three.txt").c_str(), &info), 0);

  // A drive mapped anew resolves through its new folder.
  ASSERT_EQ(mkdir((root + "/Other").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((root + "/Other/data").c_str(), 0777), 0);
  touch(root + "/Other/data/Three.TXT");
  HeadlessMapDrive('D', (root + "/Other").c_str(), DRIVE_FIXED);
  EXPECT_EQ(Host("D:\\Data\\three.txt"), root + "/Other/data/Three.TXT");
}

TEST_F(HeadlessPaths, HostPathsTakeTheLongestMappedFolder) {
  char buffer[512];
  ASSERT_TRUE(HeadlessWindowsPath((root + "/Data/f.exe").c_str(), buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "D:\\Data\\f.exe");
  ASSERT_TRUE(HeadlessWindowsPath("/usr/bin", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "Z:\\usr\\bin");
  EXPECT_FALSE(HeadlessWindowsPath("/usr/bin", buffer, 5));  // does not fit
  HeadlessMapDrive('Z', nullptr, 0);
  EXPECT_FALSE(HeadlessWindowsPath("/usr/bin", buffer, sizeof buffer));
}

TEST_F(HeadlessPaths, CurrentDirectoryIsKeptInWindowsForm) {
  char buffer[512];
  ASSERT_TRUE(SetCurrentDirectoryA("D:/Data/"));
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 7u);
  EXPECT_STREQ(buffer, "D:\\Data");
  EXPECT_EQ(GetCurrentDirectoryA(7, buffer), 8u);  // too small: the size needed
  ASSERT_TRUE(SetCurrentDirectoryA(".."));
  GetCurrentDirectoryA(sizeof buffer, buffer);
  EXPECT_STREQ(buffer, "D:\\");
  EXPECT_FALSE(SetCurrentDirectoryA("D:\\missing"));
  FILE* file = fopen((root + "/plain").c_str(), "w");
  fclose(file);
  EXPECT_FALSE(SetCurrentDirectoryA("D:\\plain"));
  GetCurrentDirectoryA(sizeof buffer, buffer);
  EXPECT_STREQ(buffer, "D:\\");
}

TEST_F(HeadlessPaths, ModuleFileNameIsTheImageInDriveForm) {
  char buffer[512];
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof buffer), 0u);  // no image yet
  HeadlessSetImagePath((root + "/Data/setup.exe").c_str());
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof buffer), 17u);
  EXPECT_STREQ(buffer, "D:\\Data\\setup.exe");
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 5), 5u);  // cut and terminated
  EXPECT_STREQ(buffer, "D:\\D");
  HeadlessSetCommandLine("\"D:\\Data\\setup.exe\" -info");
  EXPECT_STREQ(GetCommandLineA(), "\"D:\\Data\\setup.exe\" -info");
}

TEST_F(HeadlessPaths, DriveTypesAndVolumeLabels) {
  HeadlessMapDrive('a', (root + "/Data").c_str(), DRIVE_REMOVABLE);
  EXPECT_EQ(GetDriveTypeA("A:\\"), (UINT)DRIVE_REMOVABLE);
  EXPECT_EQ(GetDriveTypeA("D:"), (UINT)DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA("Q:\\"), (UINT)DRIVE_NO_ROOT_DIR);

  char label[32] = "junk";
  ASSERT_TRUE(
      GetVolumeInformationA("A:", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_STREQ(label, "");  // no label file: an empty label
  FILE* file = fopen((root + "/Data/.windows-label").c_str(), "w");
  fputs("PKBACK# 002 and a long tail beyond thirty-two bytes\nsecond line\n", file);
  fclose(file);
  ASSERT_TRUE(
      GetVolumeInformationA("A:\\", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_STREQ(label, "PKBACK# 002 and a long tail bey");  // first line, cut to the buffer

  EXPECT_FALSE(
      GetVolumeInformationA("Q:", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
  HeadlessMapDrive('A', (root + "/no-disk").c_str(), DRIVE_REMOVABLE);  // folder missing: no disk
  EXPECT_FALSE(
      GetVolumeInformationA("A:", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
}

}  // namespace
