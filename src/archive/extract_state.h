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

// Every field is written only by the file that defines it; others read it
// and change it through that file's routines. Unless named, that file is
// extract_state.cpp with the routines below.
extern HFILE ArchiveFile;                  // the archive being read, 0 when closed
extern int Spanned;                        // SFX_SPANNED
extern int VolumeIsExe;                    // SFX_VOLUME_EXE
extern int EntryEncrypted;                 // bit 0 of the entry's flags (preset SFX_PASSWORD)
extern int EntryHasDescriptor;             // bit 3 of the entry's flags
extern char DestFolder[PATH_BUFFER_SIZE];  // destination folder
extern uint32_t OverwriteAll;              // overwrite without asking (0 or 1)
extern int MeterShown;                     // the progress meter is visible

// entry.cpp: CreateOutputFile, DiscardOutput, ExtractEntry, UseOutputFile.
extern HFILE OutputFile;  // the output file being written, 0 when none
// entry.cpp: ExtractEntry counts, ResetFileCount.
extern uint32_t FileCount;  // file entries extracted in the run
// span.cpp: AskForDisk.
extern uint16_t CurrentDisk;  // disk last accepted
// paths.cpp: SetCurrentFile.
extern char CurrentFile[PATH_BUFFER_SIZE];  // name used in messages
// walker.cpp: RunExtraction.
extern int Busy;  // a run is in progress
// walker.cpp: ReadLocalHeader reads both in, BuildOutputPath turns the name
// into the output path; UseLocalHeader and ForgetEntry for tests and tools.
// The compressed size in LocalHeader stays as stored: the count of what is
// left to read is the buffering's CompressedLeft.
extern unsigned char LocalHeader[LOCAL_HEADER_SIZE];  // current entry's header
extern char EntryName[PATH_BUFFER_SIZE];              // stored name, then output path

// The presets of every run from the header's flags (SFX_* of
// header_flags.h): Spanned, VolumeIsExe, OverwriteAll, EntryEncrypted.
void PresetRun(uint32_t flags);
// The user's choices in the dialog.
void SetOverwriteAll(int overwrite);
void SetMeterShown(int shown);
// Copies at most size - 1 characters of `folder` (and a NUL) into
// DestFolder; `size` is at most PATH_BUFFER_SIZE.
void SetDestFolder(const char* folder, int size);
// Takes bits 0 and 3 of the local header's flags.
void TakeEntryFlags(uint16_t flags);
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

// Puts every field of this record back to its process-start value (zero),
// with CurrentFile, the output file, the file count, the local header and
// the entry name; the buffers are not touched. For tests.
void ResetExtractState();

uint16_t ReadLe16(const unsigned char* p);
uint32_t ReadLe32(const unsigned char* p);
void WriteLe32(unsigned char* p, uint32_t value);

#endif
