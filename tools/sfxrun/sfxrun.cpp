// sfxrun: runs a self-extractor image natively on the headless platform.
// The image is mapped as the Windows loader would map it, and the program
// uses the stub data found there (header, message pool, dialog templates);
// the scripted user answers from the command line, and the transcript of
// what the user would see goes to standard output.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "archive/buffering.h"
#include "archive/entry.h"
#include "archive/extract_state.h"
#include "archive/records.h"
#include "archive/walker.h"
#include "generated/sfx_version.h"
#include "platform/headless/dialogs_control.h"
#include "platform/headless/headless_control.h"
#include "startup/driver.h"
#include "startup/header_search.h"
#include "startup/message_pool.h"
#include "startup/sfx_header.h"
#include "ui/main_dialog.h"
#include "ui/password.h"

namespace {

// sfxrun's own failures, apart from the program's exit codes (0 to 4),
// which it passes on.
const int RUNNER_ERROR = 125;

struct RunOptions {
  std::string image;
  std::vector<std::string> answers;
  std::vector<std::string> steps;  // --do: the scripted dialog user
  struct DriveMapping {
    char letter;
    std::string folder;
  };
  std::vector<DriveMapping> drives;
  std::vector<DriveMapping> swaps;            // --swap: one per disk prompt, in order
  std::vector<std::string> programArguments;  // behind "--", UTF-8 as given
  bool extract = false;                       // --extract-to: one run instead of the dialog
  std::string extractTo;
  std::string passwordFile;
  // The launch operations: registry value of the archiver, Shift held, and
  // the answers of FindExecutableA, WinExec and ShellExecuteA (-1: default).
  bool haveRegistryValue = false;
  std::string registryValue;
  bool shift = false;
  int launchAnswers[3] = {-1, -1, -1};
  long long diskSpace = -1;  // --disk-space: bytes the disk takes in all
  // The waited program: its exit code, and the links it makes in its folder.
  DWORD exitCode = 0;
  std::vector<DriveMapping> programLinks;  // letter unused: NAME=TARGET in `folder`
  std::string tempPath;                    // --temp-path, host form
  // The system's settings: GetVersion's answer and the ANSI code page.
  bool haveVersion = false;
  DWORD version = 0;
  UINT codePage = 0;  // 0: the default, 1252
};

// GetVersion's answers under Wine's names for the Windows versions.
const struct {
  const char* name;
  DWORD version;
} WindowsVersions[] = {
    {"win31", 0x80000A03u}, {"win95", 0xC0000004u}, {"win98", 0xC0000A04u},
    {"nt351", 0x04213303u}, {"nt40", 0x05650004u},  {"win2k", 0x08930005u},
    {"winxp", 0x0A280105u}, {"win7", 0x1DB10106u},  {"win10", 0x23F00206u},
};

const char Description[] =
    "Runs the self-extractor IMAGE on the headless platform: the program sees\n"
    "IMAGE as its own file (in drive form, Z: being the host's root), a\n"
    "scripted user answers its message boxes, and every message box is\n"
    "written to standard output as one transcript line. The program's\n"
    "arguments follow a \"--\", joined by blanks and taken from UTF-8 into\n"
    "the program's ANSI code page (see --code-page).";

const char Footer[] =
    "Exit status: the program's exit code (with --extract-to the run's answer):\n"
    "  0  everything unzipped, or the dialog closed without a run\n"
    "  1  cancelled by the user (overwrite question, abort question, disk\n"
    "     prompt, start-up message, password dialog)\n"
    "  2  the archive is damaged, unsupported or fails a check (bad CRC,\n"
    "     header corrupt, wrong or missing password, read error, ...)\n"
    "  3  a file could not be written (disk full, a folder or file that\n"
    "     cannot be made, invalid drive)\n"
    "  4  everything unzipped, but the after-unzip command did not start\n"
    "  N  an image that waits for its after-unzip command (--run-after-wait,\n"
    "     --temp) ends with the command's exit code (see --exit-code)\n"
    "125 sfxrun itself cannot run (bad option, image not found, an argument\n"
    "    the program's code page cannot hold).";

int Fail(const char* format, const char* detail) {
  fprintf(stderr, "sfxrun: ");
  fprintf(stderr, format, detail);
  fprintf(stderr, "\n");
  return RUNNER_ERROR;
}

// --- Options ----------------------------------------------------------------
// One table entry per option that takes a value; adding an option is adding
// an entry and its handler.

typedef bool (*OptionHandler)(RunOptions* options, const char* value);

bool TakeAnswer(RunOptions* options, const char* value) {
  options->answers.push_back(value);
  return true;
}

bool TakeDrive(RunOptions* options, const char* value) {
  char letter = value[0];
  bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  if (!isLetter || value[1] != '=' || !value[2]) return false;
  options->drives.push_back({letter, value + 2});
  return true;
}

bool TakeSwap(RunOptions* options, const char* value) {
  if (!TakeDrive(options, value)) return false;
  options->swaps.push_back(options->drives.back());
  options->drives.pop_back();
  return true;
}

bool TakeStep(RunOptions* options, const char* value) {
  options->steps.push_back(value);
  return true;
}

bool TakeExtractTo(RunOptions* options, const char* value) {
  options->extract = true;
  options->extractTo = value;
  return true;
}

bool TakePasswordFile(RunOptions* options, const char* value) {
  options->passwordFile = value;
  return true;
}

bool TakeRegistryValue(RunOptions* options, const char* value) {
  options->haveRegistryValue = true;
  options->registryValue = value;
  return true;
}

bool TakeAnswerNumber(int* place, const char* value) {
  char* end;
  long number = strtol(value, &end, 10);
  if (!*value || *end || number < 0 || number > 0x7FFFFFFF) return false;
  *place = (int)number;
  return true;
}

bool TakeDiskSpace(RunOptions* options, const char* value) {
  char* end;
  long long bytes = strtoll(value, &end, 10);
  if (!*value || *end || bytes < 0) return false;
  options->diskSpace = bytes;
  return true;
}

bool TakeFindAnswer(RunOptions* options, const char* value) {
  return TakeAnswerNumber(&options->launchAnswers[0], value);
}

bool TakeWinExecAnswer(RunOptions* options, const char* value) {
  return TakeAnswerNumber(&options->launchAnswers[1], value);
}

bool TakeShellAnswer(RunOptions* options, const char* value) {
  return TakeAnswerNumber(&options->launchAnswers[2], value);
}

bool TakeExitCode(RunOptions* options, const char* value) {
  int code;
  if (!TakeAnswerNumber(&code, value)) return false;
  options->exitCode = (DWORD)code;
  return true;
}

bool TakeProgramLink(RunOptions* options, const char* value) {
  const char* equals = strchr(value, '=');
  if (!equals || equals == value || !equals[1]) return false;
  if (memchr(value, '/', (size_t)(equals - value))) return false;  // a name, not a path
  options->programLinks.push_back({0, value});
  return true;
}

bool TakeTempPath(RunOptions* options, const char* value) {
  options->tempPath = value;
  return !options->tempPath.empty();
}

bool TakeWindowsVersion(RunOptions* options, const char* value) {
  for (const auto& known : WindowsVersions) {
    if (strcasecmp(value, known.name) == 0) {
      options->haveVersion = true;
      options->version = known.version;
      return true;
    }
  }
  char* end;
  unsigned long number = strtoul(value, &end, 0);
  if (!*value || *end || number > 0xFFFFFFFFul) return false;
  options->haveVersion = true;
  options->version = (DWORD)number;
  return true;
}

bool TakeCodePage(RunOptions* options, const char* value) {
  int number;
  if (!TakeAnswerNumber(&number, value) || number == 0 || number > 65535) return false;
  options->codePage = (UINT)number;
  return true;
}

// The options that take a value, in the order --help lists them. Every
// use of a repeatable option counts, in order; of the others the last wins.
const struct {
  const char* name;
  OptionHandler handler;
  const char* valueName;
  bool repeatable;
  const char* help;
} Options[] = {
    {"--answer", TakeAnswer, "WORD", true,
     "answer to the next message box: OK, Cancel, Yes,\n"
     "No, Abort, Retry or Ignore (repeatable, in order);\n"
     "a box without an answer takes its default button"},
    {"--drive", TakeDrive, "LETTER=FOLDER", true,
     "maps a drive letter to a host folder (A: and B:\n"
     "are removable drives, the others fixed); its volume\n"
     "label is the first line of FOLDER/.windows-label"},
    {"--swap", TakeSwap, "LETTER=FOLDER", true,
     "changes disks: when a message box asks for a disk\n"
     "(its text contains \"insert disk\"), the next queued\n"
     "swap maps LETTER to FOLDER before the box takes its\n"
     "answer (repeatable, in order; one swap per prompt)"},
    {"--do", TakeStep, "STEP", true,
     "a step of the dialog user, in order: set:ITEM=TEXT,\n"
     "check:ITEM, uncheck:ITEM, press:ITEM, enter, esc,\n"
     "wait:MS, show:ITEM (items: folder, overwrite,\n"
     "runafter, unzip, close, archiver, about, help,\n"
     "browse, status, meter, password, ok, cancel,\n"
     "dialog, or a number); run steps, taken during an\n"
     "extraction once N bytes are written: click:ITEM@N,\n"
     "rclick:ITEM@N, key:ITEM@N, move:ITEM@N, altf4@N,\n"
     "wait:MS@N, show:ITEM@N (ITEM caption: the title\n"
     "bar); settings: pollms:MS, boxms:MS (virtual time\n"
     "per poll, per message box), notimer (SetTimer fails)"},
    {"--extract-to", TakeExtractTo, "FOLDER", false,
     "instead of the main dialog, unzips once into FOLDER\n"
     "(a host path, or a Windows path such as Z:\\tmp) and\n"
     "adds \"extract answer=N files=M\" to the transcript"},
    {"--password-file", TakePasswordFile, "FILE", false,
     "the password, from the first line of FILE: typed\n"
     "into every password dialog, which is then closed\n"
     "with OK (with --extract-to: the run's password)"},
    {"--disk-space", TakeDiskSpace, "N", false, "the disk is full after N more bytes written"},
    {"--registry-value", TakeRegistryValue, "TEXT", false,
     "the archiver's registration: the value of\n"
     "HKEY_CLASSES_ROOT\\kelvor\\shell\\open\\command"},
    {"--find-executable", TakeFindAnswer, "N", false,
     "FindExecutableA's answer (default 31: no association);\n"
     "programs are never started: each start or lookup\n"
     "is a transcript line (run, shell, find)"},
    {"--winexec", TakeWinExecAnswer, "N", false, "WinExec's answer (default 33)"},
    {"--shell-execute", TakeShellAnswer, "N", false, "ShellExecuteA's answer (default 42)"},
    {"--exit-code", TakeExitCode, "N", false,
     "exit code of a program that the self-extractor\n"
     "starts and waits for (default 0); the wait is a\n"
     "transcript line: wait exit=N cwd=\"FOLDER\""},
    {"--program-link", TakeProgramLink, "NAME=TARGET", true,
     "the waited program makes a symbolic link NAME in\n"
     "its working folder, pointing at the host path\n"
     "TARGET (repeatable), as a setup might leave one"},
    {"--temp-path", TakeTempPath, "FOLDER", false,
     "the user's temporary folder (GetTempPathA), a host\n"
     "folder under a mapped drive (default: TMPDIR or /tmp)"},
    {"--windows-version", TakeWindowsVersion, "VERSION", false,
     "the Windows version the program runs under, by\n"
     "Wine's name (win31, win95, win98, nt351, nt40,\n"
     "win2k, winxp, win7, win10) or as GetVersion's\n"
     "answer (such as 0x80000A03); default NT 5.0"},
    {"--code-page", TakeCodePage, "N", false,
     "the ANSI code page (GetACP): 1252 (default), or a\n"
     "double-byte one such as 932, 936, 949 or 950;\n"
     "names reach the host converted to UTF-8"},
};

// Whether argv[i] is the value of the option in front of it.
bool IsOptionValue(char** argv, int i) {
  for (const auto& option : Options) {
    if (i > 1 && strcmp(argv[i - 1], option.name) == 0) return true;
  }
  return false;
}

// Answers -1 to go on, else the exit status.
int ParseArguments(int argc, char** argv, RunOptions* options) {
  // Everything behind the first "--" is the program's, joined by blanks.
  int ownArguments = argc;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--") != 0 || IsOptionValue(argv, i)) continue;
    ownArguments = i;
    for (int j = i + 1; j < argc; j++) options->programArguments.push_back(argv[j]);
    break;
  }

