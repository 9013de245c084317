// The main dialog on whole runs of the program: what it shows at start, the
// default folder, the "&Unzip" command with its messages and endings, the
// default button, the meter timer, the abort question and the password.
#include "unit/ui_image.h"

#include "base/fatal.h"
#include "ui/dialog_ids.h"

using namespace ui_test;

namespace {

// Box text for an empty folder field, used both by the Unzip refusal and by unattended mode
// without a folder.
const char kNoFolder[] = "text=\"No folder specified.\"";
const char kAborted[] = "Unzip Aborted";

// Adds nothing to ProgramRun; it only names the tests of this file.
class MainDialogRun : public ProgramRun {};

// A 20-letter base name still appears in the prompt; 21 letters switch to "this self-extractor
// file". The title is the fixed caption plus the whole name unless both SFX_SETUP_TITLE and
// SFX_HAS_TITLE are set; then it is the header title, or "Setup" when that is empty.
TEST_F(MainDialogRun, PromptNamesShortBaseNamesAndTitleAlwaysTheWholeOne) {
  struct Case {
    const char* image;
    uint32_t flags;
    const char* title;
    const char* prompted;
    const char* wantTitle;
  } cases[] = {
      {"abcdefghijklmnopqrst.exe", 0, "", "abcdefghijklmnopqrst.exe",
       "Kelvor Self-Extractor - abcdefghijklmnopqrst.exe"},
      {"abcdefghijklmnopqrstu.exe", 0, "Custom", "this self-extractor file",
       "Kelvor Self-Extractor - abcdefghijklmnopqrstu.exe"},
      {"setup.exe", SFX_SETUP_TITLE | SFX_HAS_TITLE, "My Installer", "setup.exe", "My Installer"},
      {"setup.exe", SFX_SETUP_TITLE | SFX_HAS_TITLE, "", "setup.exe", "Setup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    // The fixture runs only once for the test, so every case resets the state by hand.
    ResetDriver();
    HeadlessReset();
    ResetExtractState();
    ImageRecipe recipe;
    recipe.flags = c.flags;
    recipe.title = c.title;
    recipe.folder = "C:\\out";
    // "press:close" closes the dialog without unzipping, so the run ends with 0.
    EXPECT_EQ(Run(recipe, {"press:close"}, c.image), 0);
    EXPECT_EQ(Item(IDC_PROMPT), std::string("To unzip all files in ") + c.prompted +
                                    " to the specified folder press the Unzip button.");
    EXPECT_STREQ(HeadlessDialogTitle(), c.wantTitle);
  }
}

// An empty header folder falls back to TMP, then TEMP, then the Windows TEMP folder; "." means the
// program's own folder.
TEST_F(MainDialogRun, FolderFieldStartsWithTheDefaultOrTheProgramsFolder) {
  struct Case {
    const char* name;
    const char* folder;  // header string
    const char* tmp;     // null: unset
    const char* temp;
    bool windowsTempIsFile;
    const char* field;  // "" for an empty field; "<prog>" for the program's folder
  };
  // Static so that the c_str() kept in cases stays valid; 261 characters is one more than the
  // limit, so TMP is skipped.
  static const std::string longValue(261, 'x');
  // One trailing backslash is dropped, except at a drive root ("C:\" stays); a double backslash or
  // a trailing slash stays as typed.
  const Case cases[] = {
      {"TMP with one trailing backslash", "", "C:\\TEMP\\", nullptr, false, "C:\\TEMP"},
      {"drive root", "", "C:\\", nullptr, false, "C:\\"},
      {"two backslashes", "", "\\\\", nullptr, false, "\\\\"},
      {"ends in two backslashes", "", "C:\\T\\\\", nullptr, false, "C:\\T\\\\"},
      {"trailing slash stays", "", "C:\\T/", nullptr, false, "C:\\T/"},
      {"empty TMP falls through to TEMP", "", "", "D:\\tmp\\", false, "D:\\tmp"},
      {"TMP over 260 falls through", "", longValue.c_str(), "C:\\t2", false, "C:\\t2"},
      {"Windows TEMP when neither is set", "", nullptr, nullptr, false, "C:\\WINDOWS\\TEMP"},
      {"Windows TEMP is a file", "", nullptr, nullptr, true, ""},
      {"dot is the program's folder", ".", "C:\\ignored", nullptr, false, "<prog>"},
      {"dot and backslash stay", ".\\", nullptr, nullptr, false, ".\\"},
      {"builder's folder stays", "C:\\Out\\", nullptr, nullptr, false, "C:\\Out\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // TearDown then SetUp gives every case a fresh root and a fresh platform.
    TearDown();
    SetUp();
    HeadlessSetEnv("TMP", c.tmp);
    HeadlessSetEnv("TEMP", c.temp);
    // A file at WINDOWS/TEMP stops that folder from being made, so the field stays empty.
    if (c.windowsTempIsFile) fclose(fopen((root_ + "/WINDOWS/TEMP").c_str(), "w"));
    ImageRecipe recipe;
    recipe.folder = c.folder;
    EXPECT_EQ(Run(recipe, {"press:close"}), 0);
    std::string want = c.field;
    // "." resolves to the run's current directory, which lies under the fixture's "prog" folder.
    if (want == "<prog>") {
      char current[300];
      GetCurrentDirectoryA(sizeof current, current);
      want = current;
      EXPECT_TRUE(Has(want, "prog")) << want;
    }
    EXPECT_EQ(Item(IDC_FOLDER), want);
    // When neither variable is set, the run creates WINDOWS/TEMP as a real directory on disk.
    if (std::string(c.name) == "Windows TEMP when neither is set") {
      struct stat st;
      EXPECT_EQ(stat((root_ + "/WINDOWS/TEMP").c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
    }
  }
}

// After the empty field is refused, Cancel is the default button, so the Enter step closes the
// dialog; OK stays enabled, and nothing is extracted.
TEST_F(MainDialogRun, EmptyFolderIsRefusedAndEnterThenMeansClose) {
  ImageRecipe recipe;
  recipe.folder = "C:\\out";
  EXPECT_EQ(Run(recipe, {"set:folder=", "press:unzip", "enter"}), 0);
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(Has(boxes[0], kNoFolder)) << boxes[0];
  EXPECT_TRUE(Has(boxes[0], "icon=error"));
  EXPECT_FALSE(Has(Transcript(), "do close unscripted")) << Transcript();  // Enter closed it
  EXPECT_EQ(HeadlessDialogDefaultId(), IDCANCEL);
  EXPECT_EQ(HeadlessDialogItemStyle(IDOK) & BS_TYPEMASK, BS_PUSHBUTTON);
  EXPECT_EQ(HeadlessDialogItemStyle(IDCANCEL) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(HeadlessDialogItemEnabled(IDOK), 1);
  EXPECT_FALSE(Exists("out"));
}

TEST_F(MainDialogRun, SeparatorHiddenInADoubleByteCharacterIsRefused) {
  HeadlessSetCodePage(932);
  ImageRecipe recipe;
  recipe.folder = "C:\\\x83\x5C";  // a Shift-JIS character whose trail byte is a backslash
  // The unsupported-characters box is the only box, so no extraction message follows it.
  EXPECT_EQ(Run(recipe, {"press:unzip", "press:close"}), 0);
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(Has(boxes[0],
                  "text=\"The selected folder contains unsupported\\ncharacters, "
                  "please choose a different folder.\" buttons=OK icon=error"))
      << boxes[0];
}

// "check:overwrite" sets OverwriteAll; the count appears both in a box and in status item 109.
TEST_F(MainDialogRun, SuccessfulRunShowsTheCountAndStaysOpen) {
  ImageRecipe recipe;
  recipe.folder = "C:\\out";
  EXPECT_EQ(Run(recipe, {"check:overwrite", "press:unzip", "show:status", "enter"}), 0);
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(Has(boxes[0], "text=\"2 file(s) unzipped successfully\" buttons=OK icon=none"));
  EXPECT_TRUE(Has(Transcript(), "item id=109 text=\"2 file(s) unzipped successfully\" visible=1"));
  EXPECT_EQ(ExtractState.OverwriteAll, 1u);
  EXPECT_TRUE(Exists("out/a.txt"));
  EXPECT_TRUE(Exists("out/b.txt"));
}

// SFX_AUTO with no steps: the run unzips and closes the dialog by itself, with no box and no
// unscripted close.
TEST_F(MainDialogRun, UnattendedModeUnzipsAndClosesWithoutABox) {
  ImageRecipe recipe;
  recipe.folder = "C:\\out";
  recipe.flags = SFX_AUTO;
  EXPECT_EQ(Run(recipe, {}), 0);
  EXPECT_TRUE(Boxes().empty()) << Transcript();
  EXPECT_FALSE(Has(Transcript(), "unscripted"));
  EXPECT_EQ(Item(IDC_STATUS), "2 file(s) unzipped successfully");
  EXPECT_TRUE(Exists("out/b.txt"));
}

// With no header folder and no usable Windows directory there is no default, so even unattended
// mode shows the no-folder box and waits for the close step.
TEST_F(MainDialogRun, UnattendedModeWithoutAFolderStaysOpen) {
  ImageRecipe recipe;
  recipe.flags = SFX_AUTO;
  HeadlessSetWindowsDirectory("Q:\\NOWHERE");  // no default folder either
  EXPECT_EQ(Run(recipe, {"press:close"}), 0);
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(Has(boxes[0], kNoFolder));
  EXPECT_TRUE(Has(Transcript(), "do press:close"));
}

// In every case Run returns ABORT_CANCELLED, the status reads "Unzip Aborted", the run closes the
// dialog itself, and b.txt is never written.
TEST_F(MainDialogRun, RunsThatEndEarlyShowUnzipAbortedAndClose) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    const char* question;  // the box that stopped the run
  } cases[] = {
      {"Cancel at the overwrite question", {"press:unzip", "answer:Cancel"}, "Overwrite file?"},
      {"Yes to the abort question after a click on Close",
       {"press:unzip", "click:close@0", "answer:Yes"},
       "text=\"Abort unzip operation?\" buttons=Yes,No icon=question"},
      {"Yes after a click on the caption",
       {"press:unzip", "click:caption@0", "answer:Yes"},
       "Abort unzip operation?"},
      {"Yes after a key press",
       {"press:unzip", "key:folder@0", "answer:Yes"},
       "Abort unzip operation?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Only the overwrite case needs an existing out/a.txt, so that the overwrite question comes
    // up.
    if (std::string(c.name).find("overwrite") != std::string::npos) {
      mkdir((root_ + "/out").c_str(), 0755);
      fclose(fopen((root_ + "/out/a.txt").c_str(), "w"));
    }
    ImageRecipe recipe;
    recipe.folder = "C:\\out";
    EXPECT_EQ(Run(recipe, c.steps), ABORT_CANCELLED);  // the user stopped the run
    std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << Transcript();
    EXPECT_TRUE(Has(boxes[0], c.question)) << boxes[0];
    EXPECT_EQ(Item(IDC_STATUS), kAborted);
    EXPECT_FALSE(Has(Transcript(), "unscripted")) << Transcript();  // the run closed it
    EXPECT_FALSE(Exists("out/b.txt"));
  }
}

// After "No" the run finishes; only the click on Close raises the abort question, so it alone
// shows two boxes, while the right click and the mouse move show only the count.
TEST_F(MainDialogRun, NoToTheAbortQuestionAndARightClickLetTheRunFinish) {
  for (const char* click : {"click:close@0", "rclick:dialog@0", "move:folder@0"}) {
    SCOPED_TRACE(click);
    TearDown();
    SetUp();
    ImageRecipe recipe;
    recipe.folder = "C:\\out";
    EXPECT_EQ(Run(recipe, {"press:unzip", click, "answer:No", "answer:OK", "press:close"}), 0);
    std::vector<std::string> boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(Has(boxes.back(), "2 file(s) unzipped successfully")) << Transcript();
    EXPECT_EQ(boxes.size(), std::string(click) == "click:close@0" ? 2u : 1u) << Transcript();
    EXPECT_TRUE(Exists("out/b.txt"));
  }
}

// The meter: at once for large archives and when no timer can be had,
// otherwise only when the first accepted tick finds the run in its first
// third. The status line stays hidden after a run that showed the meter.
TEST_F(MainDialogRun, MeterTimerRules) {
  std::string big(40 * 1024, 'm');  // 20 writes, so 20 polls
  // totalSize 3000 puts the first tick past a third of the run, and 0 means no meter; -1 keeps the
  // real size.
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    int64_t totalSize;  // -1: the real one
    bool largeArchive;
    bool existingFile;  // the overwrite question comes first
    bool meterShown;
  } cases[] = {
      {"fast run, no tick", {"pollms:0"}, -1, false, false, false},
      {"tick in the first third", {"pollms:100"}, -1, false, false, true},
      {"tick after a third", {"pollms:100"}, 3000, false, false, false},
      {"SetTimer fails", {"notimer"}, -1, false, false, true},
      {"end record at 0x80000 or later", {"pollms:0"}, -1, true, false, true},
      {"tick during a box is ignored", {"pollms:0", "boxms:600"}, -1, false, true, false},
      {"timer survives the box", {"pollms:100", "boxms:600"}, -1, false, true, true},
      {"total size 0", {"pollms:100"}, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ImageRecipe recipe;
    recipe.folder = "C:\\out";
    recipe.entries = {{"big.bin", big}};
    // Adding 0x80000 bytes puts the end record at 0x80000 or later, which shows the meter at once.
    if (c.largeArchive) recipe.entries.push_back({"huge.bin", std::string(0x80000, 'h')});
    recipe.totalSize = c.totalSize;
    if (c.existingFile) {
      mkdir((root_ + "/out").c_str(), 0755);
      fclose(fopen((root_ + "/out/big.bin").c_str(), "w"));
    }
    std::vector<std::string> steps = c.settings;
    steps.push_back("press:unzip");
    if (c.existingFile) steps.push_back("answer:Yes");
    steps.push_back("press:close");
    EXPECT_EQ(Run(recipe, steps), 0);
    // After a run that showed the meter the status line stays hidden, and the meter itself is
    // always hidden once the run ends.
    EXPECT_EQ(HeadlessDialogItemVisible(IDC_STATUS), c.meterShown ? 0 : 1) << Transcript();
    EXPECT_EQ(HeadlessDialogItemVisible(IDC_METER), 0);
    // big.bin alone is one file; with huge.bin there are two.
    EXPECT_EQ(Item(IDC_STATUS),
              std::string(c.largeArchive ? "2" : "1") + " file(s) unzipped successfully");
  }
}

// Cancel returns to idle (result=0), OK with an empty field keeps the dialog open, and a
// 300-character entry is kept to 254 characters; "Spp" is the start of the typed text and must
// never reach the transcript.
TEST_F(MainDialogRun, PasswordDialogBeforeTheRun) {
  ImageRecipe recipe;
  recipe.folder = "C:\\out";
  recipe.flags = SFX_PASSWORD;
  std::string typed(300, 'p');
  typed[0] = 'S';
  EXPECT_EQ(Run(recipe, {"press:unzip", "press:cancel",        // back to idle
                         "press:unzip", "press:ok",            // empty: stays open
                         "set:password=" + typed, "press:ok",  // the run goes ahead
                         "answer:OK", "press:close"}),
            0);
  std::string all = Transcript();
  EXPECT_TRUE(Has(all, "dialog open title=\"Kelvor Self-Extractor - Password\"")) << all;
  EXPECT_TRUE(Has(all, "dialog end title=\"Kelvor Self-Extractor - Password\" result=0"));
  EXPECT_TRUE(Has(all, "dialog end title=\"Kelvor Self-Extractor - Password\" result=1"));
  EXPECT_FALSE(Has(all, "Spp")) << "the password reached the transcript";
  ASSERT_NE(DialogState.Password, nullptr);
  EXPECT_EQ(std::string(DialogState.Password), typed.substr(0, 254));
  EXPECT_TRUE(Exists("out/a.txt"));
}

TEST_F(MainDialogRun, CancelledPasswordExtractsNothing) {
  ImageRecipe recipe;
  recipe.folder = "C:\\out";
  recipe.flags = SFX_PASSWORD;
  // The user stopped: the dialog waits for another try, and closing it
  // then ends the program with the code of that stop.
  EXPECT_EQ(Run(recipe, {"press:unzip", "esc", "show:unzip", "press:close"}), ABORT_CANCELLED);
  // After the cancelled password there is no box, Unzip is shown and enabled again, no password is
  // kept, and the output folder is never made.
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(Has(Transcript(), "item id=1 text=\"&Unzip\" visible=1 enabled=1")) << Transcript();
  EXPECT_EQ(DialogState.Password, nullptr);
  EXPECT_FALSE(Exists("out"));
}

}  // namespace
