// Entry extraction: the output path under the destination folder, the
// folders on the way, the overwrite question, the output file, the stored
// copy or the decoder, the file's date and the CRC-32 test.
#include "archive/entry.h"

#include <string.h>

#include "archive/buffering.h"
#include "archive/entry_aes.h"
#include "archive/entry_lzma.h"
#include "archive/extract_state.h"
#include "archive/paths.h"
#include "archive/records.h"
#include "archive/run_host.h"
#include "base/abort.h"
#include "base/texts.h"
#include "codec/crc32.h"
#include "codec/inflate.h"
#include "codec/lzma.h"
#include "platform/platform.h"

enum {
  METHOD_STORED = 0,
  METHOD_DEFLATED = 8,
  TEMP_NAME_LENGTH = 12,  // "~ksxNNNN.tmp"
};

static_assert(JOIN_BUFFER_SIZE >= PATH_BUFFER_SIZE + NAME_LENGTH_MAX + 2,
              "a folder and a stored name must fit the join buffer");
static_assert(UNZIPPING_TEXT_SIZE > PATH_BUFFER_SIZE + 16,
              "\"Unzipping %s\" must fit with any file name");

// The archive is sound: the destination leaves its names no room.
void PathTooLong() { FatalWrite(TEXT_NAME_TOO_LONG, ""); }

// The folder (with its closing backslash) under which the run has already
// found or made every folder: entries of the same folder follow one another,
// and testing each of their components again would cost a lookup per
// component per file. Forgotten at the start of every run.
static char KnownFolder[PATH_BUFFER_SIZE];

void ForgetKnownFolders() { KnownFolder[0] = 0; }

// Whether the first `length` characters of `path` name a folder inside
// KnownFolder (or KnownFolder itself).
static int IsKnownFolder(const char* path, size_t length) {
  return strncmp(KnownFolder, path, length) == 0 && KnownFolder[length] == '\\';
}

int CreateFolders() {
  char path[JOIN_BUFFER_SIZE];
  size_t length = strlen(ExtractState.EntryName);
  if (length > 0 && IsSeparator(ExtractState.EntryName[length - 1])) {
    // A folder entry: its stored name was not joined by BuildOutputPath.
    if (!CopyDestFolder(path, sizeof path)) PathTooLong();
    if (path[0]) AppendSeparator(path, sizeof path);
    if (!AppendText(path, sizeof path, ExtractState.EntryName) ||
        strlen(path) >= PATH_BUFFER_SIZE) {
      PathTooLong();
    }
  } else {
    CopyText(path, sizeof path, ExtractState.EntryName);
  }

  if (path[0] && path[1] == ':' && !IsValidDrive(path)) {
    path[1] = 0;
    FatalWrite(TEXT_INVALID_DRIVE, path);
  }

  // A network path: the server and the share exist or not, but are never
  // ours to create.
  char* component = path;
  if (path[0] == '\\' && path[1] == '\\') {
    component = path + 2;
    while (*component && !IsSeparator(*component)) component++;
    if (*component) component++;
    while (*component && !IsSeparator(*component)) component++;
  }
  if (IsSeparator(*component)) component++;

  // The last component of a file path is the file; a folder path ends in a
  // separator, so its last component is a folder too.
  char* end = BaseName(path);
  while (component < end) {
    char* cut = component;
    while (*cut && !IsSeparator(*cut)) cut++;
    if (!*cut) break;
    *cut = 0;
    // Empty components (doubled separators) name no folder of their own.
    size_t prefixLength = (size_t)(cut - path);
    int bareDrive = prefixLength == 2 && path[1] == ':';
    if (cut > component && !bareDrive && !IsKnownFolder(path, prefixLength) &&
        !FileExists(path, NULL) && MakeFolder(path)) {
      FatalWrite(TEXT_CANNOT_CREATE_FOLDER, path);
    }
    *cut = '\\';
    component = cut + 1;
  }
  // Every folder before `end` now exists; `end` follows a backslash.
  size_t known = (size_t)(end - path);
  if (known < sizeof KnownFolder) {
    memcpy(KnownFolder, path, known);
    KnownFolder[known] = 0;
  }
  return 1;
}

