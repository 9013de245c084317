// The start-up of the program on small synthetic images: the argument tail,
// the order and the messages of the start-up checks, the header strings, the
// start-up message, the abort point, and the clean run up to the dialog.
#include <gtest/gtest.h>
#include <zlib.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive/extract_state.h"
#include "platform/headless/headless_control.h"
#include "base/abort.h"
#include "startup/driver.h"
#include "startup/message_pool.h"
#include "startup/header_search.h"
#include "startup/sfx_header.h"
#include "startup/switches.h"

namespace {

// The message texts as the headless transcript prints them; in kIncomplete the newline appears as
// a backslash and an n.
const char kCorrupt[] =
    "Kelvor Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";
const char kDamaged[] =
    "Zip file is damaged, truncated, or has been changed since it was created.   If you "
    "downloaded this file, try downloading again.";
const char kIncomplete[] =
    "This is an incomplete self-extractor;\\nplease re-create the file and try again.";

// An unquoted program name ends at its first blank, and that one blank is dropped. A quoted name
// ends at the closing quote and keeps whatever follows it. An unterminated quote swallows the
// whole line.
TEST(CutArgTail, FollowsTheQuotedAndUnquotedRules) {
  struct Case {
    const char* line;
    const char* tail;
  } cases[] = {
      {"", ""},
      {"sfx.exe", ""},
      {"\"C:\\my dir\\sfx.exe\"", ""},
      {"sfx.exe /AUTO C:\\x", "/AUTO C:\\x"},
      {"\"C:\\my dir\\sfx.exe\" /AUTO", " /AUTO"},  // the blank behind the quote stays
      {"\"C:\\my dir\\sfx.exe\"/AUTO", "/AUTO"},
      {"sfx.exe  two blanks", " two blanks"},
      {"\"unterminated name", ""},
      {"\"\" -info", " -info"},
      {" leading", ""},  // a first blank is the name's first character
  };
  for (const Case& c : cases) {
    // Copying into a std::string gives CutArgTail a writable buffer that lives through the
    // comparison.
    std::string line = c.line;
    EXPECT_STREQ(CutArgTail(&line[0]), c.tail) << c.line;
  }
}

// --- Synthetic images ---------------------------------------------------

enum : uint32_t {
  // The fixed layout of a synthetic image: PE header at 64, self-extractor header at 512, header
  // strings at 1024, and the archive right after the strings.
  PE_OFFSET = 64,
  HEADER_POS = 512,
  STRINGS_POS = 1024,
  ENTRY_RVA = 0x1234,
};

// With its defaults, a recipe builds a complete, checksummed image with five empty header strings.
struct ImageRecipe {
  uint32_t flags = 0;
  std::vector<std::string> strings = {"", "", "", "", ""};
  bool withStrings = true;
  uint16_t completeMark = 1;
  uint32_t entryPointRva = ENTRY_RVA;
  bool checksum = true;
  uint32_t endRecordOffset = 0;  // 0: where the end record is
};

void PutLe32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (unsigned char)(v >> (8 * i));
}

