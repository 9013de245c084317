// The self-extractor header that the builder fills in the stub's data, the
// header strings in front of the archive, and the three checks that the
// image is whole: the stub checksum, the entry point and the end record.
#include "startup/sfx_header.h"

#include <string.h>

#include "archive/extract_state.h"
#include "archive/records.h"
#include "archive/run_host.h"
#include "archive/span.h"
#include "archive/walker.h"
#include "base/abort.h"
#include "base/fatal.h"
#include "codec/crc32.h"
#include "startup/header_search.h"
#include "startup/driver.h"
#include "startup/message_pool.h"

// As it leaves the linker the header holds only its magic; the builder writes
// the rest into the image file. This initialiser is the image's one copy of
// the magic bytes, which is how the checksum finds the header in the file.
// In the stub it sits among the read-only data (nothing there writes it), so
// that the image needs no section of initialised writable data.
#ifdef _WIN32
__attribute__((section(".rdata$header")))
#endif
unsigned char SfxHeader[SFX_HEADER_SIZE] = SFX_MAGIC_INITIALIZER;

enum {
  DOS_HEADER_SIZE = 64,
  DOS_LFANEW = 60,               // file position of the PE signature
  OPT_ENTRY_POINT = 40,          // AddressOfEntryPoint, behind the PE signature
  END_RECORD_OFFSET_ENTRY = 39,  // "Zip file is damaged, ..."
};

static_assert(int(DEST_FOLDER_MAX) < int(PATH_BUFFER_SIZE), "string 1 fits DestFolder");
static_assert(int(STARTUP_MESSAGE_MAX) < int(STARTUP_MESSAGE_SIZE), "string 3 fits its block");
static_assert(int(CUSTOM_TITLE_MAX) < int(CUSTOM_TITLE_SIZE), "string 4 fits CustomTitle");
static_assert(int(INFO_TEXT_MAX) < int(INFO_TEXT_SIZE), "string 5 fits InfoText");
static_assert(int(RUN_AFTER_MAX) < int(RUN_AFTER_SIZE),
              "string 2's parts fit DriverState.RunAfterCommand and RunAfterParams");

// The program never writes its header, but the builder does, in the file:
// reads go through a volatile view so that no optimiser folds them into the
// values the linker saw.
static const volatile unsigned char* HeaderBytes() { return SfxHeader; }

static uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t HeaderValue(int offset) {
  const volatile unsigned char* p = HeaderBytes() + offset;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t HeaderValue16(int offset) {
  const volatile unsigned char* p = HeaderBytes() + offset;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t SfxFlags() { return HeaderValue(SFXH_FLAGS); }

// Releases the checksum block before the failure is reported.
[[noreturn]] static void FailChecksum(HGLOBAL handle) {
  GlobalUnlock(handle);
  GlobalFree(handle);
  FatalHeaderCorrupt();
}

void VerifyStubChecksum() {
  uint32_t archiveOffset = HeaderValue(SFXH_ARCHIVE_OFFSET);
  // Below 8 bytes the stub cannot even hold the magic.
  if (archiveOffset < SFX_MAGIC_SIZE) FatalHeaderCorrupt();
  // Nor can it lie past the end of the file: the block is never taken for
  // an offset that no file holds. (A file of 4 GiB or more answers the
  // error value, above any offset.)
  if (archiveOffset > static_cast<uint32_t>(_llseek(ExtractState.ArchiveFile, 0, FILE_END)))
    FatalHeaderCorrupt();
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, archiveOffset);
  if (!handle) FatalHeaderCorrupt();
  unsigned char* block = static_cast<unsigned char*>(GlobalLock(handle));
  if (!block) FailChecksum(handle);

  if (_llseek(ExtractState.ArchiveFile, 0, FILE_BEGIN) != 0) FailChecksum(handle);
  if (_lread(ExtractState.ArchiveFile, block, archiveOffset) != archiveOffset) FailChecksum(handle);

  // The first copy of our own magic in the file is the header itself; its
  // StubCrc field (4 bytes behind the magic) must lie inside the block too.
  unsigned char magic[SFX_MAGIC_SIZE];
  for (int i = 0; i < SFX_MAGIC_SIZE; ++i) magic[i] = HeaderBytes()[SFXH_MAGIC + i];
  uint32_t position = FindHeaderMagic(block, archiveOffset - 4, magic);
  if (position == archiveOffset - 4) FailChecksum(handle);
  memset(block + position + SFXH_STUB_CRC, 0, 4);

  // With SFX_CRC_AFTER_HEADERS the region starts at the section table; a
  // start at or beyond the archive leaves nothing to check and fails.
  uint64_t start = 0;
  if (SfxFlags() & SFX_CRC_AFTER_HEADERS) {
    if (archiveOffset < DOS_HEADER_SIZE) FailChecksum(handle);
    start = static_cast<uint64_t>(Le32(block + DOS_LFANEW)) + PE_HEADERS_SIZE;
    if (start >= archiveOffset) FailChecksum(handle);
  }

  uint32_t crc = CrcBlock(0xFFFFFFFFu, block + start, archiveOffset - static_cast<uint32_t>(start));
  if (~crc != HeaderValue(SFXH_STUB_CRC)) FailChecksum(handle);
  GlobalUnlock(handle);
  GlobalFree(handle);
}

int CheckEntryPoint() {
  unsigned char* scratch = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, PE_HEADERS_SIZE));
  if (!scratch) return 0;
  int matches = 0;
  HFILE file = _lopen(SelfPath, OF_READ | OF_SHARE_DENY_NONE);
  if (file != HFILE_ERROR) {
    if (_lread(file, scratch, DOS_HEADER_SIZE) == DOS_HEADER_SIZE) {
      uint32_t peOffset = Le32(scratch + DOS_LFANEW);
      if (SeekFromStart(file, peOffset) == peOffset &&
          _lread(file, scratch, PE_HEADERS_SIZE) == PE_HEADERS_SIZE) {
        matches = Le32(scratch + OPT_ENTRY_POINT) == HeaderValue(SFXH_ENTRY_POINT_RVA);
      }
    }
    _lclose(file);
  }
  LocalFree(scratch);
  return matches;
}

void CheckEndRecord() {
  uint64_t endRecord = ImageEndRecordOffset();
  if (ExtractState.Spanned || endRecord == 0) return;
  unsigned char signature[4];
  if (SeekFromStart(ExtractState.ArchiveFile, endRecord) != endRecord ||
      _lread(ExtractState.ArchiveFile, signature, 4) != 4 || memcmp(signature, SIG_END, 4) != 0) {
    ShowFatal(PoolText(END_RECORD_OFFSET_ENTRY));
  }
}

// Finds the terminator of the string at `position` inside the first `length`
// bytes of `block`; answers its position, or `length` when there is none.
static uint32_t StringEnd(const unsigned char* block, uint32_t length, uint32_t position) {
  while (position < length && block[position]) ++position;
  return position;
}

void ReadHeaderStrings() {
  uint32_t stringsOffset = HeaderValue(SFXH_STRINGS_OFFSET);
  if (stringsOffset == 0) return;
  uint32_t archiveOffset = HeaderValue(SFXH_ARCHIVE_OFFSET);
  if (archiveOffset < stringsOffset || archiveOffset - stringsOffset > HEADER_STRINGS_MAX) {
    FatalHeaderCorrupt();
  }
  uint32_t length = archiveOffset - stringsOffset;

  if (ExtractState.Spanned) AskForDisk(1, 1);
  if (SeekFromStart(ExtractState.ArchiveFile, stringsOffset) != stringsOffset) {
    FatalHeaderCorrupt();
  }
  unsigned char block[HEADER_STRINGS_MAX];
  if (_lread(ExtractState.ArchiveFile, block, length) != length) FatalHeaderCorrupt();

  // Five terminated strings, each within its limit, or the block is refused
  // before anything is taken from it.
  static const uint32_t limits[5] = {DEST_FOLDER_MAX, RUN_AFTER_STRING_MAX, STARTUP_MESSAGE_MAX,
                                     CUSTOM_TITLE_MAX, INFO_TEXT_MAX};
  const char* strings[5];
  uint32_t position = 0;
  for (int i = 0; i < 5; ++i) {
    uint32_t end = StringEnd(block, length, position);
    if (end == length || end - position > limits[i]) FatalHeaderCorrupt();
    strings[i] = reinterpret_cast<const char*>(block + position);
    position = end + 1;
  }

  // String 2: the after-unzip command, and behind a tab (which no file name
  // holds) its parameters.
  uint32_t commandLength = 0;
  while (strings[1][commandLength] && strings[1][commandLength] != '\t') ++commandLength;
  const char* params = strings[1] + commandLength + (strings[1][commandLength] ? 1 : 0);
  if (commandLength > RUN_AFTER_MAX || lstrlenA(params) > int(RUN_AFTER_MAX)) FatalHeaderCorrupt();

  lstrcpynA(ExtractState.DestFolder, strings[0], PATH_BUFFER_SIZE);
  lstrcpynA(DriverState.RunAfterCommand, strings[1], int(commandLength) + 1);
  lstrcpyA(DriverState.RunAfterParams, params);
  if (strings[2][0]) {
    char* message = static_cast<char*>(LocalAlloc(LMEM_ZEROINIT, STARTUP_MESSAGE_SIZE));
    if (!message) FatalHeaderCorrupt();
    lstrcpyA(message, strings[2]);
    DriverState.StartupMessage = message;
  }
  if (SfxFlags() & SFX_HAS_TITLE) lstrcpyA(DriverState.CustomTitle, strings[3]);
  lstrcpyA(DriverState.InfoText, strings[4]);
}