// Moves the meter to the share of TotalSize done so far and repaints it.
static void ShowMeterNow() {
  SetMeterPosition((uint16_t)PercentDone(ExtractState.BytesDone, 100));
  RepaintMeter();
}

// Set by ConfirmOverwrite when the output file exists: the entry is then
// written under TempPath, in the same folder, and put in the old file's
// place only once it is whole and its CRC matches. TempPath is empty while
// no temporary file exists.
static int ReplaceExisting;
static char TempPath[PATH_BUFFER_SIZE];
// Set while a new file holds an AES entry whose code has not been checked:
// a run that ends then removes the file, so that nothing of an entry that
// fails its authentication is kept.
static int RemoveUnverified;

int ConfirmOverwrite() {
  ReplaceExisting = FileExists(ExtractState.EntryName, NULL);
  if (!ReplaceExisting || ExtractState.OverwriteAll) return 1;
  if (ExtractState.MeterShown) ShowMeterNow();
  NoteCurrentFile(ExtractState.EntryName);
  wsprintfA(BaseState.MessageBuffer, PoolText(TEXT_OVERWRITE), ExtractState.CurrentFile);
  int answer = AskOverwrite(BaseState.MessageBuffer);
  if (answer == IDYES) return 1;
  if (answer == IDNO) {
    LogLine("kept", ExtractState.EntryName, ExtractState.EntryNameUtf8);
    return 0;
  }
  JumpToAbortPoint(ABORT_CANCELLED);
}

[[noreturn]] static void CannotCreate() {
  FatalWrite(TEXT_CANNOT_CREATE_FILE, ExtractState.CurrentFile);
}

// A free name for the temporary file beside EntryName, never longer than
// the entry's own name: the path limit counts the whole path, so wherever
// the file itself can be made, so can its temporary file. "~ksxNNNN.tmp"
// where it fits, else "~" and the number's hex digits, the lowest first, as
// many as fit.
static void MakeTempPath() {
  CopyText(TempPath, PATH_BUFFER_SIZE, ExtractState.EntryName);
  char* base = BaseName(TempPath);
  size_t room = strlen(base);
  uint16_t number = 0;
  do {
    if (room >= TEMP_NAME_LENGTH) {
      wsprintfA(base, "~ksx%04x.tmp", number);
    } else {
      base[0] = '~';
      unsigned digits = number;
      for (size_t i = 1; i < room; i++, digits >>= 4) {
        unsigned digit = digits & 15;
        base[i] = (char)(digit < 10 ? '0' + digit : 'a' - 10 + digit);
      }
      if (digits) break;  // every name of this length has been tried
    }
    if (!FileExists(TempPath, NULL)) return;
  } while (++number);
  TempPath[0] = 0;
  CannotCreate();
}

void CreateOutputFile() {
  NoteCurrentFile(ExtractState.EntryName);
  TempPath[0] = 0;
  if (ReplaceExisting) MakeTempPath();
  HFILE file = CreateEntryFile(TempPath[0] ? TempPath : ExtractState.EntryName);
  if (file == HFILE_ERROR) {
    TempPath[0] = 0;
    CannotCreate();
  }
  ExtractState.OutputFile = file;
  RemoveUnverified = AesEntryInfo.Active && !TempPath[0];
}

void DiscardOutput() {
  LzmaReleaseDictionary();  // the run left while an LZMA entry was decoded
  if (ExtractState.OutputFile) {
    _lclose(ExtractState.OutputFile);  // a partly written new file stays on disk
    ExtractState.OutputFile = 0;
  }
  if (RemoveUnverified) {
    DeleteEntryFile(ExtractState.EntryName);
    RemoveUnverified = 0;
  }
  if (TempPath[0]) {
    DeleteEntryFile(TempPath);  // the replaced file was never touched
    TempPath[0] = 0;
  }
}

