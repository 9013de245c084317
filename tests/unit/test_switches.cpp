// The command line: the "-info" test and the AUTO / NOAUTO switches with the
// optional folder, including the refusal of a folder that does not fit.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "archive/extract_state.h"
#include "codec/inflate.h"
#include "platform/headless/headless_control.h"
#include "base/abort.h"
#include "startup/driver.h"
#include "startup/message_pool.h"
#include "startup/switches.h"

namespace {

// Fixture that puts the driver, the headless platform, the extract state and the decoder back to
// their start before each test, so no case sees another's AutoMode, folder or transcript.
class Switches : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDriver();
    HeadlessReset();
    ResetExtractState();
    ResetInflateState(static_cast<unsigned char*>(GlobalAlloc(GPTR, WINDOW_ALLOC)));
    // A nonzero return from SFX_SETJMP means an abort jumped back here during LoadMessagePool,
    // which the test reports as the pool failing to load instead of going on with no messages.
    if (SFX_SETJMP(BaseState.AbortPoint)) FAIL() << "the pool did not load";
    LoadMessagePool();
  }
  void TearDown() override { ResetDriver(); }
};

// HasInfoOption gives 1 only for a lower-case "-info" with whitespace or a line end on both sides
// and outside quotes; an unclosed quote before it hides it too, so "\"a -info" gives 0.
TEST(InfoOption, IsAWordOfItsOwnOutsideQuotesAndWithCase) {
  struct Case {
    const char* tail;
    int found;
  } cases[] = {
      // clang-format off
      {"-info", 1},          {" -info", 1},             {"-info ", 1},
      {"/AUTO x -info", 1},  {"-info /AUTO x", 1},      {"a\t-info\tb", 1},
      {"\"a b\" -info", 1},  {"x-infoy", 0},            {"x-info", 0},
      {"-infoy", 0},         {"/AUTO C:\\a-info", 0},    {"/AUTO C:\\time-info\\out", 0},
      {"\"-info\"", 0},      {"/AUTO \"C:\\a -info\"", 0}, {"\"a -info", 0},
      {"-Info", 0},          {"-INFO", 0},              {"-inf", 0},
      {"", 0},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(HasInfoOption(c.tail), c.found) << c.tail;
}

// Every case first restores DestFolder to "D:\HEADER", so an unchanged folder proves ParseSwitches
// wrote none; a tail that starts no known switch keeps the preset mode, and "/AUTOMATIC" takes its
// rest "MATIC" as the folder.
TEST_F(Switches, SetOrClearUnattendedModeAndTakeTheFolder) {
  struct Case {
    int presetAuto;
    const char* tail;
    int autoMode;
    const char* folder;  // DestFolder starts as "D:\HEADER"
  } cases[] = {
      {0, "/auto", 1, "D:\\HEADER"},
      {0, "/Auto", 1, "D:\\HEADER"},
      {0, "-AUTO", 1, "D:\\HEADER"},
      {0, " /AUTO", 1, "D:\\HEADER"},  // behind a quoted program name
      {0, "-Info", 0, "D:\\HEADER"},
      {0, "-INFO", 0, "D:\\HEADER"},
      {1, "/NOAUTO", 0, "D:\\HEADER"},
      {0, "/NOAUTO", 0, "D:\\HEADER"},
      {1, "/noautomatic", 0, "D:\\HEADER"},
      {0, "/AUTO C:\\My Files", 1, "C:\\My Files"},
      {0, "/AUTO   \"C:\\My Files\" more words", 1, "C:\\My Files"},
      {0, "/AUTO \"C:\\open", 1, "C:\\open"},
      {0, "/AUTOMATIC", 1, "MATIC"},
      {0, "/autoC:\\x", 1, "C\x1A\\X"},   // the colon loses bit 5 too
      {0, "x-y /AUTO", 0, "D:\\HEADER"},  // the first introducer captures the scan
      {1, "/AU", 1, "D:\\HEADER"},        // too short to be examined
      {1, "/FOO", 1, "D:\\HEADER"},
      {0, "no switch at all", 0, "D:\\HEADER"},
  };
  for (const Case& c : cases) {
    lstrcpynA(ExtractState.DestFolder, "D:\\HEADER", PATH_BUFFER_SIZE);
    // ParseSwitches writes into the tail, so each case gets its own writable copy.
    std::string tail = c.tail;
    ParseSwitches(&tail[0], c.presetAuto);
    EXPECT_EQ(DriverState.AutoMode, c.autoMode) << c.tail;
    EXPECT_STREQ(ExtractState.DestFolder, c.folder) << c.tail;
  }
  // No case may raise a message box.
  EXPECT_EQ(HeadlessTranscriptCount(), 0);
}

// Only the switch word is upper-cased in place; the folder keeps its case in the tail and in
// DestFolder.
TEST_F(Switches, UpperCaseOnlyTheSwitchWord) {
  char tail[] = "/auto c:\\dir";
  ParseSwitches(tail, 0);
  EXPECT_STREQ(tail, "/AUTO c:\\dir");
  EXPECT_STREQ(ExtractState.DestFolder, "c:\\dir");
}

// 260 characters is the longest folder accepted; it is taken whole and AutoMode is set.
TEST_F(Switches, AFolderOfAtMost260CharactersIsTaken) {
  std::string folder(260, 'a');
  std::string tail = "/AUTO " + folder;
  ParseSwitches(&tail[0], 0);
  EXPECT_EQ(DriverState.AutoMode, 1);
  EXPECT_EQ(std::string(ExtractState.DestFolder), folder);

  // Only the quoted part counts when the rest of the line is long.
  std::string quoted = "/AUTO \"C:\\short\" " + std::string(400, 'b');
  // The closing quote ends the folder, so the 400 characters after it do not count towards the 260
  // limit.
  ParseSwitches(&quoted[0], 0);
  EXPECT_STREQ(ExtractState.DestFolder, "C:\\short");
  EXPECT_EQ(HeadlessTranscriptCount(), 0);
}

// A 261-character folder, with or without quotes, clears even a preset AutoMode, keeps the old
// DestFolder and shows exactly one error box.
TEST_F(Switches, ALongerFolderIsRefusedWithoutUnattendedMode) {
  for (const char* quote : {"", "\""}) {
    HeadlessClearTranscript();
    lstrcpynA(ExtractState.DestFolder, "D:\\HEADER", PATH_BUFFER_SIZE);
    std::string tail = std::string("/AUTO ") + quote + std::string(261, 'a') + quote;
    ParseSwitches(&tail[0], 1);  // preset by the builder's flag
    EXPECT_EQ(DriverState.AutoMode, 0) << quote;
    EXPECT_STREQ(ExtractState.DestFolder, "D:\\HEADER");
    // ASSERT so that the line read below is sure to exist.
    ASSERT_EQ(HeadlessTranscriptCount(), 1);
    std::string line = HeadlessTranscriptLine(0);
    EXPECT_NE(line.find("caption=\"Kelvor Self-Extractor\""), std::string::npos) << line;
    EXPECT_NE(line.find("text=\"Error in folder name specfied on the command line.\""),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("icon=error"), std::string::npos) << line;
  }
}

}  // namespace