  CLI::App app{Description, "sfxrun"};
  app.footer(Footer);
  app.set_version_flag("--version", std::string("sfxrun ") + SFX_VERSION_TEXT);
  app.add_option("image", options->image, "the self-extractor to run")
      ->required()
      ->type_name("IMAGE");
  for (const auto& option : Options) {
    auto take = [options, &option](const std::string& value) {
      if (!option.handler(options, value.c_str())) {
        throw CLI::ValidationError(std::string(option.name) + ": bad " + option.valueName + ": " +
                                   value);
      }
    };
    CLI::Option* added;
    if (option.repeatable) {
      auto takeAll = [take](const std::vector<std::string>& values) {
        for (const std::string& value : values) take(value);
      };
      added = app.add_option_function<std::vector<std::string>>(option.name, takeAll, option.help);
      added->allow_extra_args(false);
    } else {
      added = app.add_option_function<std::string>(option.name, take, option.help);
      added->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
    added->type_name(option.valueName);
  }
  app.add_flag("--shift", options->shift, "the Shift key is held down");

  try {
    app.parse(ownArguments, argv);
  } catch (const CLI::Success& done) {
    return app.exit(done);  // --help, --version
  } catch (const CLI::ParseError& error) {
    app.exit(error);
    return RUNNER_ERROR;
  }
  return -1;
}

// --- The loaded image ---------------------------------------------------------
// The program's own data comes from the image as the Windows loader maps it:
// the headers and every section of the stub at its relative virtual address,
// zero-filled behind each section's raw data. The payload section is left
// out; the program reads the payload only through its file. From the mapped
// stub come the self-extractor header, the message pool's offsets and
// stream, and the password dialog's template stream, so that a changed or
// damaged pool in the image shows here as it would under Windows.

// The PE header fields the mapping reads: offsets from the PE signature,
// inside the optional header and inside a section header.
enum {
  DOS_HEADER_SIZE = 64,
  DOS_LFANEW = 60,
  PE_SECTION_COUNT = 6,
  PE_OPTIONAL_SIZE = 20,
  PE_OPTIONAL_HEADER = 24,
  OH_SIZE_OF_HEADERS = 60,
  SECTION_HEADER_SIZE = 40,
  SH_VIRTUAL_SIZE = 8,
  SH_VIRTUAL_ADDRESS = 12,
  SH_RAW_SIZE = 16,
  SH_RAW_OFFSET = 20,
};

const char PayloadSectionName[8] = {'_', 'k', 'e', 'l', 'v', 'o', 'r', '_'};
const uint32_t MAPPED_STUB_MAX = 64u << 20;  // no stub comes near this

std::vector<unsigned char> MappedStub;

uint32_t Le32At(const std::vector<unsigned char>& bytes, size_t at) {
  return (uint32_t)bytes[at] | (uint32_t)bytes[at + 1] << 8 | (uint32_t)bytes[at + 2] << 16 |
         (uint32_t)bytes[at + 3] << 24;
}

uint16_t Le16At(const std::vector<unsigned char>& bytes, size_t at) {
  return (uint16_t)(bytes[at] | bytes[at + 1] << 8);
}

// Reads the file's headers and stub sections into MappedStub; answers -1 on
// success, else the exit status.
int MapStub(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) return Fail("cannot open the image: %s", strerror(errno));
  // The stub lies in front of the payload; the headers tell how far.
  std::vector<unsigned char> head(4096);
  head.resize(fread(head.data(), 1, head.size(), file));
  auto notImage = [&]() {
    fclose(file);
    return Fail("%s: not a Windows image, no self-extractor header", path);
  };
  if (head.size() < DOS_HEADER_SIZE || head[0] != 'M' || head[1] != 'Z') return notImage();
  uint32_t pe = Le32At(head, DOS_LFANEW);
  if (pe > head.size() - PE_OPTIONAL_HEADER || memcmp(&head[pe], "PE\0\0", 4) != 0)
    return notImage();
  unsigned sections = Le16At(head, pe + PE_SECTION_COUNT);
  unsigned optionalSize = Le16At(head, pe + PE_OPTIONAL_SIZE);
  size_t table = (size_t)pe + PE_OPTIONAL_HEADER + optionalSize;
  if (optionalSize < OH_SIZE_OF_HEADERS + 4 ||
      table + SECTION_HEADER_SIZE * (size_t)sections > head.size())
    return notImage();
  uint32_t headersSize = Le32At(head, pe + PE_OPTIONAL_HEADER + OH_SIZE_OF_HEADERS);

