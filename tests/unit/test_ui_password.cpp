// The password dialog on its own: shown only for encrypted entries, built
// from its own stored template, and what OK, an empty OK and Cancel leave
// in Password.
#include <gtest/gtest.h>

#include <string>

#include "archive/extract_state.h"
#include "codec/inflate.h"
#include "platform/headless/dialogs_control.h"
#include "platform/headless/headless_control.h"
#include "startup/driver.h"
#include "ui/dialog_ids.h"
#include "ui/password.h"

namespace {

class PasswordDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDriver();
    HeadlessReset();
    ResetExtractState();
    // Starting with no stored password lets the tests check that Cancel and failures leave
    // Password null or unchanged.
    ReleasePassword();
    static unsigned char window[WINDOW_ALLOC];
    ResetInflateState(window);
    // With an encrypted entry noted, AskPassword shows the dialog unless a test clears this.
    ExtractState.EntryEncrypted = 1;
  }
  void TearDown() override {
    ReleasePassword();
    ResetInflateState(nullptr);
    ResetDriver();
  }
  // Each queued step must be accepted and, after AskPassword returns 1 for OK or 0 for Cancel, all
  // must have been used, so a step the dialog never reached fails the test.
  static unsigned char Ask(std::initializer_list<const char*> steps) {
    for (const char* step : steps) EXPECT_TRUE(HeadlessQueueDialogStep(step)) << step;
    unsigned char answer = AskPassword(NULL);
    EXPECT_EQ(HeadlessPendingDialogSteps(), 0);
    return answer;
  }
};

TEST_F(PasswordDialog, NotShownWithoutEncryptedEntries) {
  ExtractState.EntryEncrypted = 0;
  // Nothing to decrypt: AskPassword answers 1 and writes nothing to the transcript.
  EXPECT_EQ(AskPassword(NULL), 1);
  EXPECT_EQ(HeadlessTranscriptCount(), 0);
}

TEST_F(PasswordDialog, TemplateGivesTheFourControls) {
  // Even a cancelled dialog leaves its title and item texts readable afterwards.
  EXPECT_EQ(Ask({"press:cancel"}), 0);
  EXPECT_STREQ(HeadlessDialogTitle(), "Kelvor Self-Extractor - Password");
  EXPECT_STREQ(
      HeadlessDialogItemText(IDC_PASSWORD_PROMPT),
      "This self-extracting Zip file is password protected.\n\nPlease type the &password:");
  EXPECT_TRUE(HeadlessDialogItemStyle(IDC_PASSWORD) & ES_PASSWORD);
  EXPECT_STREQ(HeadlessDialogItemText(IDOK), "OK");
  EXPECT_STREQ(HeadlessDialogItemText(IDCANCEL), "Cancel");
}

TEST_F(PasswordDialog, ConfirmReplacesAndCancelKeeps) {
  EXPECT_EQ(Ask({"press:ok", "set:password=first", "enter"}), 1);  // empty OK stays open
  ASSERT_NE(DialogState.Password, nullptr);
  EXPECT_STREQ(DialogState.Password, "first");
  // Escape returns 0 and keeps the earlier password "first".
  EXPECT_EQ(Ask({"set:password=other", "esc"}), 0);
  EXPECT_STREQ(DialogState.Password, "first");
  EXPECT_EQ(Ask({"set:password=second", "press:ok"}), 1);
  EXPECT_STREQ(DialogState.Password, "second");
  // The typed password must not appear in any transcript line.
  for (int i = 0; i < HeadlessTranscriptCount(); ++i)
    EXPECT_EQ(std::string(HeadlessTranscriptLine(i)).find("second"), std::string::npos);
}

TEST_F(PasswordDialog, LongPasswordKeepsItsFirst254Characters) {
  // 300 characters are typed; the stored password keeps only 254 of them.
  std::string typed = "set:password=" + std::string(300, 'k');
  EXPECT_EQ(Ask({typed.c_str(), "press:ok"}), 1);
  EXPECT_EQ(std::string(DialogState.Password), std::string(254, 'k'));
}

TEST_F(PasswordDialog, NoMemoryForTheTemplateBlockCancelsQuietly) {
  // The working block is taken first; fail only the global one after it.
  HeadlessFailAllocationNumber(2);
  // The allocation failure returns 0 like Cancel, shows no box and stores nothing.
  EXPECT_EQ(AskPassword(NULL), 0);
  EXPECT_EQ(HeadlessTranscriptCount(), 0);
  EXPECT_EQ(DialogState.Password, nullptr);
}

}  // namespace