static char* TakeTextBlock(SIZE_T size) {
  return static_cast<char*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size));
}

static void FreeBlock(char** block) {
  if (*block) GlobalFree(*block);
  *block = 0;
}

// The four fixed blocks, in the order in which they are taken.
struct TextBlock {
  char** cell;
  uint32_t size;
};
static const TextBlock TextBlocks[] = {
    {&DriverState.CustomTitle, CUSTOM_TITLE_SIZE},
    {&DriverState.RunAfterCommand, RUN_AFTER_SIZE},
    {&DriverState.RunAfterParams, RUN_AFTER_SIZE},
    {&DriverState.InfoText, INFO_TEXT_SIZE},
};

int TakeHeaderStringBlocks() {
  int all = 1;
  for (const TextBlock& block : TextBlocks) {
    *block.cell = TakeTextBlock(block.size);
    if (!*block.cell) all = 0;
  }
  return all;
}

void ReleaseHeaderStrings() {
  for (const TextBlock& block : TextBlocks) FreeBlock(block.cell);
}

void ResetHeaderStrings() {
  ReleaseHeaderStrings();
  if (DriverState.StartupMessage) LocalFree(DriverState.StartupMessage);
  DriverState.StartupMessage = 0;
}

int ShowStartupMessage() {
  uint32_t flags = SfxFlags();
  const char* caption = SfxCaption;
  if ((flags & SFX_HAS_TITLE) && DriverState.CustomTitle[0]) caption = DriverState.CustomTitle;
  UINT buttons = MB_OK;
  if (flags & SFX_MSG_QUERY) buttons = (flags & SFX_MSG_OKCANCEL) ? MB_OKCANCEL : MB_YESNO;
  // Silent: the message is accepted.
  int answer = ShowMessage(0, DriverState.StartupMessage, caption, buttons | MB_TASKMODAL,
                           buttons == MB_YESNO ? IDYES : IDOK);
  if (answer == IDNO || answer == IDCANCEL) return 0;
  LocalFree(DriverState.StartupMessage);
  DriverState.StartupMessage = 0;
  return 1;
}

uint32_t ImageArchiveOffset() { return HeaderValue(SFXH_ARCHIVE_OFFSET); }

// A 64-bit value: its low half at `offset`, its high half at `highOffset`
// when the builder set SFX_HIGH_HALVES (images of today leave those bytes to
// anything).
static uint64_t HeaderValue64(int offset, int highOffset) {
  uint64_t high = (SfxFlags() & SFX_HIGH_HALVES) ? HeaderValue(highOffset) : 0;
  return high << 32 | HeaderValue(offset);
}

uint64_t ImageTotalSize() { return HeaderValue64(SFXH_TOTAL_SIZE, SFXH_TOTAL_SIZE_HIGH); }

uint64_t ImageEndRecordOffset() {
  return HeaderValue64(SFXH_END_RECORD_OFFSET, SFXH_END_RECORD_OFFSET_HIGH);
}