// A DOS header, PE headers, the filled self-extractor header, the header
// strings and an archive that is only an end record. The header sits in the
// file where the loader would map it from.
std::vector<unsigned char> MakeImage(const ImageRecipe& s) {
  // Each header string is stored followed by its NUL, back to back, in recipe order.
  std::vector<unsigned char> strings;
  if (s.withStrings) {
    for (const std::string& text : s.strings) {
      strings.insert(strings.end(), text.begin(), text.end());
      strings.push_back(0);
    }
  }
  // The archive starts right after the strings and is only the 22-byte end record, which is why
  // the buffer ends at archive + 22.
  uint32_t archive = STRINGS_POS + strings.size();
  std::vector<unsigned char> b(archive + 22, 0);
  b[0] = 'M';
  b[1] = 'Z';
  // Offset 60 of the DOS header holds the PE header's file offset.
  PutLe32(b, 60, PE_OFFSET);
  memcpy(&b[PE_OFFSET], "PE\0\0", 4);
  // The PE header's own entry point. The "entry point differs" case shows that a mismatch with the
  // self-extractor header's field counts as damage.
  PutLe32(b, PE_OFFSET + 40, ENTRY_RVA);
  const unsigned char magic[SFX_MAGIC_SIZE] = SFX_MAGIC_INITIALIZER;
  memcpy(&b[HEADER_POS], magic, 8);
  PutLe32(b, HEADER_POS + SFXH_ARCHIVE_OFFSET, archive);
  PutLe32(b, HEADER_POS + SFXH_STRINGS_OFFSET, s.withStrings ? uint32_t(STRINGS_POS) : 0u);
  // An endRecordOffset of 0 records the end record where it really is, at the archive start.
  PutLe32(b, HEADER_POS + SFXH_END_RECORD_OFFSET, s.endRecordOffset ? s.endRecordOffset : archive);
  PutLe32(b, HEADER_POS + SFXH_FLAGS, s.flags);
  // The complete mark is written as a little-endian 16-bit value.
  b[HEADER_POS + SFXH_COMPLETE_MARK] = s.completeMark & 0xFF;
  b[HEADER_POS + SFXH_COMPLETE_MARK + 1] = s.completeMark >> 8;
  PutLe32(b, HEADER_POS + SFXH_ENTRY_POINT_RVA, s.entryPointRva);
  if (!strings.empty()) memcpy(&b[STRINGS_POS], strings.data(), strings.size());
  memcpy(&b[archive], "PK\x05\x06", 4);
  if (s.checksum) {
    // The checksum runs from offset 0, or from the end of the PE headers, up to the archive start.
    // It is computed while its own field is still zero. For example, with flags 0 it covers bytes
    // 0 to archive - 1.
    uint32_t start = (s.flags & SFX_CRC_AFTER_HEADERS) ? PE_OFFSET + PE_HEADERS_SIZE : 0;
    PutLe32(b, HEADER_POS + SFXH_STUB_CRC, crc32(0, &b[start], archive - start));
  }
  return b;
}

// Sets a header field in the file after the checksum was taken.
void SetField(std::vector<unsigned char>& image, int offset, uint32_t value) {
  // Because this writes after MakeImage has taken the checksum, it changes the field without
  // updating the checksum.
  PutLe32(image, HEADER_POS + offset, value);
}

bool gDialogRan;
uint16_t gDialogControls;
// Stands in for the dialog call: it records that the dialog ran and how many controls its template
// declares, and returns 1.
INT_PTR RecordDialog(HINSTANCE, LPCDLGTEMPLATEA dialogTemplate, HWND, DLGPROC, LPARAM) {
  gDialogRan = true;
  gDialogControls = dialogTemplate->cdit;
  return 1;
}

class Startup : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary folder for its image, and the dialog record is cleared.
  void SetUp() override {
    ResetDriver();
    HeadlessReset();
    ResetExtractState();
    char folder[] = "/tmp/sfx-startup-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    gDialogRan = false;
    gDialogControls = 0;
  }
  void TearDown() override {
    ResetDriver();
    // The image is removed first, because rmdir only removes an empty folder.
    unlink(imagePath_.c_str());
    rmdir(folder_.c_str());
  }

  // Writes the image, maps its header as the loader would and runs the
  // driver with the argument tail; answers the driver's exit code.
  int Run(const std::vector<unsigned char>& image, const char* argTail = "") {
    // The image goes to disk and its header is copied into SfxHeader, as the loader would map it.
    // The tail is kept in a member so the driver gets a writable buffer that outlives the call.
    imagePath_ = folder_ + "/sfx.exe";
    FILE* f = fopen(imagePath_.c_str(), "wb");
    fwrite(image.data(), 1, image.size(), f);
    fclose(f);
    memcpy(SfxHeader, &image[HEADER_POS], SFX_HEADER_SIZE);
    HeadlessSetImagePath(imagePath_.c_str());
    HeadlessSetDialogHook(RecordDialog);
    tail_ = argTail;
    return SfxMain(GetModuleHandleA(0), &tail_[0]);
  }

  // The one message box the run showed, or "" when there was none.
  std::string OnlyBox() {
    // More than one box in a run counts as a failure on its own.
    EXPECT_LE(HeadlessTranscriptCount(), 1);
    return HeadlessTranscriptCount() ? HeadlessTranscriptLine(0) : "";
  }

  std::string folder_, imagePath_, tail_;
};

