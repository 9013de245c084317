// Reading the archive's records, across the disks of a spanned set, and the
// reports of an archive that cannot be read.
#include "archive/records.h"

#include <string.h>

#include "archive/extract_state.h"
#include "archive/paths.h"
#include "archive/run_host.h"
#include "archive/span.h"
#include "base/fatal.h"
#include "base/texts.h"
#include "platform/platform.h"

void ArchiveDamaged() { ShowFatal(PoolText(TEXT_DAMAGED)); }

// One 64-bit seek on `file`.
static uint64_t SeekFile(HFILE file, uint64_t offset, DWORD origin) {
  // SetFilePointer takes the offset as a low and a high 32-bit half and writes the high half of
  // the new position back into `high`, so the two halves joined here are the position reached.
  LONG high = (LONG)(offset >> 32);
  DWORD low = SetFilePointer((HANDLE)(INT_PTR)file, (LONG)offset, &high, origin);
  return (uint64_t)(DWORD)high << 32 | low;
}

// A seek by 0 from the current place moves nothing and answers where the file stands.
uint64_t ArchivePosition() { return SeekFile(ExtractState.ArchiveFile, 0, FILE_CURRENT); }

void ReadError(int code) {
  char tail[16];
  wsprintfA(BaseState.MessageBuffer, PoolText(TEXT_READ_ERROR), SelfPath);
  // The code follows the message in angle brackets, e.g. " <4>" for a short local header.
  wsprintfA(tail, " <%d>", code);
  lstrcatA(BaseState.MessageBuffer, tail);
  ShowFatal(BaseState.MessageBuffer);
}

static int ReadArchive(void* buffer, unsigned count) {
  return _lread(ExtractState.ArchiveFile, buffer, count) == count;
}

void ReadRecord(void* buffer, unsigned count, int spannedCode, int code) {
  UINT got = _lread(ExtractState.ArchiveFile, buffer, count);
  if (got == count) return;
  if (!ExtractState.Spanned || got > count) ReadError(code);  // got > count: the error value
  // The record began `got` bytes before where the short read stopped; e.g. stopping at 1010 after
  // 10 bytes gives 1000.
  ExtractState.CutRecordAt = ArchivePosition() - got;
  AskForDisk((uint16_t)(ExtractState.CurrentDisk + 1), ExtractState.VolumeIsExe);
  // The rest is read from the start of the next disk's part, which AskForDisk left open at offset
  // 0.
  if (!ReadArchive(static_cast<char*>(buffer) + got, count - got)) ReadError(spannedCode);
}

void SkipBytes(uint64_t count) {
  uint64_t target = ArchivePosition() + count;
  // A sum smaller than `count` has wrapped past 2^64.
  if (target < count || target >> 63) ArchiveDamaged();
  SeekFile(ExtractState.ArchiveFile, target, FILE_BEGIN);
}

void ReadOver(unsigned count) {
  unsigned char piece[256];
  while (count) {
    unsigned step = count < sizeof piece ? count : sizeof piece;
    ReadRecord(piece, step, READ_NAME, READ_NAME);
    count -= step;
  }
}

uint64_t SeekFromStart(HFILE file, uint64_t offset) { return SeekFile(file, offset, FILE_BEGIN); }

void ReadEntryName(unsigned count, char* buffer) {
  // Callers have checked count against NAME_LENGTH_MAX; buffer holds
  // PATH_BUFFER_SIZE bytes.
  ReadRecord(buffer, count, READ_NAME, READ_NAME);
  buffer[count] = 0;
}