  uint32_t mappedSize = headersSize;
  for (unsigned i = 0; i < sections; i++) {
    size_t entry = table + SECTION_HEADER_SIZE * i;
    if (memcmp(&head[entry], PayloadSectionName, 8) == 0) continue;
    uint32_t address = Le32At(head, entry + SH_VIRTUAL_ADDRESS);
    uint32_t virtualSize = Le32At(head, entry + SH_VIRTUAL_SIZE),
             rawSize = Le32At(head, entry + SH_RAW_SIZE);
    uint32_t size = virtualSize ? virtualSize : rawSize;
    if (address > MAPPED_STUB_MAX || size > MAPPED_STUB_MAX - address) return notImage();
    if (address + size > mappedSize) mappedSize = address + size;
  }
  if (mappedSize > MAPPED_STUB_MAX) return notImage();
  MappedStub.assign(mappedSize, 0);
  memcpy(MappedStub.data(), head.data(), headersSize < head.size() ? headersSize : head.size());
  for (unsigned i = 0; i < sections; i++) {
    size_t entry = table + SECTION_HEADER_SIZE * i;
    if (memcmp(&head[entry], PayloadSectionName, 8) == 0) continue;
    uint32_t address = Le32At(head, entry + SH_VIRTUAL_ADDRESS);
    uint32_t virtualSize = Le32At(head, entry + SH_VIRTUAL_SIZE),
             rawSize = Le32At(head, entry + SH_RAW_SIZE);
    uint32_t filePosition = Le32At(head, entry + SH_RAW_OFFSET);
    uint32_t size = virtualSize && virtualSize < rawSize ? virtualSize : rawSize;
    if (!size) continue;
    // A section cut short by the end of the file keeps zeros, as the loader
    // would refuse the image rather than run it; the checks see the file.
    if (fseek(file, (long)filePosition, SEEK_SET) != 0) continue;
    size_t got = fread(&MappedStub[address], 1, size, file);
    (void)got;
  }
  fclose(file);
  return -1;
}