bool Has(const std::string& line, const std::string& part) {
  return line.find(part) != std::string::npos;
}

TEST_F(Startup, AWholeImageReachesTheMainDialog) {
  ImageRecipe s;
  s.strings = {"C:\\OUT", "ignored", "", "Title", "Builder's info"};
  EXPECT_EQ(Run(MakeImage(s)), 0);
  EXPECT_EQ(OnlyBox(), "");
  EXPECT_TRUE(gDialogRan);
  // 14 is the number of items in the main dialog template.
  EXPECT_EQ(gDialogControls, 14);
  EXPECT_STREQ(ExtractState.DestFolder, "C:\\OUT");
  EXPECT_EQ(DriverState.CustomTitle, nullptr);  // released by the clean-up
  EXPECT_EQ(BaseState.MessagePool, nullptr);
  EXPECT_EQ(ExtractState.ArchiveFile, 0);
  EXPECT_EQ(HeadlessOpenFiles(), 0);
  EXPECT_EQ(HeadlessErrorMode(), 32769u);
  // The long form of the own path, with the program's own folder current.
  EXPECT_TRUE(Has(SelfPath, "sfx.exe")) << SelfPath;
  char current[300];
  GetCurrentDirectoryA(sizeof current, current);
  // The last backslash of SelfPath sits at the current folder's length, so the current folder is
  // the program's folder without a trailing separator.
  EXPECT_EQ(std::string(SelfPath).rfind('\\'), strlen(current)) << current;
}

