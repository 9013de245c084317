// Temporary-folder mode on the headless file layer: the run's folder is a
// new one (a name taken already is stepped over, never reused), and its
// removal takes everything in it, read-only or not, removes links as links
// without reaching through them, and leaves a file in use with its folders.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/headless/headless_control.h"
#include "startup/driver.h"
#include "startup/temp_folder.h"

namespace {

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    char pattern[] = "/tmp/temp-folder-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    ASSERT_TRUE(HeadlessMapDrive('D', root.c_str(), DRIVE_FIXED));
    mkdir((root + "/tmp").c_str(), 0777);
    mkdir((root + "/outside").c_str(), 0777);
    Write("outside/keep.txt");
    HeadlessSetTempPath("D:\\tmp");
    memset(&DriverState, 0, sizeof DriverState);
  }
  void TearDown() override {
    HeadlessHoldFile(nullptr);
    HeadlessReset();
    ASSERT_EQ(system(("chmod -R u+w '" + root + "'; rm -rf '" + root + "'").c_str()), 0);
  }
  void Write(const std::string& name) {
    FILE* file = fopen((root + "/" + name).c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("x", file);
    fclose(file);
  }
  bool Exists(const std::string& name) {
    struct stat info;
    return lstat((root + "/" + name).c_str(), &info) == 0;
  }
  std::string root;
};

TEST_F(TempFolder, MakesANewFolderSteppingOverTakenNames) {
  // The headless clock's first reading is 0x1010: that name is taken.
  mkdir((root + "/tmp/ksx00001010").c_str(), 0777);
  Write("tmp/ksx00001010/other.txt");
  ASSERT_EQ(MakeTempFolder(), 1);
  EXPECT_STREQ(DriverState.TempFolder, "D:\\tmp\\ksx00001011");
  EXPECT_TRUE(Exists("tmp/ksx00001011"));
  RemoveTempFolder();
  EXPECT_FALSE(Exists("tmp/ksx00001011"));
  EXPECT_TRUE(Exists("tmp/ksx00001010/other.txt"));  // another run's folder stays
  RemoveTempFolder();                                // once only
  EXPECT_TRUE(Exists("tmp/ksx00001010/other.txt"));

  HeadlessSetTempPath("D:\\missing");
  EXPECT_EQ(MakeTempFolder(), 0);
  EXPECT_EQ(DriverState.TempFolderMade, 0);
}

TEST_F(TempFolder, RemovesEverythingButNeverThroughALink) {
  std::string run = root + "/tmp/run";
  ASSERT_EQ(system(("mkdir -p '" + run + "/a/b' '" + run + "/ro' && touch '" + run +
                    "/a/b/f.txt' '" + run + "/a/\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt' '" + run +
                    "/ro/r.txt' && chmod a-w '" + run + "/ro/r.txt' '" + run + "/ro'")
                       .c_str()),
            0);
  ASSERT_EQ(symlink((root + "/outside").c_str(), (run + "/a/dirlink").c_str()), 0);
  ASSERT_EQ(symlink((root + "/outside/keep.txt").c_str(), (run + "/filelink").c_str()), 0);
  ASSERT_EQ(symlink((root + "/nothing").c_str(), (run + "/dangling").c_str()), 0);
  RemoveTree("D:\\tmp\\run");
  EXPECT_FALSE(Exists("tmp/run"));
  EXPECT_TRUE(Exists("outside/keep.txt"));
}

TEST_F(TempFolder, LeavesAFileInUseAndItsFolders) {
  ASSERT_EQ(system(("mkdir -p '" + root + "/tmp/run/busy' '" + root + "/tmp/run/free'").c_str()),
            0);
  Write("tmp/run/busy/held.dll");
  Write("tmp/run/busy/other.txt");
  Write("tmp/run/free/f.txt");
  ASSERT_EQ(HeadlessHoldFile("D:\\tmp\\run\\busy\\held.dll"), 1);
  RemoveTree("D:\\tmp\\run");
  EXPECT_TRUE(Exists("tmp/run/busy/held.dll"));
  EXPECT_FALSE(Exists("tmp/run/busy/other.txt"));
  EXPECT_FALSE(Exists("tmp/run/free"));
}

}  // namespace