// The first place in the mapped stub (behind its headers) where `bytes`
// stand, or -1.
long FindInStub(const unsigned char* bytes, size_t size, size_t from) {
  if (MappedStub.size() < size) return -1;
  for (size_t i = from; i + size <= MappedStub.size(); i++) {
    if (MappedStub[i] == bytes[0] && memcmp(&MappedStub[i], bytes, size) == 0) return (long)i;
  }
  return -1;
}

// Where the stub keeps a block of data that this program also carries (built
// from the same sources), even when some of its bytes were changed: every
// 16-byte piece of the known block is looked up, and the start where most
// pieces agree wins. Answers -1 when no piece is found at all.
long LocateBlock(const unsigned char* known, size_t size) {
  // Most often the block stands whole.
  long whole = FindInStub(known, size, 0);
  if (whole >= 0) return whole;
  const size_t PIECE = 16;
  std::vector<std::pair<long, int>> votes;
  for (size_t at = 0; at + PIECE <= size; at += PIECE) {
    long found = FindInStub(known + at, PIECE, 0);
    if (found < 0 || (size_t)found < at) continue;
    long start = found - (long)at;
    bool counted = false;
    for (auto& vote : votes) {
      if (vote.first == start) {
        vote.second++;
        counted = true;
      }
    }
    if (!counted) votes.push_back({start, 1});
  }
  long best = -1;
  int bestVotes = 0;
  for (const auto& vote : votes) {
    if (vote.second > bestVotes && (size_t)vote.first + size <= MappedStub.size()) {
      best = vote.first;
      bestVotes = vote.second;
    }
  }
  return best;
}