// Every case starts from a complete image whose fifth string is "Builder's info". The change
// either rebuilds the image from the altered recipe or patches bytes after the checksum was taken.
TEST_F(Startup, RefusalsShowTheirMessageAndEndWithTheirExitCode) {
  struct Case {
    const char* name;
    void (*change)(ImageRecipe&, std::vector<unsigned char>&);
    const char* argTail;
    const char* text;  // as the transcript shows it
    const char* icon;
  } cases[] = {
      {"incomplete",
       [](ImageRecipe& s, std::vector<unsigned char>& i) {
         s.completeMark = 0;
         i = MakeImage(s);
       },
       "", kIncomplete, "error"},
      {"wrong checksum",
       [](ImageRecipe&, std::vector<unsigned char>& i) { SetField(i, SFXH_STUB_CRC, 1); }, "",
       kCorrupt, "error"},
      {"changed header string",
       [](ImageRecipe&, std::vector<unsigned char>& i) { i[STRINGS_POS] ^= 1; }, "", kCorrupt,
       "error"},
      {"changed DOS stub", [](ImageRecipe&, std::vector<unsigned char>& i) { i[2] ^= 1; }, "",
       kCorrupt, "error"},
      {"archive offset below 8",
       [](ImageRecipe&, std::vector<unsigned char>& i) { SetField(i, SFXH_ARCHIVE_OFFSET, 7); }, "",
       kCorrupt, "error"},
      {"region start beyond the archive",
       [](ImageRecipe& s, std::vector<unsigned char>& i) {
         s.flags = SFX_CRC_AFTER_HEADERS;
         i = MakeImage(s);
         // With the checksum starting after the headers, a PE offset this large puts the region's
         // start beyond the archive.
         PutLe32(i, 60, 0x7FFFFFF0);
       },
       "", kCorrupt, "error"},
      {"end record moved",
       [](ImageRecipe&, std::vector<unsigned char>& i) {
         // Breaks the end record's signature. The checksum stops at the archive start, so it still
         // holds, and the result is damaged rather than corrupt.
         i.back() = 0;
         i[i.size() - 22] = 'X';
       },
       "", kDamaged, "error"},
      {"end record past the file",
       [](ImageRecipe& s, std::vector<unsigned char>& i) {
         s.endRecordOffset = 1 << 20;
         i = MakeImage(s);
       },
       "", kDamaged, "error"},
      {"entry point differs",
       [](ImageRecipe& s, std::vector<unsigned char>& i) {
         s.entryPointRva = ENTRY_RVA + 1;
         i = MakeImage(s);
       },
       "", kDamaged, "error"},
      {"damaged file with -info",
       [](ImageRecipe& s, std::vector<unsigned char>& i) {
         // An entry point of 0 still counts as damage even with -info, so -info does not skip this
         // check.
         s.entryPointRva = 0;
         i = MakeImage(s);
       },
       "-info", kDamaged, "error"},
      {"-info before completeness",
       [](ImageRecipe& s, std::vector<unsigned char>& i) {
         // -info is honoured even behind another switch, and its information box comes before the
         // completeness check that would refuse this image.
         s.completeMark = 0;
         i = MakeImage(s);
       },
       "/AUTO -info", "Builder's info", "none"},
      {"header strings too long",
       [](ImageRecipe& s, std::vector<unsigned char>& i) {
         // 1260 bytes in one string push the strings past their size limit.
         s.strings[1] = std::string(1260, 'x');
         i = MakeImage(s);
       },
       "", kCorrupt, "error"},
      {"four header strings",
       [](ImageRecipe& s, std::vector<unsigned char>& i) {
         // Exactly five strings are required; four are refused.
         s.strings.pop_back();
         i = MakeImage(s);
       },
       "", kCorrupt, "error"},
      {"folder string over 260",
       [](ImageRecipe& s, std::vector<unsigned char>& i) {
         s.strings[0] = std::string(261, 'f');
         i = MakeImage(s);
       },
       "", kCorrupt, "error"},
      {"command of string 2 over 256",
       [](ImageRecipe& s, std::vector<unsigned char>& i) {
         s.strings[1] = std::string(257, 'c');
         i = MakeImage(s);
       },
       "", kCorrupt, "error"},
      {"parameters of string 2 over 256",
       [](ImageRecipe& s, std::vector<unsigned char>& i) {
         // The command is only "setup.exe"; the part behind the tab is the parameters, which are
         // over 256 here.
         s.strings[1] = "setup.exe\t" + std::string(257, 'p');
         i = MakeImage(s);
       },
       "", kCorrupt, "error"},
      {"title string over 64",
       [](ImageRecipe& s, std::vector<unsigned char>& i) {
         s.strings[3] = std::string(65, 't');
         i = MakeImage(s);
       },
       "", kCorrupt, "error"},
  };
  // Driver, platform, extract state and dialog flag are reset for every case, because the
  // fixture's SetUp runs only once for the whole loop.
  for (const Case& c : cases) {
    ResetDriver();
    HeadlessReset();
    ResetExtractState();
    gDialogRan = false;
    ImageRecipe s;
    s.strings = {"", "", "", "", "Builder's info"};
    std::vector<unsigned char> image = MakeImage(s);
    c.change(s, image);
    // An error message ends the program with 2; -info shows no error.
    EXPECT_EQ(Run(image, c.argTail), strcmp(c.icon, "error") == 0 ? ABORT_FAILED : 0) << c.name;
    std::string box = OnlyBox();
    EXPECT_TRUE(Has(box, std::string("text=\"") + c.text + "\"")) << c.name << ": " << box;
    EXPECT_TRUE(Has(box, std::string("icon=") + c.icon)) << c.name << ": " << box;
    EXPECT_TRUE(Has(box, "caption=\"Kelvor Self-Extractor\"")) << c.name << ": " << box;
    EXPECT_TRUE(Has(box, "owner=none")) << c.name << ": " << box;
    EXPECT_FALSE(gDialogRan) << c.name;
  }
}

