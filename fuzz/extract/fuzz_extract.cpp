// Fuzz target: one extraction run of the stub (the walker and the entries)
// on the headless platform, over an archive made from the input. The first
// input byte sets up the run; the rest is the archive, as it would lie
// behind the stub.
//   bit 0     "overwrite files without prompting" ticked
//   bit 1     a password is set ("pw"; the fixtures use it)
//   bit 2     the destination already holds files the archive may name
//   bits 4-7  the scripted user's first two answers, two bits each:
//             none (the box's default button), Yes, No, Cancel
// Checks: every file and folder the run makes lies inside the destination
// and the archive stays unchanged; the archive is only ever read forwards
// from where the walk starts; no more bytes are written than the input could
// decode to; every handle is closed and every block released afterwards;
// and the sanitizers see nothing. Two more hold since the walk follows each
// entry's sizes: no output file gets more bytes than its entry declares, and
// the record behind a local entry is read exactly where the entry's header
// says its data (and descriptor) ends, never from inside the data (where a
// file that no lister shows could hide). And since the walk follows the
// central directory: every file the run leaves in the destination is named
// by the directory (read here by a parser of the target's own), and after a
// successful run holds that entry's bytes (its CRC-32 and size); the
// directory's own reads are the only ones behind where the walk stands.
//
// The drives: C: is a private folder holding the destination C:\dest and a
// file beside it; D: holds the archive. The host's root is not mapped.
#include <dirent.h>
#include <ftw.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "archive/buffering.h"
#include "archive/extract_state.h"
#include "archive/records.h"
#include "archive/walker.h"
#include "codec/crc32.h"
#include "codec/inflate.h"
#include "platform/headless/headless_control.h"
#include "base/abort.h"
#include "startup/driver.h"
#include "startup/message_pool.h"
#include "startup/sfx_header.h"
#include "ui/main_dialog.h"
#include "ui/password.h"
#include "fuzz_target.h"
#include "host_files.h"

namespace {

// Deflate cannot produce more than 1032 bytes from one input byte (258 bytes
// from each 2-bit code); a run writes at most that for every archive byte.
// LZMA goes further: a repeat of 273 bytes takes 14 binary decisions of at
// least log2(2048 / 2017), some 0.022 bits each, so under 7,100 bytes per
// input byte; the larger bound holds when a local header names method 14.
const uint64_t MAX_RATIO = 1032;
const uint64_t LZMA_MAX_RATIO = 7200;
const uint64_t WRITE_SLACK = 65536;

std::string Root;  // private folder: C/ and D/ below it
std::string DriveC, DriveD, Dest, Beside, ArchivePath;
const char BesideText[] = "not to be touched\n";
char PasswordText[] = "pw";

const uint8_t* Input;  // the archive as given
size_t InputSize;
uint64_t WriteRatio;  // MAX_RATIO, or LZMA_MAX_RATIO for an input with LZMA entries
uint64_t BytesWritten;
// Positions in the archive are unsigned 32-bit, as _llseek gives them (a
// LONG that is negative past 2 GiB); its error answer, all ones, tells none.
const uint32_t NO_POSITION = 0xFFFFFFFFu;
uint32_t ReadPosition;  // where the archive's handle stands after the walk's last move
int64_t EntryEnd;       // where the last local entry's data and descriptor end, or -1
int64_t HeaderTailEnd;  // where the last local header's name and extra field end
bool PastRange;         // a skip went past 4 GiB: positions no longer tell
bool WalkStarted;       // the run has made its one seek to the archive's start

bool Strict = true;  // the two checks of the walk's sizes (KELVOR_FUZZ_STRICT=0 turns them off)
// The archive's directory as this target reads it: where the end record
// and the first central header are, and every entry's name, CRC and size.
struct Listed {
  std::string name;
  uint32_t crc, size;
};
std::vector<Listed> Directory;
uint32_t EndRecordAt;      // 0 when the input holds no end record
uint32_t DirectoryAt = 0;  // the directory's first byte: its reads are exempt

std::map<HFILE, uint64_t> Declared;  // open output files: bytes their entry declares
std::map<HFILE, uint64_t> Written;

void Fail(const char* what) {
  fprintf(stderr, "finding: %s\n", what);
  abort();
}

void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

void WriteHostFile(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) Fail("cannot write a host file");
  if (size && fwrite(data, 1, size, f) != size) Fail("cannot write a host file");
  fclose(f);
}

// Every host entry under C: must be the destination, inside it, or the file
// beside it; D: must hold the archive alone.
void CheckTree(const std::string& folder, bool insideDest) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (struct dirent* e = readdir(dir)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    std::string path = folder + "/" + e->d_name;
    bool inside = insideDest || path == Dest;
    if (!inside && path != Beside) {
      fprintf(stderr, "made outside the destination: %s\n", path.c_str());
      Fail("write outside the destination");
    }
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) CheckTree(path, inside);
  }
  closedir(dir);
}

