// Starting other programs: the archiver's command line from its registry
// value, the notice when it is not there, the command runner's refusals.
// Program starts are recorded in the transcript by the headless platform.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "archive/extract_state.h"
#include "codec/inflate.h"
#include "platform/headless/dialogs_control.h"
#include "platform/headless/headless_control.h"
#include "startup/driver.h"
#include "startup/message_pool.h"
#include "startup/sfx_header.h"
#include "ui/launch.h"

namespace {

// Classes-root key whose value holds the archiver's command; each test sets it through the
// headless layer.
const char kKey[] = "kelvor\\shell\\open\\command";
// Only the start of the box text, with no closing quote, so the rest of the message may vary.
const char kNotFound[] = "text=\"Kelvor not found on your system.";

// Fixture with a known program path, C:\DISKS\SETUP.EXE, which every expected command line quotes,
// and a zeroed header, so no flag is set unless a test sets it.
class Launch : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDriver();
    HeadlessReset();
    ResetExtractState();
    // Static so the window outlives SetUp; TearDown hands the decoder nullptr so it does not keep
    // the window between tests.
    static unsigned char window[WINDOW_ALLOC];
    ResetInflateState(window);  // the decoder's window, as the driver would take it
    LoadMessagePool();
    memset(SfxHeader, 0, sizeof SfxHeader);
    AssumeSelfPath("C:\\DISKS\\SETUP.EXE");
  }
  void TearDown() override {
    ResetInflateState(nullptr);
    ResetDriver();
  }

  // Stores the flags in the header's four flag bytes, lowest first: 0x00000102 becomes 0x02, 0x01,
  // 0, 0.
  static void SetFlags(uint32_t flags) {
    for (int i = 0; i < 4; ++i) SfxHeader[SFXH_FLAGS + i] = (unsigned char)(flags >> (8 * i));
  }
  // Checks for exactly one transcript line and returns it, or "" when there is none, so a wrong
  // count does not also read a missing line.
  static std::string Only() {
    EXPECT_EQ(HeadlessTranscriptCount(), 1);
    return HeadlessTranscriptCount() ? HeadlessTranscriptLine(0) : "";
  }
};

