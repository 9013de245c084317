// Byte plumbing: RefillInput feeds compressed bytes of the current entry to
// the decoder in pieces of up to IO_PIECE_SIZE; the decoder's output reaches
// WriteDecoded, which counts it in blocks of IO_BLOCK_SIZE (meter, declared
// size, abort polling) and writes it in large pieces, folding the CRC over
// each piece as it is written.
#include "archive/buffering.h"

#include <string.h>

#include "archive/extract_state.h"
#include "archive/records.h"
#include "archive/run_host.h"
#include "archive/span.h"
#include "base/fatal.h"
#include "base/texts.h"
#include "codec/crc32.h"
#include "codec/zipcrypt.h"
#include "crypto/aes_entry.h"
#include "platform/platform.h"

// The byte source's and the sink's one record (see buffering.h).
IoStateRecord IoState;

enum {
  METER_STEP = 65536,                   // output bytes between two meter moves
  DIRECT_WRITE_MIN = IO_PIECE_SIZE / 4  // smaller output collects in WriteBuffer
};

static unsigned char* AllocateBlock() {
  return static_cast<unsigned char*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, IO_BUFFER_ALLOC));
}

int AllocateIoBuffers() {
  IoState.ReadBuffer = AllocateBlock();
  IoState.WriteBuffer = AllocateBlock();
  return IoState.ReadBuffer && IoState.WriteBuffer;
}

void ReleaseIoBuffers() {
  if (IoState.ReadBuffer) GlobalFree(IoState.ReadBuffer);
  if (IoState.WriteBuffer) GlobalFree(IoState.WriteBuffer);
  IoState.ReadBuffer = 0;
  IoState.WriteBuffer = 0;
}

void ResetProgress() {
  ExtractState.BytesDone = 0;
  ExtractState.LastMeterUpdate = 0;
}

void BeginEntryInput(uint64_t count) {
  IoState.CompressedLeft = count;
  DropInput();
}

void ReadCryptHeader(unsigned char* header) {
  ReadRecord(header, CRYPT_HEADER_SIZE, READ_CRYPT_HEADER, READ_CRYPT_HEADER);
  IoState.CompressedLeft -= CRYPT_HEADER_SIZE;
}

void ReadEntryPrefix(unsigned char* head, uint32_t count, uint32_t tail) {
  ReadRecord(head, count, READ_CRYPT_HEADER, READ_CRYPT_HEADER);
  IoState.CompressedLeft -= count + tail;
}

void DecryptWithAes(int on) { IoState.DecryptAes = on; }

uint32_t RefillInput(unsigned char** piece) {
  uint64_t remaining = IoState.CompressedLeft;
  if (!remaining) return 0;
  UINT asked = remaining < IO_PIECE_SIZE ? (UINT)remaining : (UINT)IO_PIECE_SIZE;
  UINT delivered = _lread(ExtractState.ArchiveFile, IoState.ReadBuffer, asked);
  UINT accepted = asked;
  if (ExtractState.Spanned && delivered != (UINT)HFILE_ERROR && delivered < asked) {
    // The part on this disk ends inside the piece: go on with the next disk.
    // What the short read gave is the whole piece; only when it gave nothing
    // is the same count asked of the next part.
    AskForDisk((uint16_t)(ExtractState.CurrentDisk + 1), ExtractState.VolumeIsExe);
    if (delivered == 0) delivered = _lread(ExtractState.ArchiveFile, IoState.ReadBuffer, asked);
    if (delivered != (UINT)HFILE_ERROR) accepted = delivered;
  }
  if (delivered != accepted) ReadError(READ_DATA);

  IoState.CompressedLeft = remaining - delivered;
  if (IoState.DecryptAes) {
    AesEntryDecrypt(IoState.ReadBuffer, delivered);
  } else if (ExtractState.EntryEncrypted) {
    DecryptBuffer(IoState.ReadBuffer, delivered);
  }
  *piece = IoState.ReadBuffer;
  return delivered;
}

// Folds `count` bytes into the CRC and writes them; a failed or short write
// ends the run with the disk-full message.
static void WritePiece(const unsigned char* data, uint32_t count) {
  if (!count) return;  // a write of nothing would cut the file
  IoState.OutputCrc = CrcBlock(IoState.OutputCrc, data, count);
  if (_lwrite(ExtractState.OutputFile, (const char*)data, count) != count)
    FatalWrite(TEXT_WRITE_ERROR, ExtractState.CurrentFile);
}

