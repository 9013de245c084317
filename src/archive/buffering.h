// Byte plumbing between the archive and the decoders and between the
// decoders and the output file: the byte source NextByte, the sink
// FlushOutput, and the memory mode used for in-memory decompression.
// Deliberately free of platform types, so that the codecs can use it.
#ifndef SFX_ARCHIVE_BUFFERING_H
#define SFX_ARCHIVE_BUFFERING_H

#include <stdint.h>

enum {
  IO_BLOCK_SIZE = 2048,   // used part of ReadBuffer and WriteBuffer
  IO_BUFFER_ALLOC = 2068, // their allocation
};

extern unsigned char* ReadBuffer;   // compressed input, already decrypted
extern unsigned char* InputPtr;     // next byte for NextByte
extern uint32_t InputAvail;         // bytes at InputPtr without a refill
extern unsigned char* WriteBuffer;  // decoded output waiting to be written
extern unsigned char* OutPtr;       // where the next decoded byte goes
extern unsigned char* OutLimit;     // memory mode: end of the caller's block
extern uint32_t OutCount;           // bytes at OutPtr since the last flush
extern int MemoryMode;              // output goes to a caller's block
extern uint32_t BytesDone;          // output bytes counted for the meter
extern uint32_t LastMeterUpdate;    // BytesDone when the meter last moved
extern uint32_t OutputRoom;         // output bytes the entry may still write

// Answers 8 after storing the next input byte in *cell, or 0 when the input
// is used up (the cell keeps its value).
int NextByte(uint16_t* cell);

// Fills ReadBuffer with the next piece of the entry's compressed data;
// answers the bytes now available (0 when the entry's data is used up).
uint32_t RefillInput();

// Called whenever OutCount reaches IO_BLOCK_SIZE; answers 0.
int FlushOutput();

// Folds the OutCount bytes of WriteBuffer into the CRC and writes them,
// unless they pass OutputRoom: that ends the run as a CRC error.
void WriteOutput();

// Takes the answer of a write of OutCount bytes; returns only when it wrote
// them all and the user did not confirm an abort.
void CheckWrite(uint32_t written);

// Decodes a complete raw Deflate stream of `size` bytes at `source` into
// the block of `capacity` bytes at `destination`, in memory mode; answers the
// decoder's result. Nothing is written past the block: output that would not
// fit makes the decoder answer 1.
int InflateInMemory(const unsigned char* source, uint32_t size,
                    unsigned char* destination, uint32_t capacity);

// Puts the cursors, counters and mode above back to their process-start
// values (zero; OutputRoom unlimited); the buffers themselves belong to the
// driver. For tests.
void ResetBuffering();

#endif