// A flipped byte must be refused exactly when it lies inside the checksum region. A stored
// checksum of 0 skips the check, whatever byte changed.
TEST_F(Startup, ChecksumScopeAndItsSwitches) {
  struct Case {
    const char* name;
    uint32_t flags;
    bool checksum;
    size_t changedByte;
    bool refused;
  } cases[] = {
      {"checksum 0 skips the check", 0, false, STRINGS_POS, false},
      {"after headers: DOS stub not covered", SFX_CRC_AFTER_HEADERS, true, 2, false},
      {"after headers: PE header not covered", SFX_CRC_AFTER_HEADERS, true, PE_OFFSET + 100, false},
      {"after headers: section table covered", SFX_CRC_AFTER_HEADERS, true, PE_OFFSET + 248, true},
      {"whole stub: PE header covered", 0, true, PE_OFFSET + 100, true},
  };
  for (const Case& c : cases) {
    ResetDriver();
    HeadlessReset();
    gDialogRan = false;
    ImageRecipe s;
    s.flags = c.flags;
    s.checksum = c.checksum;
    s.strings = {"C:\\OUT", "", "", "", "info"};
    std::vector<unsigned char> image = MakeImage(s);
    // XOR with 0x20 flips one bit of the chosen byte.
    image[c.changedByte] ^= 0x20;
    EXPECT_EQ(Run(image), c.refused ? ABORT_FAILED : 0) << c.name;
    EXPECT_EQ(Has(OnlyBox(), kCorrupt), c.refused) << c.name;
    EXPECT_EQ(gDialogRan, !c.refused) << c.name;
  }
}

TEST_F(Startup, OldNonNtWindowsIsRefusedWithoutIcon) {
  HeadlessSetVersion(0x80000003u);  // Windows 3.x with Win32s
  EXPECT_EQ(Run(MakeImage(ImageRecipe())), ABORT_FAILED);
  std::string box = OnlyBox();
  EXPECT_TRUE(
      Has(box, "text=\"This 32-bit self-extracting Zip file requires Windows 95, 98 or NT\""))
      << box;
  EXPECT_TRUE(Has(box, "icon=none")) << box;
  EXPECT_FALSE(gDialogRan);
}

// Query alone gives Yes/No, query with SFX_MSG_OKCANCEL gives OK/Cancel, and SFX_MSG_OKCANCEL
// alone still shows only OK. The title becomes the caption only when SFX_HAS_TITLE is set and the
// title is not empty.
TEST_F(Startup, TheStartupMessageOffersTheFlaggedButtons) {
  struct Case {
    uint32_t flags;
    const char* title;
    const char* answer;
    const char* buttons;
    const char* caption;
    bool dialog;
  } cases[] = {
      {0, "", "OK", "buttons=OK ", "Kelvor Self-Extractor", true},
      {SFX_MSG_OKCANCEL, "", "OK", "buttons=OK ", "Kelvor Self-Extractor", true},
      {SFX_MSG_QUERY, "", "No", "buttons=Yes,No ", "Kelvor Self-Extractor", false},
      {SFX_MSG_QUERY, "", "Yes", "buttons=Yes,No ", "Kelvor Self-Extractor", true},
      {SFX_MSG_QUERY | SFX_MSG_OKCANCEL, "", "Cancel", "buttons=OK,Cancel ",
       "Kelvor Self-Extractor", false},
      {SFX_HAS_TITLE, "", "OK", "buttons=OK ", "Kelvor Self-Extractor", true},
      {SFX_HAS_TITLE, "My Setup", "OK", "buttons=OK ", "My Setup", true},
      {0, "My Setup", "OK", "buttons=OK ", "Kelvor Self-Extractor", true},
  };
  for (const Case& c : cases) {
    ResetDriver();
    HeadlessReset();
    gDialogRan = false;
    ImageRecipe s;
    s.flags = c.flags;
    s.strings = {"", "", "Read me first.", c.title, ""};
    // The queued answer is taken by the start-up message box, the only box of the run.
    HeadlessQueueAnswer(c.answer);
    // Declining ends the program as the user's decision to stop.
    EXPECT_EQ(Run(MakeImage(s)), c.dialog ? 0 : ABORT_CANCELLED) << c.answer;
    std::string box = OnlyBox();
    EXPECT_TRUE(Has(box, "text=\"Read me first.\"")) << box;
    EXPECT_TRUE(Has(box, c.buttons)) << box;
    EXPECT_TRUE(Has(box, "icon=none")) << box;
    EXPECT_TRUE(Has(box, std::string("caption=\"") + c.caption + "\"")) << box;
    EXPECT_EQ(gDialogRan, c.dialog) << box;
  }
}

