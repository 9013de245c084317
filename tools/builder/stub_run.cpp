// The stub on the headless platform, driven from inside the builder: the
// same start-up (SfxEntry) that the image runs, with the main dialog
// replaced by a walk with an entry visitor and one extraction run, and
// every message box recorded and answered with yes (or OK).
#include "stub_run.h"

#include "cp1252.h"

#include <csetjmp>
#include <cstring>

#include "archive/buffering.h"
#include "archive/directory.h"
#include "archive/entry.h"
#include "archive/entry_aes.h"
#include "archive/extract_state.h"
#include "archive/records.h"
#include "archive/walker.h"
#include "codec/inflate.h"
#include "platform/headless/headless_control.h"
#include "startup/driver.h"
#include "base/fatal.h"
#include "startup/sfx_header.h"
#include "ui/password.h"

const char* const HEADER_CORRUPT_TEXT = HeaderCorruptText;

namespace {

StubRunResult* Result;
const StubRunOptions* Options;
bool InExtraction;
bool InWalk;
uint64_t LastDataEnd;  // behind the data of the entry last met by the walk
int LastStreamed;      // that entry has flag bit 3 (a data descriptor)
std::jmp_buf ExitJump;
char ExtractFolder[PATH_BUFFER_SIZE];
char PasswordBlock[PASSWORD_FIELD_SIZE];

void RecordBox(HWND, const char* text, const char* caption, UINT type) {
  StubMessage m;
  m.text = text ? text : "";
  m.caption = caption ? caption : "";
  m.entry = ExtractState.EntryName;
  m.duringExtraction = InExtraction;
  m.duringWalk = InWalk;
  m.encryptedEntry = InExtraction && ExtractState.EntryEncrypted;
  if (ExtractState.ArchiveFile) m.archivePosition = ArchivePosition();
  Result->messages.push_back(m);
  UINT buttons = type & 0xF;
  HeadlessQueueAnswer(buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? "Yes" : "OK");
}

// What lies between the data of the entry last met and the record at `next`
// is its data descriptor, when it is streamed.
void CloseLastEntry(uint64_t next) {
  if (Result->entries.empty()) return;
  StubEntry& last = Result->entries.back();
  if (LastStreamed) last.descriptorSize = uint32_t(next - LastDataEnd);
}

// The current entry's encryption, as the stub reads its local header.
std::string EncryptionName() {
  if (!AesEntryInfo.Active) return ExtractState.EntryEncrypted ? "zipcrypto" : "none";
  static const char* const NAMES[] = {"aes128", "aes192", "aes256"};
  bool known = AesEntryInfo.Strength >= 1 && AesEntryInfo.Strength <= 3 &&
               (AesEntryInfo.Version == 1 || AesEntryInfo.Version == 2);
  return known ? NAMES[AesEntryInfo.Strength - 1] : "aes?";
}

// The visitor: ArchiveFile stands behind the entry's name and extra field.
void CollectEntry() {
  StubEntry e;
  unsigned nameLength = ReadLe16(ExtractState.LocalHeader + LH_NAME_LENGTH);
  uint64_t behind = ArchivePosition();
  uint64_t at = behind - 4 - LOCAL_HEADER_SIZE - nameLength -
                ReadLe16(ExtractState.LocalHeader + LH_EXTRA_LENGTH);
  e.offset = at;
  e.flags = ReadLe16(ExtractState.LocalHeader + LH_FLAGS);
  e.method = ReadLe16(ExtractState.LocalHeader + LH_METHOD);
  e.time = ReadLe16(ExtractState.LocalHeader + LH_TIME);
  e.date = ReadLe16(ExtractState.LocalHeader + LH_DATE);
  e.crc = ReadLe32(ExtractState.LocalHeader + LH_CRC);
  e.compressedSize = ExtractState.CompressedSize;
  e.uncompressedSize = ExtractState.UncompressedSize;
  e.name = ExtractState.EntryName;
  e.encryption = EncryptionName();
  CloseLastEntry(at);
  Result->entries.push_back(e);
  LastDataEnd = behind + e.compressedSize;
  LastStreamed = ExtractState.EntryHasDescriptor;
}

// The walk writes nothing, but a name's check depends on there being a
// destination folder, as there always is when the dialog starts a run.
const char WALK_FOLDER[] = "C:\\WALK";

void WalkWithVisitor() {
  lstrcpynA(ExtractState.DestFolder, ExtractFolder[0] ? ExtractFolder : WALK_FOLDER,
            sizeof ExtractState.DestFolder);
  ResetProgress();
  InWalk = true;
  HandEntriesTo(CollectEntry);
  Result->walkAnswer = RunExtraction();
  HandEntriesTo(nullptr);
  InWalk = false;
  Result->walked = true;
  // A walk that went through stands behind the signature of the directory
  // (or of the end records), where the last entry's descriptor ends.
  if (Result->walkAnswer == 0) CloseLastEntry(ArchivePosition() - 4);
}

INT_PTR ExtractInsteadOfDialog(HINSTANCE, LPCDLGTEMPLATEA, HWND, DLGPROC, LPARAM) {
  Result->dialog = true;
  if (Options->listEntries) WalkWithVisitor();
  if (Options->extractTo.empty()) return 0;
  lstrcpynA(ExtractState.DestFolder, ExtractFolder, sizeof ExtractFolder);
  ExtractState.OverwriteAll = 1;
  if (!Options->password.empty()) {
    std::snprintf(PasswordBlock, sizeof PasswordBlock, "%s", Options->password.c_str());
    AcceptPassword(PasswordBlock);
  }
  ResetProgress();
  InExtraction = true;
  Result->answer = RunExtraction();
  InExtraction = false;
  Result->extracted = true;
  Result->files = ExtractState.FileCount;
  return 0;
}

[[noreturn]] void LeaveOnExit(UINT) { std::longjmp(ExitJump, 1); }

}  // namespace