// The image's own pool and templates, found in the mapped stub.
uint32_t ImagePoolOffsets[POOL_ENTRIES + 1];
PoolImage ImagePool;

// Finds the header, the pool and the password template in the mapped stub;
// answers -1 on success, else the exit status.
int LoadStubData(const char* path) {
  int status = MapStub(path);
  if (status >= 0) return status;
  static const unsigned char magic[SFX_MAGIC_SIZE] = SFX_MAGIC_INITIALIZER;
  // The header lies behind the DOS header.
  size_t header = FindHeaderMagic(MappedStub.data(), MappedStub.size(), magic, DOS_HEADER_SIZE);
  if (header + SFX_HEADER_SIZE > MappedStub.size()) {
    return Fail("%s: no self-extractor header in the image", path);
  }
  memcpy(SfxHeader, &MappedStub[header], SFX_HEADER_SIZE);

  long offsets =
      LocateBlock(reinterpret_cast<const unsigned char*>(PoolOffsets), sizeof PoolOffsets);
  long pool = LocateBlock(PoolStream, PoolStreamSize);
  long password = LocateBlock(PasswordTemplateStream, PasswordTemplateStreamSize);
  if (offsets < 0 || pool < 0 || password < 0) {
    return Fail("%s: the stub's message pool is not found in the image (a stub of other texts?)",
                path);
  }
  for (int i = 0; i <= POOL_ENTRIES; i++)
    ImagePoolOffsets[i] = Le32At(MappedStub, (size_t)offsets + 4 * i);
  ImagePool = {ImagePoolOffsets, &MappedStub[pool], &MappedStub[password]};
  UsePoolImage(&ImagePool);
  return -1;
}

}  // namespace