// The command is the registry value cut at its first space, then a space and the quoted self path;
// SFX_SPANNED swaps the path's extension for ".zip" unless SFX_VOLUME_EXE is also set.
TEST_F(Launch, ArchiverCommandLineFromTheRegistryValue) {
  struct Case {
    const char* value;
    uint32_t flags;
    const char* line;
  } cases[] = {
      {"C:\\Program Files\\KV\\kv.exe \"%1\"", 0, "C:\\Program \\\"C:\\DISKS\\SETUP.EXE\\\""},
      {"C:\\KV\\KV.EXE", 0, "C:\\KV\\KV.EXE \\\"C:\\DISKS\\SETUP.EXE\\\""},
      {"kv.exe /x", SFX_SPANNED, "kv.exe \\\"C:\\DISKS\\SETUP.zip\\\""},
      {"kv.exe", SFX_SPANNED | SFX_VOLUME_EXE, "kv.exe \\\"C:\\DISKS\\SETUP.EXE\\\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    HeadlessClearTranscript();
    HeadlessSetClassesRootValue(kKey, c.value);
    SetFlags(c.flags);
    EXPECT_EQ(RunArchiver(), 1);
    // Quotes inside the transcript line appear escaped as \", so the whole line must match.
    EXPECT_EQ(Only(), std::string("run command=\"") + c.line + "\" show=1 answer=33");
  }
}

// With no registry value RunArchiver returns 0 and shows the notice with OK and no icon; a Shift
// state with its high bit set gives the same notice even when the value exists.
TEST_F(Launch, NoticeWhenNotRegisteredOrShiftIsHeld) {
  EXPECT_EQ(RunArchiver(), 0);
  std::string box = Only();
  EXPECT_NE(box.find(kNotFound), std::string::npos) << box;
  EXPECT_NE(box.find("buttons=OK icon=none"), std::string::npos) << box;

  HeadlessClearTranscript();
  HeadlessSetClassesRootValue(kKey, "kv.exe");
  HeadlessSetKeyState(VK_SHIFT, (SHORT)0x8000);
  EXPECT_EQ(RunArchiver(), 0);
  EXPECT_NE(Only().find(kNotFound), std::string::npos);
}

TEST_F(Launch, OverlongCommandLinesAreNotStarted) {
  // 263 characters fit the archiver's buffer; one more does not.
  std::string program(263 - 3 - (int)strlen(SelfPath), 'p');
  HeadlessSetClassesRootValue(kKey, program.c_str());
  EXPECT_EQ(RunArchiver(), 1);
  EXPECT_EQ(Only().compare(0, 12, "run command="), 0);

  HeadlessClearTranscript();
  program += "q";
  HeadlessSetClassesRootValue(kKey, program.c_str());
  // One character more: nothing starts, and the box reports error 0 with the whole command line.
  EXPECT_EQ(RunArchiver(), 0);
  std::string box = Only();
  EXPECT_NE(box.find("text=\"Error 0 running command " + program + " \\\"C:\\DISKS"),
            std::string::npos)
      << box;

  HeadlessClearTranscript();
  // A 700-character command is refused in WinExec mode as well; the message names the command but
  // not the parameters.
  std::string command(700, 'c'), params(39, 'x');
  EXPECT_EQ(RunCommand(command.c_str(), params.c_str(), RUN_WINEXEC, NULL), 0);
  box = Only();
  EXPECT_NE(box.find("text=\"Error 0 running command " + command + "\""), std::string::npos) << box;
}

TEST_F(Launch, WinExecAnsweringZeroIsNoStart) {
  HeadlessSetClassesRootValue(kKey, "kv.exe");
  // Codes 1 to 31 are failures of WinExec, yet count as started; only 0 does not.
  HeadlessSetLaunchAnswers(-1, 2, -1);
  EXPECT_EQ(RunArchiver(), 1);
  HeadlessSetLaunchAnswers(-1, 0, -1);
  HeadlessClearTranscript();
  EXPECT_EQ(RunArchiver(), 0);
  // A start is still recorded, yet RunArchiver returns 0 and shows no box.
  EXPECT_EQ(Only().compare(0, 12, "run command="), 0);  // no message either
}

// The after-unzip command: the association lookup gets the command's folder
// part, the start gets the whole command, the parameters and the verb.
TEST_F(Launch, CommandThroughItsAssociation) {
  // The lookup gets the part after the last backslash as the file and the part before it as the
  // folder, keeping a root backslash ("C:\" from "C:\setup.inf") and giving an empty folder when
  // there is no backslash; shell is null where only the lookup line is checked.
  struct Case {
    const char* command;
    const char* params;
    uint32_t flags;
    const char* find;
    const char* shell;
  } cases[] = {
      {"C:\\DATA\\readme.txt", "", 0, "find file=\"readme.txt\" dir=\"C:\\DATA\"",
       "shell verb=none file=\"C:\\DATA\\readme.txt\" params=\"\" dir=\"\" show=1"},
      {"C:\\setup.inf", "/q", SFX_INSTALL_VERB, "find file=\"setup.inf\" dir=\"C:\\\"",
       "shell verb=\"Install\" file=\"C:\\setup.inf\" params=\"/q\" dir=\"\" show=1"},
      {"..\\go.bat", "", 0, "find file=\"go.bat\" dir=\"..\\\"", nullptr},
      {"\\\\srv\\x.doc", "", 0, "find file=\"x.doc\" dir=\"\\\\srv\"", nullptr},
      {"readme.txt", "", 0, "find file=\"readme.txt\" dir=\"\"", nullptr},
  };
  // Lookup answers 42 and the start answers 50; RunCommand returns the start's answer and also
  // stores it in result.
  HeadlessSetLaunchAnswers(42, -1, 50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    HeadlessClearTranscript();
    SetFlags(c.flags);
    INT_PTR result = 0;
    EXPECT_EQ(RunCommand(c.command, c.params, &result, NULL), 50);
    EXPECT_EQ(result, 50);
    // One line for the lookup, then one for the start.
    ASSERT_EQ(HeadlessTranscriptCount(), 2);
    EXPECT_EQ(std::string(HeadlessTranscriptLine(0)), std::string(c.find) + " answer=42");
    if (c.shell) {
      EXPECT_EQ(std::string(HeadlessTranscriptLine(1)), std::string(c.shell) + " answer=50");
    }
  }
}

// Lookup answers 31, 2 and 32 all stop before any start and leave result at 7; 31 alone gets the
// no-association text with an error icon.
TEST_F(Launch, FailedLookupOrStartIsReported) {
  struct Case {
    int find, shell;
    INT_PTR stored;  // what the result place holds afterwards (7: untouched)
    const char* text;
    int lines;
  } cases[] = {
      {31, 50, 7,
       "text=\"Cannot use command file C:\\DATA\\readme.xyz\\nWindows does not have a "
       "program associated to run with it.\" buttons=OK icon=error",
       2},
      {2, 50, 7, "text=\"Error 2 running command C:\\DATA\\readme.xyz\" buttons=OK icon=none", 2},
      {32, 50, 7, "text=\"Error 32 running command C:\\DATA\\readme.xyz\" buttons=OK icon=none", 2},
      {42, 5, 5, "text=\"Error 5 running command C:\\DATA\\readme.xyz\" buttons=OK icon=none", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.find);
    HeadlessClearTranscript();
    HeadlessSetLaunchAnswers(c.find, -1, c.shell);
    INT_PTR result = 7;
    EXPECT_EQ(RunCommand("C:\\DATA\\readme.xyz", "", &result, NULL), 0);
    EXPECT_EQ(result, c.stored);
    ASSERT_EQ(HeadlessTranscriptCount(), c.lines);
    // The box is always the last line: after the lookup, or after the lookup and the start.
    std::string box = HeadlessTranscriptLine(c.lines - 1);
    EXPECT_NE(box.find(c.text), std::string::npos) << box;
  }
}

}  // namespace