uint32_t Le32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t Le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

uint64_t Le64(const uint8_t* p) { return Le32(p) | (uint64_t)Le32(p + 4) << 32; }

// The last end record of the input, the ZIP64 end record in front of its
// locator, and the central headers from where the directory's size puts its
// start up to the end records. An input whose directory does not parse so
// lists nothing.
void ParseDirectory() {
  Directory.clear();
  EndRecordAt = 0;
  DirectoryAt = NO_POSITION;
  if (InputSize < 22) return;
  size_t at = InputSize - 22 + 1;
  while (at-- > 0 && memcmp(Input + at, "PK\5\6", 4)) {}
  if (at == (size_t)-1) return;
  EndRecordAt = (uint32_t)at;
  uint64_t count = Le16(Input + at + 10), size = Le32(Input + at + 12), end = at;
  if (at >= 76 && !memcmp(Input + at - 20, "PK\6\7", 4)) {
    end = at - 76;
    if (memcmp(Input + end, "PK\6\6", 4)) return;
    count = Le64(Input + end + 32);
    size = Le64(Input + end + 40);
  }
  if (size > end) return;
  // The stub reads the headers from here on before it refuses a directory
  // that does not parse: those reads are its own, not the walk's.
  DirectoryAt = (uint32_t)(end - size);
  std::vector<Listed> listed;
  uint64_t p = end - size;
  for (uint64_t i = 0; i < count; i++) {
    if (p + 46 > end || memcmp(Input + p, "PK\1\2", 4)) return;
    const uint8_t* h = Input + p;
    uint64_t name = Le16(h + 28), length = 46 + name + Le16(h + 30) + Le16(h + 32);
    if (length > end - p) return;
    listed.push_back({std::string((const char*)h + 46, name), Le32(h + 16), Le32(h + 24)});
    p += length;
  }
  if (p != end) return;
  Directory.swap(listed);
}

// The path an entry's name gives under the destination: one leading
// separator dropped, backslashes as slashes, compared without regard to
// ASCII case.
std::string Folded(std::string name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) name.erase(0, 1);
  for (char& c : name) c = c == '\\' ? '/' : (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c;
  return name;
}

// Every file under `folder` (relative path `rel`) is a listed entry, with
// its bytes after a successful run. Names outside ASCII reach the host in
// another encoding: those files are matched by their bytes alone.
void CheckFilesListed(const std::string& folder, const std::string& rel, bool success,
                      bool oldFiles) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (struct dirent* e = readdir(dir)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    std::string path = folder + "/" + e->d_name, name = rel + e->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      CheckFilesListed(path, name + "/", success, oldFiles);
      continue;
    }
    std::string bytes = ReadHostFile(path);
    if (oldFiles && (name == "readme.txt" || name == "data/a.txt") && bytes == "old\n") continue;
    bool ascii = true;
    for (unsigned char c : name) ascii = ascii && c < 0x80;
    uint32_t crc = (uint32_t)crc32(0, (const Bytef*)bytes.data(), (uInt)bytes.size());
    bool named = false, same = false;
    for (const Listed& l : Directory) {
      if (ascii && Folded(l.name) != Folded(name)) continue;
      named = true;
      same = same || (l.crc == crc && l.size == bytes.size());
    }
    if (!named || (success && !same)) {
      fprintf(stderr, "%s: %s\n", name.c_str(), named ? "not its entry's bytes" : "not listed");
      Fail(named ? "a file that is not its entry's bytes" : "a file the directory does not list");
    }
  }
  closedir(dir);
}

void SetUpFolders() {
  char pattern[] = "/dev/shm/kelvor-fuzz-XXXXXX";
  char* made = mkdtemp(pattern);
  if (!made) {
    char fallback[] = "/tmp/kelvor-fuzz-XXXXXX";
    made = mkdtemp(fallback);
  }
  if (!made) Fail("no private folder");
  Root = made;
  DriveC = Root + "/C";
  DriveD = Root + "/D";
  Dest = DriveC + "/dest";
  Beside = DriveC + "/beside.txt";
  ArchivePath = DriveD + "/archive.zip";
  mkdir(DriveC.c_str(), 0755);
  mkdir(DriveD.c_str(), 0755);
  atexit([] { RemoveTree(Root); });
  const char* strict = getenv("KELVOR_FUZZ_STRICT");
  if (strict) Strict = strict[0] == '1';
}

}  // namespace