namespace {

// --- Changing disks ---------------------------------------------------------

UINT DriveType(char letter) {
  char upper = (char)(letter & ~0x20);
  return upper == 'A' || upper == 'B' ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

std::vector<RunOptions::DriveMapping> PendingSwaps;

// A disk prompt is a box whose text asks the user to insert a disk; the
// user "inserts" the next queued one before answering.
void SwapOnDiskPrompt(HWND, const char* text, const char*, UINT) {
  if (PendingSwaps.empty() || !strcasestr(text, "insert disk")) return;
  const RunOptions::DriveMapping& swap = PendingSwaps.front();
  HeadlessMapDrive(swap.letter, swap.folder.c_str(), DriveType(swap.letter));
  std::string line = std::string("swap ") + (char)(swap.letter & ~0x20) + ":=" + swap.folder;
  HeadlessTranscriptAdd(line.c_str());
  PendingSwaps.erase(PendingSwaps.begin());
}

// --- Developer options: one extraction run, a password from a file --------

char PasswordBlock[PASSWORD_FIELD_SIZE];

// The first line of the file, at most as many characters as the password
// dialog takes.
int LoadPassword(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) return Fail("cannot open the password file: %s", strerror(errno));
  char line[1024];
  if (!fgets(line, sizeof line, file)) line[0] = 0;
  fclose(file);
  line[strcspn(line, "\r\n")] = 0;
  size_t length = strlen(line);
  if (length >= sizeof PasswordBlock) length = sizeof PasswordBlock - 1;  // the field's limit
  memcpy(PasswordBlock, line, length);
  PasswordBlock[length] = 0;
  return -1;
}

// The user types the file's password into a password dialog as it opens and
// presses OK, as --do set:password=... press:ok would; other dialogs are
// left to the script. (An empty password keeps the dialog open, as it
// does for a user.)
void TypePassword(HWND dialog) {
  if (!GetDlgItem(dialog, IDC_PASSWORD)) return;
  std::string line = "password-file set:password text=(" + std::to_string(strlen(PasswordBlock)) +
                     " characters) press:ok";
  HeadlessTranscriptAdd(line.c_str());
  SetDlgItemTextA(dialog, IDC_PASSWORD, PasswordBlock);
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

char ExtractFolder[PATH_BUFFER_SIZE];

// Stands in for the main dialog: sets the destination, resets the run's
// counters as the dialog does, runs one extraction and reports its answer,
// which becomes the program's exit code as the dialog's last run would.
INT_PTR ExtractInsteadOfDialog(HINSTANCE, LPCDLGTEMPLATEA, HWND, DLGPROC, LPARAM) {
  lstrcpynA(ExtractState.DestFolder, ExtractFolder, sizeof ExtractFolder);
  int answer = RunAndKeepOutcome();
  char line[96];
  snprintf(line, sizeof line, "extract answer=%d files=%u", answer,
           (unsigned)ExtractState.FileCount);
  HeadlessTranscriptAdd(line);
  return 0;
}

// A Windows path (drive or network form) is taken as it is; anything else
// is a host path, turned into its drive form.
int SetExtractFolder(const std::string& folder) {
  bool windowsForm = (folder.size() >= 2 && folder[1] == ':') || folder.compare(0, 2, "\\\\") == 0;
  if (windowsForm) {
    if (folder.size() >= sizeof ExtractFolder) return Fail("folder too long: %s", folder.c_str());
    snprintf(ExtractFolder, sizeof ExtractFolder, "%s", folder.c_str());
  } else if (!HeadlessWindowsPath(folder.c_str(), ExtractFolder, sizeof ExtractFolder)) {
    return Fail("%s: no drive maps this folder", folder.c_str());
  }
  HeadlessSetDialogHook(ExtractInsteadOfDialog);
  return -1;
}

// The program's command line is ANSI: each argument, UTF-8 on the host, is
// taken into the code page the program runs with, and the arguments are
// joined by blanks. One that is not UTF-8, or has a character the code page
// lacks, is refused: the program would see another name. Answers -1 on
// success, else the exit status.
int JoinAnsiArguments(const std::vector<std::string>& arguments, std::string* tail) {
  for (const std::string& argument : arguments) {
    int wideLength =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, argument.c_str(), -1, NULL, 0);
    if (wideLength <= 0) return Fail("argument %s is not UTF-8", argument.c_str());
    std::vector<WCHAR> wide((size_t)wideLength);
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, argument.c_str(), -1, wide.data(),
                        wideLength);
    BOOL lacking = FALSE;
    int ansiLength = WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, NULL, 0, NULL, &lacking);
    if (lacking) {
      std::string why = "argument \"" + argument + "\" has a character that the code page " +
                        std::to_string(GetACP()) + " lacks (see --code-page)";
      return Fail("%s", why.c_str());
    }
    std::vector<char> ansi((size_t)ansiLength);
    WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, ansi.data(), ansiLength, NULL, NULL);
    if (!tail->empty()) *tail += ' ';
    *tail += ansi.data();
  }
  return -1;
}

