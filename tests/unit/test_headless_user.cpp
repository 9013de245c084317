// The scripted user and its transcript, memory blocks with failure
// injection, the environment and the process end.
#include <gtest/gtest.h>
#include <setjmp.h>
#include <string.h>

#include <string>

#include "platform/headless/headless_control.h"

namespace {

class HeadlessUser : public ::testing::Test {
 protected:
  // Resetting on both sides keeps queued answers, the transcript, hooks and settings from leaking
  // between tests.
  void SetUp() override { HeadlessReset(); }
  void TearDown() override { HeadlessReset(); }
};

TEST_F(HeadlessUser, EveryBoxIsOneTranscriptLine) {
  ASSERT_TRUE(HeadlessQueueAnswer("no"));
  ASSERT_TRUE(HeadlessQueueAnswer("Retry"));
  // "Maybe" names no button, so it is refused and only two answers are queued.
  EXPECT_FALSE(HeadlessQueueAnswer("Maybe"));
  // Any non-null owner appears as owner=dialog in the transcript, and a null one as owner=none.
  HWND owner = (HWND)(uintptr_t)0x1234;
  EXPECT_EQ(MessageBoxA(owner, "Replace \"a.txt\"?\nReally", "Kelvor Self-Extractor",
                        MB_YESNOCANCEL | MB_ICONQUESTION),
            IDNO);
  // Retry is not offered by an OK box: the default button is taken.
  EXPECT_EQ(MessageBoxA(nullptr, "C:\\path\ttab", "T", MB_OK | MB_TASKMODAL), IDOK);
  // Nothing scripted: the default button (here the second).
  EXPECT_EQ(MessageBoxA(owner, "Disk?", "Kelvor Self-Extractor",
                        MB_ABORTRETRYIGNORE | MB_ICONWARNING | MB_DEFBUTTON2),
            IDRETRY);
  // With the queue empty, an OK/Cancel box takes its first button, OK.
  EXPECT_EQ(MessageBoxA(nullptr, "x", "y", MB_OKCANCEL | MB_ICONERROR), IDOK);

  // Each line escapes quotes as \", newlines as \n and tabs as \x09.
  ASSERT_EQ(HeadlessTranscriptCount(), 4);
  EXPECT_STREQ(HeadlessTranscriptLine(0),
               "box caption=\"Kelvor Self-Extractor\" text=\"Replace \\\"a.txt\\\"?\\nReally\" "
               "buttons=Yes,No,Cancel icon=question owner=dialog answer=No");
  EXPECT_STREQ(HeadlessTranscriptLine(1),
               "box caption=\"T\" text=\"C:\\path\\x09tab\" buttons=OK icon=none owner=none "
               "modal=task answer=OK not-offered=Retry");
  EXPECT_STREQ(HeadlessTranscriptLine(2),
               "box caption=\"Kelvor Self-Extractor\" text=\"Disk?\" buttons=Abort,Retry,Ignore "
               "icon=warning owner=dialog answer=Retry unscripted");
  EXPECT_STREQ(
      HeadlessTranscriptLine(3),
      "box caption=\"y\" text=\"x\" buttons=OK,Cancel icon=error owner=none answer=OK unscripted");
  // Reading past the last line yields null. Both queued answers were consumed, including Retry,
  // which was refused by the OK box.
  EXPECT_EQ(HeadlessTranscriptLine(4), nullptr);
  EXPECT_EQ(HeadlessPendingAnswers(), 0);
}

// The hook runs before the answer is taken, so it can change the disk and
// answer for the user.
void InsertNextDisk(HWND, const char* text, const char*, UINT) {
  // Only boxes asking for a disk get an answer queued. Others fall back to their default button.
  if (strstr(text, "Insert disk")) HeadlessQueueAnswer("Retry");
}

TEST_F(HeadlessUser, BoxHookActsBeforeTheAnswer) {
  HeadlessSetMessageBoxHook(InsertNextDisk);
  EXPECT_EQ(MessageBoxA(nullptr, "Insert disk number 2.", "K", MB_ABORTRETRYIGNORE), IDRETRY);
  EXPECT_EQ(MessageBoxA(nullptr, "Other", "K", MB_ABORTRETRYIGNORE), IDABORT);
}

TEST_F(HeadlessUser, EchoWritesEachLineAsItIsMade) {
  char buffer[256] = {};
  FILE* stream = fmemopen(buffer, sizeof buffer, "w");
  // Each transcript line is also written to the stream, followed by a newline, at the moment it is
  // made.
  HeadlessEchoTranscript(stream);
  MessageBoxA(nullptr, "hi", "cap", MB_OK);
  EXPECT_STREQ(
      buffer,
      "box caption=\"cap\" text=\"hi\" buttons=OK icon=none owner=none answer=OK unscripted\n");
  // Echo is turned off before the stream is closed.
  HeadlessEchoTranscript(nullptr);
  fclose(stream);
}

TEST_F(HeadlessUser, BlocksAreZeroedOnRequestAndFailOnDemand) {
  // Counts are compared with this starting value, not with zero.
  int before = HeadlessLiveBlocks();
  unsigned char* local = (unsigned char*)LocalAlloc(LMEM_ZEROINIT, 100);
  ASSERT_NE(local, nullptr);
  for (int i = 0; i < 100; i++) ASSERT_EQ(local[i], 0);
  HGLOBAL movable = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 1024);
  unsigned char* block = (unsigned char*)GlobalLock(movable);
  ASSERT_NE(block, nullptr);
  EXPECT_NE((void*)block, movable);  // a movable handle is not the block
  EXPECT_EQ(GlobalHandle(block), movable);
  EXPECT_EQ(block[1023], 0);
  // The last unlock returns FALSE, as in Win32, once the lock count reaches zero.
  EXPECT_FALSE(GlobalUnlock(movable));
  EXPECT_EQ(HeadlessLiveBlocks(), before + 2);
  // The free calls return null on success.
  EXPECT_EQ(GlobalFree(movable), nullptr);
  EXPECT_EQ(LocalFree(local), nullptr);
  EXPECT_EQ(HeadlessLiveBlocks(), before);