namespace {

// The archive's handle is watched through the platform's file observer:
// reads and seeks on it never go back behind where the walk stands.

void ObserveRead(const HeadlessFileCall& call) {
  HFILE file = call.file;
  if (file != ExtractState.ArchiveFile || !WalkStarted || PastRange) return;
  uint32_t here = call.before;
  // The directory is read before the walk and followed during it.
  if (here != NO_POSITION && (here >= DirectoryAt || here >= EndRecordAt - 76)) return;
  Check(here == NO_POSITION || here >= ReadPosition, "the walk read behind where it stood");
  // A record header (not the entry's name, data or encryption header): the
  // signature in front of it lies where the last local entry ended.
  // The name and extra field behind a local header are read in pieces of
  // any size: no piece of them is a record.
  const void* buffer = call.buffer;
  UINT count = call.count;
  bool record =
      buffer == ExtractState.LocalHeader ||
      ((count == CENTRAL_HEADER_SIZE || count == END_RECORD_SIZE) && buffer != IoState.ReadBuffer &&
       buffer != ExtractState.EntryName && (here == NO_POSITION || (int64_t)here >= HeaderTailEnd));
  if (Strict && record && EntryEnd >= 0 && here != NO_POSITION) {
    int64_t signature = (int64_t)here - 4;
    // The markers of an archive made for spanning ("PK00") are stepped over
    // wherever they stand; a descriptor may lack its own signature.
    int64_t at = signature == EntryEnd - 4 ? signature : EntryEnd;
    while (at + 4 <= signature && at + 4 <= (int64_t)InputSize && !memcmp(Input + at, "PK00", 4))
      at += 4;
    if (at != signature) {
      fprintf(stderr, "record at %lld, the last entry ends at %lld\n", (long long)signature,
              (long long)EntryEnd);
      Fail("the walk read a record from inside an entry's data");
    }
  }
  UINT got = (UINT)call.result;
  if (got != (UINT)HFILE_ERROR && here != NO_POSITION) ReadPosition = here + got;
  if (record) EntryEnd = -1;
  if (buffer == ExtractState.LocalHeader && got == LOCAL_HEADER_SIZE && here != NO_POSITION) {
    const uint8_t* h = ExtractState.LocalHeader;
    int64_t end = (int64_t)here + LOCAL_HEADER_SIZE + Le16(h + LH_NAME_LENGTH) +
                  Le16(h + LH_EXTRA_LENGTH) + Le32(h + LH_COMPRESSED_SIZE) +
                  ((Le16(h + LH_FLAGS) & 8) ? DESCRIPTOR_SIZE : 0);
    if (end < NO_POSITION) EntryEnd = end;
    HeaderTailEnd =
        (int64_t)here + LOCAL_HEADER_SIZE + Le16(h + LH_NAME_LENGTH) + Le16(h + LH_EXTRA_LENGTH);
  }
}

void ObserveSeek(const HeadlessFileCall& call) {
  LONG offset = call.offset, result = call.result;
  int origin = call.origin;
  uint32_t from = call.before;
  if (call.file != ExtractState.ArchiveFile || (origin == FILE_CURRENT && offset == 0)) return;
  if (!WalkStarted) {
    // The run's first seek to the archive's first byte starts the walk;
    // start-up's seeks to the end records and the directory come before.
    if (origin != FILE_BEGIN || offset != 0) return;
    WalkStarted = true;
  } else if (origin == FILE_BEGIN && offset == 0) {
    return;  // a seek from the start begins so; its steps follow
  } else if (origin == FILE_CURRENT && offset < 0) {
    Fail("the walk stepped backwards");
  } else if (origin == FILE_CURRENT && (uint64_t)from + (uint64_t)offset > NO_POSITION) {
    PastRange = true;  // beyond what 32-bit positions tell; the next read fails
  } else if ((uint32_t)result != NO_POSITION &&
             ((uint32_t)result >= DirectoryAt || (uint32_t)result >= EndRecordAt - 76)) {
    return;  // into the directory or the end records, and back
  } else if (!PastRange) {
    Check((uint32_t)result == NO_POSITION || (uint32_t)result >= ReadPosition,
          "the walk moved backwards");
  }
  if ((uint32_t)result != NO_POSITION) ReadPosition = (uint32_t)result;
}

void ObserveWrite(const HeadlessFileCall& call) {
  UINT written = (UINT)call.result;
  if (written != (UINT)HFILE_ERROR) {
    BytesWritten += written;
    auto declared = Declared.find(call.file);
    if (declared != Declared.end()) {
      Written[call.file] += written;
      if (Strict)
        Check(Written[call.file] <= declared->second, "an entry wrote more than its declared size");
    }
  }
  Check(BytesWritten <= WriteRatio * InputSize + WRITE_SLACK,
        "more written than the archive can hold");
}

void ObserveFiles(const HeadlessFileCall& call) {
  switch (call.op) {
    case HEADLESS_FILE_CREATE:
      // An output file is made for the current entry, whose header is at hand.
      if (call.file != HFILE_ERROR) {
        Declared[call.file] = ExtractState.UncompressedSize;
        Written[call.file] = 0;
      }
      break;
    case HEADLESS_FILE_CLOSE:
      Declared.erase(call.file);
      Written.erase(call.file);
      break;
    case HEADLESS_FILE_READ: ObserveRead(call); break;
    case HEADLESS_FILE_SEEK: ObserveSeek(call); break;
    case HEADLESS_FILE_WRITE: ObserveWrite(call); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetUpFolders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (Root.empty()) SetUpFolders();  // the replay driver calls no initializer
  if (size < 1) return 0;
  uint8_t options = data[0];
  Input = data + 1;
  InputSize = size - 1;
  WriteRatio = MAX_RATIO;
  for (size_t at = 0; at + 10 <= InputSize; at++) {
    if (!memcmp(Input + at, "PK\3\4", 4) && Input[at + 8] == 14 && Input[at + 9] == 0)
      WriteRatio = LZMA_MAX_RATIO;
  }

  RemoveTree(Dest);
  mkdir(Dest.c_str(), 0755);
  WriteHostFile(Beside, BesideText, sizeof BesideText - 1);
  WriteHostFile(ArchivePath, Input, InputSize);
  if (options & 4) {
    WriteHostFile(Dest + "/readme.txt", "old\n", 4);
    mkdir((Dest + "/data").c_str(), 0755);
    WriteHostFile(Dest + "/data/a.txt", "old\n", 4);
  }

  HeadlessReset();
  HeadlessObserveFiles(ObserveFiles);
  HeadlessMapDrive('Z', nullptr, DRIVE_FIXED);
  HeadlessMapDrive('C', DriveC.c_str(), DRIVE_FIXED);
  HeadlessMapDrive('D', DriveD.c_str(), DRIVE_FIXED);
  static const char* const Words[] = {nullptr, "Yes", "No", "Cancel"};
  for (int shift = 4; shift <= 6; shift += 2) {
    const char* word = Words[(options >> shift) & 3];
    if (word) HeadlessQueueAnswer(word);
  }

  // What the driver's start-up leaves for a run: the header (the archive at
  // offset 0), the signatures and tables, the work blocks, the pool and the
  // open archive.
  memset(SfxHeader + SFX_MAGIC_SIZE, 0, SFX_HEADER_SIZE - SFX_MAGIC_SIZE);
  ParseDirectory();
  WriteLe32(SfxHeader + SFXH_END_RECORD_OFFSET, EndRecordAt);
  ResetExtractState();
  ResetIoState();
  int code = -1;
  if (SFX_SETJMP(BaseState.AbortPoint) == 0) {
    AssembleSignatures();
    BuildCrcTable();
    AssumeSelfPath("D:\\archive.zip");
    TakeMessageBuffer();
    ResetInflateState(
        static_cast<unsigned char*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, WINDOW_ALLOC)));
    AllocateIoBuffers();
    LoadMessagePool();
    OpenArchive(SelfPath);
    lstrcpynA(ExtractState.DestFolder, "C:\\dest", PATH_BUFFER_SIZE);
    ExtractState.OverwriteAll = options & 1;
    if (options & 2) AcceptPassword(PasswordText);
    SetMainDialog(0);
    BytesWritten = 0;
    ReadPosition = 0;
    EntryEnd = -1;
    HeaderTailEnd = -1;
    PastRange = false;
    WalkStarted = false;
    code = RunExtraction();
  } else {
    Fail("a jump to the driver's abort point outside the run");
  }
  Check(code >= 0 && code <= ABORT_WRITE, "the run's answer");
  Check(ExtractState.OutputFile == 0, "the output file is still open after the run");

  ResetDriver();
  ResetExtractState();
  ResetIoState();
  ResetDialogState();
  Check(HeadlessOpenFiles() == 0, "a file handle left open");
  Check(HeadlessLiveBlocks() == 0, "a memory block left behind");
  Declared.clear();
  Written.clear();
  HeadlessReset();

  CheckTree(DriveC, false);
  CheckFilesListed(Dest, "", code == 0, (options & 4) != 0);
  Check(ReadHostFile(Beside) == BesideText, "the file beside the destination changed");
  Check(ReadHostFile(ArchivePath) == std::string((const char*)Input, InputSize),
        "the archive changed");
  DIR* dir = opendir(DriveD.c_str());
  int names = 0;
  while (struct dirent* e = dir ? readdir(dir) : nullptr) names += e->d_name[0] != '.';
  if (dir) closedir(dir);
  Check(names == 1, "a file made beside the archive");
  return 0;
}