StubRunResult RunStubHeadless(const StubRunOptions& options) {
  StubRunResult result;
  Result = &result;
  Options = &options;
  HeadlessReset();
  char selfPath[1024];
  if (!HeadlessWindowsPath(options.image.c_str(), selfPath, sizeof selfPath)) {
    result.messages.push_back(
        {"(the image's path cannot be given to the stub)", "", "", 0, false, false});
    return result;
  }
  if (!options.extractTo.empty() &&
      !HeadlessWindowsPath(options.extractTo.c_str(), ExtractFolder, sizeof ExtractFolder)) {
    result.messages.push_back(
        {"(the scratch folder's path cannot be given to the stub)", "", "", 0, false, false});
    return result;
  }
  if (!options.extractTo.empty()) result.scratch = std::string(ExtractFolder) + "\\";
  std::memcpy(SfxHeader, options.header, SFX_HEADER_SIZE);
  // A silent image would run without the dialog that the walk stands in for
  // and record no message: it is run as with /NOAUTO's dialog.
  WriteLe32(SfxHeader + SFXH_FLAGS, ReadLe32(SfxHeader + SFXH_FLAGS) & ~uint32_t(SFX_SILENT));
  HeadlessSetImagePath(options.image.c_str());
  HeadlessSetCommandLine((std::string("\"") + selfPath + "\"").c_str());
  HeadlessSetMessageBoxHook(RecordBox);
  HeadlessSetDialogHook(ExtractInsteadOfDialog);
  HeadlessSetExitHook(LeaveOnExit);
  if (setjmp(ExitJump) == 0) SfxEntry();
  HeadlessSetExitHook(nullptr);
  HeadlessSetDialogHook(nullptr);
  HeadlessSetMessageBoxHook(nullptr);
  Result = nullptr;
  return result;
}

std::string WithoutScratch(const std::string& text, const StubRunResult& result) {
  std::string out = text;
  if (!result.scratch.empty()) {
    for (size_t at; (at = out.find(result.scratch)) != std::string::npos;)
      out.erase(at, result.scratch.size());
  }
  for (char& c : out)
    if (c == '\n') c = ' ';
  return Cp1252ToUtf8(out);
}

int StubInflate(const unsigned char* source, uint32_t size, unsigned char* destination,
                uint32_t capacity, uint32_t& written) {
  // The decoder works through the sliding window that start-up takes.
  bool ownWindow = !InflateState.SlideWindow;
  if (ownWindow)
    ResetInflateState(
        static_cast<unsigned char*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, WINDOW_ALLOC)));
  int result = InflateInMemory(source, size, destination, capacity);
  written = InflateState.MemoryOutputSize;
  if (ownWindow) {
    GlobalFree(InflateState.SlideWindow);
    ResetInflateState(nullptr);
  }
  return result;
}
