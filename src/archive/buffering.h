// Byte plumbing between the archive and the decoder and between the decoder
// and the output file: the archive provides the decoder's byte source
// (RefillInput) and output sink (WriteDecoded, see codec/inflate_io.h), and
// buffers the output in blocks that FlushOutput writes.
#ifndef SFX_ARCHIVE_BUFFERING_H
#define SFX_ARCHIVE_BUFFERING_H

#include <stdint.h>

#include "codec/inflate_io.h"

enum {
  IO_BLOCK_SIZE = 2048,    // used part of ReadBuffer and WriteBuffer
  IO_BUFFER_ALLOC = 2068,  // their allocation
};

extern unsigned char* ReadBuffer;   // compressed input, already decrypted
extern unsigned char* WriteBuffer;  // decoded output waiting to be written
extern unsigned char* OutPtr;       // where the next decoded byte goes
extern uint32_t OutCount;           // bytes at OutPtr since the last flush
extern uint32_t BytesDone;          // output bytes counted for the meter
extern uint32_t LastMeterUpdate;    // BytesDone when the meter last moved
extern uint32_t OutputRoom;         // output bytes the entry may still write

// The decoder's byte source (RefillInput) fills ReadBuffer with the next
// piece of the entry's compressed data; its sink (WriteDecoded) fills
// WriteBuffer, flushed each time it holds IO_BLOCK_SIZE bytes.

// Sets up the buffers, the CRC and the byte source for an entry that may
// write `room` bytes.
void BeginEntryOutput(uint32_t room);

// Writes what is left in WriteBuffer at the end of an entry.
void EndEntryOutput();

// Called whenever OutCount reaches IO_BLOCK_SIZE; answers 0.
int FlushOutput();

// BytesDone as a share of the header's total size, in percent and at most
// 100; `ifNoTotal` when the header gives no total.
uint32_t PercentDone(uint32_t ifNoTotal);

// Folds the OutCount bytes of WriteBuffer into the CRC and writes them,
// unless they pass OutputRoom: that ends the run as a CRC error.
void WriteOutput();

// Takes the answer of a write of OutCount bytes; returns only when it wrote
// them all and the user did not confirm an abort.
void CheckWrite(uint32_t written);

// Puts the cursors and counters above, and the input cursor, back to their
// process-start values (zero; OutputRoom unlimited); the buffers themselves
// belong to the driver. For tests.
void ResetBuffering();

#endif
