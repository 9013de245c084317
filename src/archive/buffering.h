// Byte plumbing between the archive and the decoder and between the decoder
// and the output file: the archive provides the decoder's byte source
// (RefillInput) and output sink (WriteDecoded, see codec/inflate_io.h).
//
// Input and output move in pieces of up to IO_PIECE_SIZE bytes. The output
// is still accounted in blocks of IO_BLOCK_SIZE bytes of the entry: each
// whole block counts for the meter, is checked against the entry's declared
// size and is followed by a poll for a user abort as soon as it has arrived,
// whether it is written at once or with the rest of its piece.
#ifndef SFX_ARCHIVE_BUFFERING_H
#define SFX_ARCHIVE_BUFFERING_H

#include <stdint.h>

#include "codec/inflate_io.h"

enum {
  IO_BLOCK_SIZE = 2048,                  // the output's step for meter, size check and polling
  IO_PIECE_SIZE = 65536,                 // the largest read from the archive or write to a file
  IO_BUFFER_ALLOC = IO_PIECE_SIZE + 20,  // the allocation of ReadBuffer and WriteBuffer
  CRYPT_HEADER_SIZE = 12,  // the encryption header that opens an encrypted entry's data
};

// The byte source's and the sink's process-wide state: one record, written
// only by the routines of buffering.cpp; everyone else reads it.
struct IoStateRecord {
  unsigned char* ReadBuffer;   // compressed input, already decrypted (AllocateIoBuffers)
  unsigned char* WriteBuffer;  // decoded output waiting to be written (AllocateIoBuffers)
  uint32_t OutputCrc;          // CRC register of the entry's output so far
  // The entry's data not yet read from the archive: its compressed size
  // (BeginEntryInput), less the encryption header (ReadCryptHeader) or an
  // AES entry's salt, verifier and code (ReadEntryPrefix), counted down by
  // RefillInput as it reads.
  uint64_t CompressedLeft;
  int DecryptAes;       // RefillInput decrypts with AesEntry (DecryptWithAes)
  uint32_t OutCount;    // bytes in WriteBuffer, not written yet
  uint64_t OutputRoom;  // output bytes the entry may still produce
};
extern IoStateRecord IoState;

// The entry's data of `count` bytes (its compressed size) lies ahead in the
// archive: the input not yet taken is forgotten, and RefillInput reads no
// further than that.
void BeginEntryInput(uint64_t count);
// Reads the encryption header (CRYPT_HEADER_SIZE bytes) that opens the
// entry's data into `header`; the data that RefillInput reads is what lies
// behind it.
void ReadCryptHeader(unsigned char* header);
// Reads the `count` bytes that open the entry's data (an AES entry's salt
// and verifier) into `head`, and keeps RefillInput off its last `tail`
// bytes (the authentication code), which the caller reads itself.
void ReadEntryPrefix(unsigned char* head, uint32_t count, uint32_t tail);

// From now on RefillInput decrypts the entry's data with AesEntry, whose
// keys are set (`on`), or no longer.
void DecryptWithAes(int on);

// Allocates ReadBuffer and WriteBuffer, zero-filled; answers 0 when either
// could not be had. ReleaseIoBuffers gives back whatever was taken.
int AllocateIoBuffers();
void ReleaseIoBuffers();

// The meter's count starts again from 0 (at the start of every run).
void ResetProgress();

// `done` output bytes (BytesDone) as a share of the header's total size, in
// percent and at most 100; `ifNoTotal` when the header gives no total.
uint32_t PercentDone(uint64_t done, uint32_t ifNoTotal);

// Sets up the CRC, the input and the output for an entry that may write
// `room` bytes: more output than that ends the run as a CRC error.
void BeginEntryOutput(uint64_t room);

// Writes what the sink still holds at the end of an entry.
void EndEntryOutput();

// Puts the counters of IoState back to their process-start values (zero; no
// output room limit); the buffers are not touched. For tests and tools; the
// decoder's input cursor is reset with the decoder (ResetInflateState).
void ResetIoState();

#endif