// The last `block` of the `length` unwritten bytes at `pending` has arrived.
// Output past the declared size is damage: what came before the block is
// written, the block itself is not, and the run ends as with a damaged
// archive (the CRC of such an entry may well be the stored one).
static void CheckRoom(const unsigned char* pending, uint32_t length, uint32_t block) {
  if (block > IoState.OutputRoom) {
    WritePiece(pending, length - block);
    ArchiveDamaged();
  }
  IoState.OutputRoom -= block;
}

// Polls for an abort; a confirmed one first writes the `length` bytes at
// `pending`, so that the file holds every block that arrived.
static void PollAfter(const unsigned char* pending, uint32_t length) {
  if (PollAbort()) {
    WritePiece(pending, length);
    AbortSilently();
  }
}

// A whole block of output, the last of `length` unwritten bytes at
// `pending`, has arrived: it moves the meter every METER_STEP bytes.
static void BlockArrived(const unsigned char* pending, uint32_t length) {
  ExtractState.BytesDone += IO_BLOCK_SIZE;
  if (ExtractState.BytesDone >= ExtractState.LastMeterUpdate + METER_STEP) {
    ExtractState.LastMeterUpdate = ExtractState.BytesDone;
    if (ExtractState.MeterShown) {
      // A header without a total size leaves the meter at 0.
      SetMeterPosition((uint16_t)PercentDone(ExtractState.BytesDone, 0));
    }
    RepaintMeter();
  }
  CheckRoom(pending, length, IO_BLOCK_SIZE);
  PollAfter(pending, length);
}

void WriteDecoded(const unsigned char* data, uint32_t count) {
  while (count) {
    if (!IoState.OutCount && count >= DIRECT_WRITE_MIN) {
      // Large output (a stored piece, the decoder's window) is written from
      // where it is, whole blocks of it, without a copy.
      uint32_t length = count - count % IO_BLOCK_SIZE;
      for (uint32_t arrived = IO_BLOCK_SIZE; arrived <= length; arrived += IO_BLOCK_SIZE) {
        BlockArrived(data, arrived);
      }
      WritePiece(data, length);
      data += length;
      count -= length;
      continue;
    }
    uint32_t piece = IO_BLOCK_SIZE - IoState.OutCount % IO_BLOCK_SIZE;
    if (piece > count) piece = count;
    memcpy(IoState.WriteBuffer + IoState.OutCount, data, piece);
    IoState.OutCount += piece;
    data += piece;
    count -= piece;
    if (IoState.OutCount % IO_BLOCK_SIZE == 0) {
      BlockArrived(IoState.WriteBuffer, IoState.OutCount);
      if (IoState.OutCount == IO_PIECE_SIZE) {
        WritePiece(IoState.WriteBuffer, IoState.OutCount);
        IoState.OutCount = 0;
      }
    }
  }
}

uint32_t PercentDone(uint64_t done, uint32_t ifNoTotal) {
  uint64_t total = ImageTotalSize();
  if (!total) return ifNoTotal;
  if (done >= total) return 100;
  // Both halved until the total fits 32 bits, so that done * 100 fits 64;
  // then binary long division, seven steps for a quotient below 100: the
  // 32-bit stub needs no 64-bit division routine.
  while (total >> 32) {
    total >>= 1;
    done >>= 1;
  }
  uint64_t rest = done * 100;
  uint32_t percent = 0;
  for (uint32_t step = 64; step; step >>= 1) {
    uint64_t part = total * step;
    if (part <= rest) {
      rest -= part;
      percent += step;
    }
  }
  return percent;
}

void InflateOutOfMemory() { ShowFatal(NotEnoughMemoryText); }

void BeginEntryOutput(uint64_t room) {
  IoState.OutputCrc = 0xFFFFFFFFu;
  DropInput();
  IoState.OutCount = 0;
  IoState.OutputRoom = room;
}

// The last partial block is checked against the declared size and followed
// by a poll, as a whole block is, but does not count for the meter.
void EndEntryOutput() {
  uint32_t partial = IoState.OutCount % IO_BLOCK_SIZE;
  if (partial) CheckRoom(IoState.WriteBuffer, IoState.OutCount, partial);
  WritePiece(IoState.WriteBuffer, IoState.OutCount);
  IoState.OutCount = 0;
  if (partial) PollAfter(IoState.WriteBuffer, 0);
}

void ResetIoState() {
  IoState.CompressedLeft = 0;
  IoState.OutputCrc = 0;
  IoState.OutCount = 0;
  IoState.OutputRoom = ~uint64_t(0);
  IoState.DecryptAes = 0;
}