// Header flags preset overwrite, password and auto mode, and a switch on the line overrides them
// afterwards. In the second run, /auto in lower case is accepted and the quoted folder becomes the
// destination without its quotes.
TEST_F(Startup, FlagsPresetTheRunAndTheSwitchesComeLast) {
  ImageRecipe s;
  s.flags = SFX_OVERWRITE | SFX_PASSWORD | SFX_AUTO;
  s.strings = {"C:\\HEADER", "", "", "", ""};
  EXPECT_EQ(Run(MakeImage(s), " /NOAUTO"), 0);
  EXPECT_TRUE(gDialogRan);
  EXPECT_EQ(ExtractState.OverwriteAll, 1u);
  EXPECT_EQ(ExtractState.EntryEncrypted, 1);
  EXPECT_EQ(DriverState.AutoMode, 0);

  ResetDriver();
  HeadlessReset();
  ResetExtractState();
  EXPECT_EQ(Run(MakeImage(ImageRecipe()), "/auto \"D:\\from line\" x"), 0);
  EXPECT_EQ(DriverState.AutoMode, 1);
  EXPECT_STREQ(ExtractState.DestFolder, "D:\\from line");
  EXPECT_EQ(ExtractState.OverwriteAll, 0u);
  EXPECT_EQ(ExtractState.EntryEncrypted, 0);
}

TEST_F(Startup, NoHeaderStringsLeaveEverythingEmpty) {
  ImageRecipe s;
  s.withStrings = false;
  s.flags = SFX_HAS_TITLE | SFX_MSG_QUERY;
  // DestFolder is emptied first, so any value left from earlier runs cannot hide a missing string.
  lstrcpynA(ExtractState.DestFolder, "", PATH_BUFFER_SIZE);
  EXPECT_EQ(Run(MakeImage(s), "-info"), 0);
  // No start-up message; the information text is empty.
  std::string box = OnlyBox();
  EXPECT_TRUE(Has(box, "text=\"\"")) << box;
  EXPECT_TRUE(Has(box, "icon=none")) << box;
}

// Every string is at its largest accepted length, the folder at 260 and the title at 64, to check
// that each block holds a full string.
TEST_F(Startup, HeaderStringsFillTheirBlocks) {
  // Read directly, so that the blocks can be looked at before the clean-up.
  ImageRecipe s;
  s.flags = SFX_HAS_TITLE;
  s.strings = {std::string(260, 'd'), "setup.exe\t/q\tx", std::string(513, 'm'),
               std::string(64, 't'), std::string(396, 'i')};
  std::vector<unsigned char> image = MakeImage(s);
  // Everything between the strings' start and the end record must fit HEADER_STRINGS_MAX.
  ASSERT_LE(image.size() - 22 - STRINGS_POS, size_t(HEADER_STRINGS_MAX));
  imagePath_ = folder_ + "/sfx.exe";
  FILE* f = fopen(imagePath_.c_str(), "wb");
  fwrite(image.data(), 1, image.size(), f);
  fclose(f);
  memcpy(SfxHeader, &image[HEADER_POS], SFX_HEADER_SIZE);
  // The string blocks must be taken before ReadHeaderStrings fills them. The abort point is armed
  // so that a refusal fails the test here instead of jumping elsewhere.
  ASSERT_TRUE(TakeHeaderStringBlocks());
  if (SFX_SETJMP(BaseState.AbortPoint)) FAIL() << "refused";
  OpenArchive(imagePath_.c_str());
  ReadHeaderStrings();
  EXPECT_EQ(std::string(ExtractState.DestFolder), std::string(260, 'd'));
  ASSERT_NE(DriverState.StartupMessage, nullptr);
  EXPECT_EQ(std::string(DriverState.StartupMessage), std::string(513, 'm'));
  EXPECT_EQ(std::string(DriverState.CustomTitle), std::string(64, 't'));
  EXPECT_EQ(std::string(DriverState.InfoText), std::string(396, 'i'));
  // String 2: the command up to its first tab, the parameters behind it.
  EXPECT_STREQ(DriverState.RunAfterCommand, "setup.exe");
  EXPECT_STREQ(DriverState.RunAfterParams, "/q\tx");
}

// --- The abort point ---------------------------------------------------

int gLanded;

