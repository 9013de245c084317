// The process-wide record of an extraction run, the five ZIP record
// signatures and the little-endian field readers.
#include "archive/extract_state.h"

#include <string.h>

#include "archive/header_flags.h"
#include "base/fatal.h"

unsigned char SIG_LOCAL[4];
unsigned char SIG_CENTRAL[4];
unsigned char SIG_END[4];
unsigned char SIG_SPLIT[4];
unsigned char SIG_TEMP_SPAN[4];

// The image must not hold a whole signature, or a tool that scans it for
// ZIP records would take the stub's own data for the archive. Only the
// three-byte tails are stored; the "P" is put in front of them at start-up.
// They are read through a volatile pointer so that the compiler cannot fold
// the assembly into one constant 4-byte store.
static const unsigned char SignatureTails[] =
    "K\x07\x08\0"  // split marker and data descriptor
    "K00\0"        // archive made for spanning that fitted on one disk
    "K\x05\x06\0"  // end of central directory
    "K\x01\x02\0"  // central directory file header
    "K\x03\x04";   // local file header

static void AssembleSignature(unsigned char* cell, int tailIndex) {
  const volatile unsigned char* tail = SignatureTails + 4 * tailIndex;
  cell[0] = 'P';
  for (int i = 0; i < 3; i++) cell[1 + i] = tail[i];
}

void AssembleSignatures() {
  AssembleSignature(SIG_LOCAL, 4);
  AssembleSignature(SIG_CENTRAL, 3);
  AssembleSignature(SIG_END, 2);
  AssembleSignature(SIG_TEMP_SPAN, 1);
  AssembleSignature(SIG_SPLIT, 0);
}

void PresetRun(uint32_t flags) {
  // Each bit shifted down to 0 or 1.
  ExtractState.Spanned = (flags & SFX_SPANNED) / SFX_SPANNED;
  ExtractState.VolumeIsExe = (flags & SFX_VOLUME_EXE) / SFX_VOLUME_EXE;
  ExtractState.OverwriteAll = (flags & SFX_OVERWRITE) / SFX_OVERWRITE;
  ExtractState.EntryEncrypted = (flags & SFX_PASSWORD) / SFX_PASSWORD;
}

void OpenArchive(const char* path) {
  HFILE file = path[0] ? _lopen(path, OF_READ | OF_SHARE_DENY_WRITE) : HFILE_ERROR;
  if (file == HFILE_ERROR) FatalHeaderCorrupt();
  ExtractState.ArchiveFile = file;
}

void CloseArchive() {
  if (ExtractState.ArchiveFile) _lclose(ExtractState.ArchiveFile);
  ExtractState.ArchiveFile = 0;
}

uint16_t ReadLe16(const unsigned char* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

uint32_t ReadLe32(const unsigned char* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

uint64_t ReadLe64(const unsigned char* p) { return (uint64_t)ReadLe32(p + 4) << 32 | ReadLe32(p); }

void WriteLe32(unsigned char* p, uint32_t value) {
  p[0] = (unsigned char)value;
  p[1] = (unsigned char)(value >> 8);
  p[2] = (unsigned char)(value >> 16);
  p[3] = (unsigned char)(value >> 24);
}
