// Byte plumbing: RefillInput feeds compressed bytes of the current entry to
// the decoder; its output fills WriteBuffer through WriteDecoded, and
// FlushOutput moves the meter, folds the CRC, writes and polls for an abort.
#include "archive/buffering.h"

#include <string.h>

#include "archive/entry.h"
#include "archive/extract_state.h"
#include "archive/run_host.h"
#include "archive/span.h"
#include "archive/walker.h"
#include "base/fatal.h"
#include "base/texts.h"
#include "codec/crc32.h"
#include "codec/zipcrypt.h"
#include "platform/platform.h"

unsigned char* ReadBuffer;
unsigned char* WriteBuffer;
unsigned char* OutPtr;
uint32_t OutCount;
uint32_t BytesDone;
uint32_t LastMeterUpdate;
uint32_t OutputRoom;

enum {
  METER_STEP = 65536,  // output bytes between two meter moves
};

uint32_t RefillInput() {
  uint32_t remaining = ReadLe32(LocalHeader + LH_COMPRESSED_SIZE);
  if (!remaining) {
    InputAvail = 0;
    return 0;
  }
  UINT asked = remaining < (uint32_t)IO_BLOCK_SIZE ? remaining : (uint32_t)IO_BLOCK_SIZE;
  UINT delivered = _lread(ArchiveFile, ReadBuffer, asked);
  UINT accepted = asked;
  if (Spanned && delivered != (UINT)HFILE_ERROR && delivered < asked) {
    // The part on this disk ends inside the piece: go on with the next disk.
    // What the short read gave is the whole piece; only when it gave nothing
    // is the same count asked of the next part.
    AskForDisk((uint16_t)(CurrentDisk + 1), VolumeIsExe);
    if (delivered == 0) delivered = _lread(ArchiveFile, ReadBuffer, asked);
    if (delivered != (UINT)HFILE_ERROR) accepted = delivered;
  }
  if (delivered != accepted) ReadError(READ_DATA);

  WriteLe32(LocalHeader + LH_COMPRESSED_SIZE, remaining - delivered);
  InputPtr = ReadBuffer;
  if (EntryEncrypted) DecryptBuffer(ReadBuffer, delivered);
  InputAvail = delivered;
  return delivered;
}

void WriteDecoded(const unsigned char* data, uint32_t count) {
  while (count) {
    uint32_t piece = IO_BLOCK_SIZE - OutCount;
    if (piece > count) piece = count;
    memcpy(OutPtr, data, piece);
    OutPtr += piece;
    OutCount += piece;
    data += piece;
    count -= piece;
    if (OutCount == IO_BLOCK_SIZE) FlushOutput();
  }
}

void InflateOutOfMemory() { ShowFatal(NotEnoughMemoryText); }

void BeginEntryOutput(uint32_t room) {
  RunningCrc = 0xFFFFFFFFu;
  InputAvail = 0;
  OutCount = 0;
  OutPtr = WriteBuffer;
  OutputRoom = room;
}

void EndEntryOutput() {
  if (OutCount > 0) WriteOutput();
}

uint32_t PercentDone(uint32_t ifNoTotal) {
  uint32_t total = ImageTotalSize();
  if (!total) return ifNoTotal;
  // Binary long division of BytesDone * 100 by the total, seven steps for a
  // quotient up to 127: the 32-bit stub then needs no 64-bit division routine.
  uint64_t rest = (uint64_t)BytesDone * 100;
  uint32_t percent = 0;
  for (uint32_t step = 64; step; step >>= 1) {
    uint64_t part = (uint64_t)total * step;
    if (part <= rest) {
      rest -= part;
      percent += step;
    }
  }
  return percent < 100 ? percent : 100;
}

int FlushOutput() {
  BytesDone += OutCount;
  if (BytesDone >= (uint32_t)(LastMeterUpdate + METER_STEP)) {
    LastMeterUpdate = BytesDone;
    if (MeterShown) {
      // A header without a total size leaves the meter at 0.
      SetMeterPosition((uint16_t)PercentDone(0));
    }
    RepaintMeter();
  }
  WriteOutput();
  OutPtr = WriteBuffer;
  OutCount = 0;
  return 0;
}

void WriteOutput() {
  UpdateCrc(WriteBuffer, OutCount);
  // Output past the declared size is damage: none of it is written.
  if (OutCount > OutputRoom) ReportBadCrc();
  OutputRoom -= OutCount;
  CheckWrite(_lwrite(OutputFile, (const char*)WriteBuffer, OutCount));
}

void CheckWrite(uint32_t written) {
  if (written == (uint32_t)HFILE_ERROR || written != OutCount) {
    wsprintfA(MessageBuffer, PoolText(TEXT_WRITE_ERROR), CurrentFile);
    ShowFatal(MessageBuffer);
  }
  if (PollAbort()) AbortSilently();
}

void ResetBuffering() {
  InputPtr = 0;
  InputAvail = 0;
  OutPtr = 0;
  OutCount = 0;
  BytesDone = 0;
  LastMeterUpdate = 0;
  OutputRoom = 0xFFFFFFFFu;
}