// An extraction run's arming: saved, armed, restored on the way out.
int ArmedRun(bool fail) {
  // Saves the outer arming, arms its own, and restores the outer one on both the abort and the
  // normal path, so a later jump still reaches the outer arming.
  SfxJmpBuf saved;
  SaveAbortPoint(&saved);
  if (SFX_SETJMP(BaseState.AbortPoint)) {
    RestoreAbortPoint(&saved);
    return BaseState.AbortCode;
  }
  if (fail) AbortSilently();
  RestoreAbortPoint(&saved);
  return 0;
}

// After one aborted and one clean run, a jump must land in the test's own arming. The branch
// returns there, so the code after the jump is never reached.
TEST(AbortPoint, AJumpAfterARunLandsInTheOuterArming) {
  gLanded = 0;
  if (SFX_SETJMP(BaseState.AbortPoint)) {
    ++gLanded;
    EXPECT_EQ(BaseState.AbortCode, ABORT_CANCELLED);
    return;
  }
  EXPECT_EQ(ArmedRun(true), ABORT_CANCELLED);
  EXPECT_EQ(ArmedRun(false), 0);
  JumpToAbortPoint(ABORT_CANCELLED);
}

TEST(AbortPoint, MessageHelpersUseTheCaptionAndTheirIcons) {
  HeadlessReset();
  SetSfxCaption(0);  // the program's own name, as SfxMain sets it
  HeadlessQueueAnswer("OK");
  EXPECT_EQ(AskOkCancel("Go on?", 1), 1);
  HeadlessQueueAnswer("Cancel");
  EXPECT_EQ(AskOkCancel("Go on?", 0), 0);
  // The flag is volatile because locals changed around a setjmp are only reliable when they are
  // volatile.
  volatile int jumped = 0;
  if (!SFX_SETJMP(BaseState.AbortPoint)) {
    ShowFatal("Something failed");
  } else {
    jumped = 1;
  }
  EXPECT_EQ(jumped, 1);
  EXPECT_EQ(BaseState.AbortCode, ABORT_FAILED);
  // Three boxes in order: AskOkCancel with 1 shows the warning icon, with 0 no icon, and ShowFatal
  // shows the error box.
  ASSERT_EQ(HeadlessTranscriptCount(), 3);
  std::string warn = HeadlessTranscriptLine(0), plain = HeadlessTranscriptLine(1),
              fatal = HeadlessTranscriptLine(2);
  EXPECT_TRUE(Has(warn, "buttons=OK,Cancel ") && Has(warn, "icon=warning")) << warn;
  EXPECT_TRUE(Has(plain, "icon=none")) << plain;
  EXPECT_TRUE(Has(
      fatal, "caption=\"Kelvor Self-Extractor\" text=\"Something failed\" buttons=OK icon=error"))
      << fatal;
}

// --- The entry point ---------------------------------------------------

SfxJmpBuf gExit;
UINT gExitCode;
// The exit hook records the code and jumps back into the test instead of ending the process.
void CatchExit(UINT code) {
  gExitCode = code;
  SfxLongJmp(gExit);
}

// The image is marked incomplete, yet the -info tail cut from the platform's command line shows
// the information text, and the entry point exits with 0.
TEST_F(Startup, EntryPointCutsTheCommandLineAndExitsWithZero) {
  ImageRecipe s;
  s.completeMark = 0;
  s.strings[4] = "About this archive";
  std::vector<unsigned char> image = MakeImage(s);
  imagePath_ = folder_ + "/sfx.exe";
  FILE* f = fopen(imagePath_.c_str(), "wb");
  fwrite(image.data(), 1, image.size(), f);
  fclose(f);
  memcpy(SfxHeader, &image[HEADER_POS], SFX_HEADER_SIZE);
  HeadlessSetImagePath(imagePath_.c_str());
  HeadlessSetCommandLine("\"Z:\\some where\\sfx.exe\" -info");
  HeadlessSetExitHook(CatchExit);
  gExitCode = 99;
  if (!SFX_SETJMP(gExit)) SfxEntry();
  EXPECT_EQ(gExitCode, 0u);
  std::string box = OnlyBox();
  EXPECT_TRUE(Has(box, "text=\"About this archive\"")) << box;
}

}  // namespace