  // Allocations are counted from this call across both Local and Global calls, so only the second
  // one fails.
  HeadlessFailAllocationNumber(2);
  void* first = LocalAlloc(LMEM_ZEROINIT, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(GlobalAlloc(GMEM_ZEROINIT, 8), nullptr);
  void* third = LocalAlloc(LMEM_ZEROINIT, 8);
  EXPECT_NE(third, nullptr);
  // Only requests of exactly this size fail, so the 2068-byte request below succeeds.
  HeadlessFailAllocationSize(32776);
  EXPECT_EQ(LocalAlloc(LMEM_ZEROINIT, 32776), nullptr);
  void* other = LocalAlloc(LMEM_ZEROINIT, 2068);
  EXPECT_NE(other, nullptr);
  LocalFree(first);
  LocalFree(third);
  LocalFree(other);
}

TEST_F(HeadlessUser, EnvironmentFollowsTheBufferRules) {
  char buffer[8];
  HeadlessSetEnv("TMP", "D:\\T");
  // The name is matched without regard to case. The result is the length without the terminator.
  EXPECT_EQ(GetEnvironmentVariableA("tmp", buffer, sizeof buffer), 4u);
  EXPECT_STREQ(buffer, "D:\\T");
  HeadlessSetEnv("TEMP", "D:\\longer-than-eight");
  strcpy(buffer, "keep");
  // "D:\longer-than-eight" has 20 characters, so 21 bytes are needed. The buffer is left
  // untouched.
  EXPECT_EQ(GetEnvironmentVariableA("TEMP", buffer, sizeof buffer), 21u);  // size needed
  EXPECT_STREQ(buffer, "keep");
  HeadlessSetEnv("HOME", nullptr);  // hides the host's variable
  EXPECT_EQ(GetEnvironmentVariableA("HOME", buffer, sizeof buffer), 0u);
  HeadlessSetWindowsDirectory("C:\\WINNT");
  EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), 9u);  // 8 characters do not fit in 8 bytes
  char larger[9];
  // When the string fits, the length without the terminator is returned.
  EXPECT_EQ(GetWindowsDirectoryA(larger, sizeof larger), 8u);
  EXPECT_STREQ(larger, "C:\\WINNT");
}

TEST_F(HeadlessUser, SystemSettingsAndAbsentShell) {
  EXPECT_EQ(GetACP(), 1252u);
  // The mask keeps the high bit, which is clear for NT, and the low byte, the major version.
  EXPECT_EQ(GetVersion() & 0x800000FFu, 5u);  // NT, major 5
  HeadlessSetVersion(0x80000004u);            // a non-NT system, major 4
  EXPECT_EQ(GetVersion(), 0x80000004u);
  EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX), 0u);
  // SetErrorMode returned the previous mode, 0. 32769 is SEM_FAILCRITICALERRORS (1) combined with
  // SEM_NOOPENFILEERRORBOX (0x8000).
  EXPECT_EQ(HeadlessErrorMode(), 32769u);
  EXPECT_EQ(LoadLibraryA("Shell32.dll"), nullptr);
  EXPECT_NE(LoadCursorA(nullptr, IDC_WAIT), LoadCursorA(nullptr, IDC_ARROW));
  // -128 sets the high bit, which marks the key as down. Keys never set read 0.
  HeadlessSetKeyState(VK_SHIFT, -128);
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  EXPECT_EQ(GetKeyState(VK_CONTROL), 0);

  char value[64];
  LONG size = sizeof value;
  EXPECT_NE(RegQueryValueA(HKEY_CLASSES_ROOT, "kelvor\\shell\\open\\command", value, &size),
            ERROR_SUCCESS);
  HeadlessSetClassesRootValue("kelvor\\shell\\open\\command", "Z:\\bin\\arc.exe %1");
  // The value takes 18 bytes, so a size of 4 gives ERROR_MORE_DATA. The key path is matched
  // without regard to case.
  size = 4;
  EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "Kelvor\\Shell\\Open\\Command", value, &size),
            ERROR_MORE_DATA);
  size = sizeof value;
  EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "kelvor\\shell\\open\\command", value, &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(value, "Z:\\bin\\arc.exe %1");
  // The size includes the terminator: 17 characters plus 1.
  EXPECT_EQ(size, 18);
}

jmp_buf ExitJump;
UINT ExitCode;
// The hook never returns. It jumps back into the test so the test process keeps running.
void CatchExit(UINT code) {
  ExitCode = code;
  longjmp(ExitJump, 1);
}

TEST_F(HeadlessUser, ExitProcessEndsThroughTheHook) {
  HeadlessSetExitHook(CatchExit);
  // The value 99 marks the hook as not yet run.
  ExitCode = 99;
  // setjmp returns 0 the first time. After the longjmp it returns 1, so ExitProcess is not called
  // a second time.
  if (!setjmp(ExitJump)) ExitProcess(0);
  EXPECT_EQ(ExitCode, 0u);
}

}  // namespace
