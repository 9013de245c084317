// The process-wide record of an extraction run: archive and output files,
// spanning state, the current local header and names, the destination,
// the overwrite choice, the meter counters and the ZIP record signatures.
// (The buffer fields live in buffering.h.)
#ifndef SFX_ARCHIVE_EXTRACT_STATE_H
#define SFX_ARCHIVE_EXTRACT_STATE_H

#include <stdint.h>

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

// The process-wide record of an extraction run; there is never more than
// one run. Defined in walker.cpp, with the run. Each field is written only by
// the routines of the file named beside it; everyone else reads it.
struct ExtractStateRecord {
  // Files and spanning.
  HFILE ArchiveFile;     // the archive being read, 0 when closed (OpenArchive, CloseArchive)
  HFILE OutputFile;      // the output file being written, 0 when none (entry.cpp)
  int Spanned;           // SFX_SPANNED (PresetRun)
  int VolumeIsExe;       // SFX_VOLUME_EXE (PresetRun)
  uint16_t CurrentDisk;  // the disk last accepted (AskForDisk)
  // In a spanned set, where the record that a read cut at the end of a disk
  // began on that disk (walker.cpp: ReadRecord).
  uint64_t CutRecordAt;
  // The current entry (walker.cpp: ReadLocalHeader). The compressed size in
  // LocalHeader stays as stored: the count of what is left to read is the
  // buffering's IoState.CompressedLeft.
  unsigned char LocalHeader[LOCAL_HEADER_SIZE];
  // Its sizes, from the local header or its ZIP64 field, and whether it
  // has a ZIP64 field (its descriptor then holds 8-byte sizes) (zip64.cpp).
  uint64_t CompressedSize;
  uint64_t UncompressedSize;
  int EntryZip64;
  int EntryEncrypted;      // bit 0 of its flags (preset SFX_PASSWORD by PresetRun)
  int EntryHasDescriptor;  // bit 3 of its flags
  // Names: the stored name, then the output path (walker.cpp); the name
  // messages show (paths.cpp: NoteCurrentFile); whether the entry's paths are
  // UTF-8 (walker.cpp).
  char EntryName[PATH_BUFFER_SIZE];
  char CurrentFile[PATH_BUFFER_SIZE];
  int EntryNameUtf8;
  // The user's choices: written by the program around the run (start-up,
  // the command line, the main dialog) before it starts.
  char DestFolder[PATH_BUFFER_SIZE];  // destination folder
  uint32_t OverwriteAll;              // overwrite without asking (0 or 1)
  int MeterShown;                     // the progress meter is visible
  // Counters: output bytes counted for the meter and their value when the
  // meter last moved (buffering.cpp), file entries extracted (entry.cpp).
  uint64_t BytesDone;
  uint64_t LastMeterUpdate;
  uint32_t FileCount;
  int Busy;  // a run is in progress (RunExtraction)
  // The run's directory was read and checked: not in a spanned set, whose
  // directory lies on the last disk (directory.cpp: OpenDirectory).
  int DirectoryKnown;
};
extern ExtractStateRecord ExtractState;

// The presets of every run from the header's flags (SFX_* of
// header_flags.h): Spanned, VolumeIsExe, OverwriteAll, EntryEncrypted.
void PresetRun(uint32_t flags);
// Opens `path` for reading as ArchiveFile; an empty path or a file that
// cannot be opened reports the header corrupt. CloseArchive closes
// ArchiveFile when it is open.
void OpenArchive(const char* path);
void CloseArchive();

// The five record signatures, assembled at start-up from their tails.
extern unsigned char SIG_LOCAL[4];
extern unsigned char SIG_CENTRAL[4];
extern unsigned char SIG_END[4];
extern unsigned char SIG_SPLIT[4];
extern unsigned char SIG_TEMP_SPAN[4];
void AssembleSignatures();

// Puts every field of ExtractState back to its process-start value (zero),
// and forgets the folders the last run made; the buffers are not touched.
// For tests. (walker.cpp)
void ResetExtractState();

uint16_t ReadLe16(const unsigned char* p);
uint32_t ReadLe32(const unsigned char* p);
uint64_t ReadLe64(const unsigned char* p);
void WriteLe32(unsigned char* p, uint32_t value);

#endif
