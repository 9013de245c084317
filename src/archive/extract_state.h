// The process-wide record of an extraction run: archive and output files,
// spanning state, the current local header and names, the destination,
// the overwrite choice, the meter counters and the ZIP record signatures.
// (The buffer fields live in buffering.h.)
#ifndef SFX_ARCHIVE_EXTRACT_STATE_H
#define SFX_ARCHIVE_EXTRACT_STATE_H

#include <stdint.h>

#include "archive/buffering.h"
#include "platform/platform.h"

enum {
  PATH_BUFFER_SIZE = 264,  // paths hold at most 263 characters
  JOIN_BUFFER_SIZE = 520,  // scratch buffers in which paths are joined
  LOCAL_HEADER_SIZE = 26,
  CENTRAL_HEADER_SIZE = 42,
  END_RECORD_SIZE = 18,
  NAME_LENGTH_MAX = 200,
  DESCRIPTOR_SIZE = 16,
};

// Local file header fields, offsets behind the signature.
enum {
  LH_VERSION = 0,
  LH_FLAGS = 2,
  LH_METHOD = 4,
  LH_TIME = 6,
  LH_DATE = 8,
  LH_CRC = 10,
  LH_COMPRESSED_SIZE = 14,
  LH_UNCOMPRESSED_SIZE = 18,
  LH_NAME_LENGTH = 22,
  LH_EXTRA_LENGTH = 24,
};

extern HFILE ArchiveFile;                             // the archive being read, 0 when closed
extern HFILE OutputFile;                              // the output file being written, 0 when none
extern int Spanned;                                   // SFX_SPANNED
extern int VolumeIsExe;                               // SFX_VOLUME_EXE
extern uint16_t CurrentDisk;                          // disk last accepted, starts at 1
extern unsigned char LocalHeader[LOCAL_HEADER_SIZE];  // current entry's header
extern int EntryEncrypted;                  // bit 0 of the entry's flags (preset SFX_PASSWORD)
extern int EntryHasDescriptor;              // bit 3 of the entry's flags
extern char EntryName[PATH_BUFFER_SIZE];    // stored name, then output path
extern char CurrentFile[PATH_BUFFER_SIZE];  // name used in messages
extern char DestFolder[PATH_BUFFER_SIZE];   // destination folder
extern uint32_t OverwriteAll;               // overwrite without asking (0 or 1)
extern int MeterShown;                      // the progress meter is visible
extern uint32_t FileCount;                  // file entries extracted in the run
extern int Busy;                            // a run is in progress

// The five record signatures, assembled at start-up from their tails.
extern unsigned char SIG_LOCAL[4];
extern unsigned char SIG_CENTRAL[4];
extern unsigned char SIG_END[4];
extern unsigned char SIG_SPLIT[4];
extern unsigned char SIG_TEMP_SPAN[4];
void AssembleSignatures();

// Puts every field of this record back to its process-start value (zero,
// CurrentDisk 1); the buffers are not touched. For tests.
void ResetExtractState();

uint16_t ReadLe16(const unsigned char* p);
uint32_t ReadLe32(const unsigned char* p);
void WriteLe32(unsigned char* p, uint32_t value);

#endif