std::vector<RunOptions::DriveMapping> ProgramLinks;

// The waited program's doing: the links it leaves in its working folder.
void MakeProgramLinks(const char* hostFolder) {
  for (const auto& link : ProgramLinks) {
    size_t equals = link.folder.find('=');
    std::string name = link.folder.substr(0, equals), target = link.folder.substr(equals + 1);
    std::string path = std::string(hostFolder) + "/" + name;
    if (symlink(target.c_str(), path.c_str()) != 0)
      fprintf(stderr, "sfxrun: cannot make the link %s: %s\n", path.c_str(), strerror(errno));
  }
}

// Run steps of --do fire once this many bytes of output are written.
uint32_t ProbeBytesDone() { return ExtractState.BytesDone; }

const char ArchiverKey[] = "kelvor\\shell\\open\\command";

}  // namespace

int main(int argc, char** argv) {
  RunOptions options;
  int status = ParseArguments(argc, argv, &options);
  if (status >= 0) return status;

  HeadlessReset();
  if (options.haveVersion) HeadlessSetVersion(options.version);
  if (options.codePage) HeadlessSetCodePage(options.codePage);
  for (const auto& drive : options.drives)
    HeadlessMapDrive(drive.letter, drive.folder.c_str(), DriveType(drive.letter));
  for (const std::string& step : options.steps) {
    if (!HeadlessQueueDialogStep(step.c_str()))
      return Fail("unknown dialog step %s (see --help)", step.c_str());
  }
  HeadlessSetProgressProbe(ProbeBytesDone);
  if (options.haveRegistryValue)
    HeadlessSetClassesRootValue(ArchiverKey, options.registryValue.c_str());
  if (options.shift) HeadlessSetKeyState(VK_SHIFT, (SHORT)0x8000);
  HeadlessSetLaunchAnswers(options.launchAnswers[0], options.launchAnswers[1],
                           options.launchAnswers[2]);
  HeadlessFailWritesAfter(options.diskSpace);
  ProgramLinks = options.programLinks;
  HeadlessSetProgram(options.exitCode, ProgramLinks.empty() ? nullptr : MakeProgramLinks);
  if (!options.tempPath.empty()) {
    char windowsPath[1024];
    if (!HeadlessWindowsPath(options.tempPath.c_str(), windowsPath, sizeof windowsPath))
      return Fail("%s: no drive maps the temporary folder", options.tempPath.c_str());
    HeadlessSetTempPath(windowsPath);
  }
  if (!options.swaps.empty()) {
    PendingSwaps = options.swaps;
    HeadlessSetMessageBoxHook(SwapOnDiskPrompt);
  }
  for (const std::string& word : options.answers) {
    if (!HeadlessQueueAnswer(word.c_str()))
      return Fail("unknown answer %s (see --help)", word.c_str());
  }

  if (!options.passwordFile.empty()) {
    status = LoadPassword(options.passwordFile.c_str());
    if (status >= 0) return status;
    if (!options.extract)
      HeadlessSetDialogOpenHook(TypePassword);
    else if (PasswordBlock[0])
      AcceptPassword(PasswordBlock);
  }
  if (options.extract) {
    status = SetExtractFolder(options.extractTo);
    if (status >= 0) return status;
  }
  std::string argTail;
  status = JoinAnsiArguments(options.programArguments, &argTail);
  if (status >= 0) return status;

  status = LoadStubData(options.image.c_str());
  if (status >= 0) return status;
  char selfPath[1024];
  if (!HeadlessWindowsPath(options.image.c_str(), selfPath, sizeof selfPath)) {
    return Fail("%s: no drive maps the image's folder", options.image.c_str());
  }
  HeadlessSetImagePath(options.image.c_str());
  std::string commandLine = std::string("\"") + selfPath + "\"";
  if (!argTail.empty()) commandLine += " " + argTail;
  HeadlessSetCommandLine(commandLine.c_str());
  HeadlessEchoTranscript(stdout);

  SfxEntry();  // ends the process through ExitProcess
  return 0;
}