// Puts the finished temporary file in the old file's place.
static void ReplaceOldFile() {
  if (!ReplaceEntryFile(TempPath, ExtractState.EntryName)) CannotCreate();
  TempPath[0] = 0;
}

void ReportBadCrc() {
  wsprintfA(BaseState.MessageBuffer, PoolText(TEXT_BAD_CRC), ExtractState.CurrentFile,
            (unsigned long)~IoState.OutputCrc,
            (unsigned long)ReadLe32(ExtractState.LocalHeader + LH_CRC));
  ShowFatal(BaseState.MessageBuffer);
}

void ClampDosDateTime(uint16_t* date, uint16_t* time) {
  unsigned seconds2 = *time & 0x1F, minutes = (*time >> 5) & 0x3F, hours = *time >> 11;
  if (seconds2 > 29) seconds2 = 29;
  if (minutes > 59) minutes = 59;
  if (hours > 23) hours = 23;
  *time = (uint16_t)((hours << 11) | (minutes << 5) | seconds2);

  unsigned day = *date & 0x1F, month = (*date >> 5) & 0x0F, year = *date >> 9;
  if (day == 0) day = 1;
  if (month == 0) month = 1;
  if (month > 12) month = 12;
  *date = (uint16_t)((year << 9) | (month << 5) | day);
}

void StampOutputTime() {
  uint16_t time = ReadLe16(ExtractState.LocalHeader + LH_TIME);
  uint16_t date = ReadLe16(ExtractState.LocalHeader + LH_DATE);
  ClampDosDateTime(&date, &time);
  // A date that does not convert (30 February) leaves the time the system
  // gave the file.
  FILETIME local, universal;
  if (DosDateTimeToFileTime(date, time, &local) && LocalFileTimeToFileTime(&local, &universal)) {
    SetFileTime((HANDLE)(INT_PTR)ExtractState.OutputFile, &universal, &universal, &universal);
  }
}

void ExtractEntry() {
  BeginEntryOutput(ExtractState.UncompressedSize);
  CreateOutputFile();

  int damaged = 0;
  if (IoState.CompressedLeft > 0) {
    uint16_t method = ReadLe16(ExtractState.LocalHeader + LH_METHOD);
    if (method == METHOD_STORED) {
      ShowUnzipping();
      CopyInput();
    } else if (method == METHOD_DEFLATED) {
      ShowUnzipping();
      damaged = Inflate();
    } else if (method == METHOD_LZMA) {
      ShowUnzipping();
      damaged = ExtractLzma();
    } else {
      ShowFatal(PoolText(TEXT_UNSUPPORTED_METHOD));
    }
  }
  // Counted once all of its output is written, whichever piece a failing
  // write was.
  EndEntryOutput();
  ExtractState.FileCount++;
  StampOutputTime();
  _lclose(ExtractState.OutputFile);
  ExtractState.OutputFile = 0;

  if (AesEntryInfo.Active) FinishAesEntry();
  if (!EntryChecksCrc()) {
    // No CRC: the output's size is what tells a stream that ended early.
    if (IoState.OutputRoom) ArchiveDamaged();
  } else if (~IoState.OutputCrc != ReadLe32(ExtractState.LocalHeader + LH_CRC)) {
    ReportBadCrc();
  }
  // A stream the decoder refused is damage even when its output has the
  // right size and CRC (a bad block behind the last byte); a bad CRC is
  // reported first, as the more telling of the two.
  if (damaged) ArchiveDamaged();
  if (TempPath[0]) ReplaceOldFile();
  RemoveUnverified = 0;
  LogLine("written", ExtractState.EntryName, ExtractState.EntryNameUtf8);
}

void FormatUnzipping(char (&buffer)[UNZIPPING_TEXT_SIZE]) {
  wsprintfA(buffer, PoolText(TEXT_UNZIPPING), BaseName(ExtractState.CurrentFile));
}

void ShowUnzipping() {
  char text[UNZIPPING_TEXT_SIZE];
  FormatUnzipping(text);
  if (ExtractState.MeterShown) return;
  ShowStatus(text);
}
