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

uint32_t ArchivePosition() {
  return (uint32_t)_llseek(ExtractState.ArchiveFile, 0, SEEK_FROM_HERE);
}

void ReadError(int code) {
  char tail[16];
  wsprintfA(BaseState.MessageBuffer, PoolText(TEXT_READ_ERROR), SelfPath);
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
  ExtractState.CutRecordAt = ArchivePosition() - got;
  AskForDisk((uint16_t)(ExtractState.CurrentDisk + 1), ExtractState.VolumeIsExe);
  if (!ReadArchive(static_cast<char*>(buffer) + got, count - got)) ReadError(spannedCode);
}

// A relative skip from position `at`; answers the new position. Sizes and
// offsets are unsigned 32-bit, the seek takes a signed offset: large skips
// go in steps, so that a huge count can never turn into a step backwards.
static uint32_t SkipOn(HFILE file, uint32_t count, uint32_t at) {
  while (count > 0) {
    uint32_t step = count > 0x40000000u ? 0x40000000u : count;
    at = (uint32_t)_llseek(file, (LONG)step, SEEK_FROM_HERE);
    count -= step;
  }
  return at;
}

void SkipBytes(uint32_t count) { SkipOn(ExtractState.ArchiveFile, count, 0); }

void ReadOver(unsigned count) {
  unsigned char piece[256];
  while (count) {
    unsigned step = count < sizeof piece ? count : sizeof piece;
    ReadRecord(piece, step, READ_NAME, READ_NAME);
    count -= step;
  }
}

uint32_t SeekFromStart(HFILE file, uint32_t offset) {
  return SkipOn(file, offset, (uint32_t)_llseek(file, 0, SEEK_FROM_START));
}

void ReadEntryName(unsigned count, char* buffer) {
  // Callers have checked count against NAME_LENGTH_MAX; buffer holds
  // PATH_BUFFER_SIZE bytes.
  ReadRecord(buffer, count, READ_NAME, READ_NAME);
  buffer[count] = 0;
}
