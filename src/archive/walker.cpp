// One extraction run: the record loop over the ZIP records of the payload
// and, for each local entry, its steps in order (read, check, make the
// folder or extract the file, skip to the next record), the password test
// of an encrypted entry among them.
#include "archive/walker.h"

#include <string.h>

#include "archive/buffering.h"
#include "archive/directory.h"
#include "archive/entry.h"
#include "archive/entry_aes.h"
#include "archive/extract_state.h"
#include "archive/paths.h"
#include "archive/records.h"
#include "archive/run_host.h"
#include "archive/span.h"
#include "archive/zip64.h"
#include "base/abort.h"
#include "base/texts.h"
#include "codec/zipcrypt.h"
#include "platform/platform.h"

enum {
  SHORT_DESCRIPTOR_SIZE = 12,   // a data descriptor without its signature
  ZIP64_DESCRIPTOR_GROWTH = 8,  // its sizes are 8 bytes each behind a ZIP64 field
};
static const uint16_t FLAG_UTF8_NAME = 0x0800;     // general-purpose flag bit 11
static const DWORD NON_NT_PLATFORM = 0x80000000u;  // GetVersion: bit 31 on 95 and 98

static EntryVisitor Visitor;  // none in the stub's own runs

ExtractStateRecord ExtractState;

void ResetExtractState() {
  memset(&ExtractState, 0, sizeof ExtractState);
  ForgetKnownFolders();
}

static int SameSignature(const unsigned char* bytes, const unsigned char* signature) {
  return memcmp(bytes, signature, 4) == 0;
}

// Moves on to the first byte behind the entry's compressed data, whatever
// of it the decoder took: CompressedLeft is exactly what has not been read
// yet. What the decoder's cursor still holds is forgotten when the next
// entry begins (BeginEntryInput).
static void SkipEntryData() {
  if (ExtractState.Spanned) {
    // The rest may go on on the next disk: read through it as the data
    // is read, which changes disks where the part ends.
    unsigned char* piece;
    while (RefillInput(&piece)) {}
  } else {
    SkipBytes(IoState.CompressedLeft);
  }
}

// "PK" 06 06, the ZIP64 end of central directory record, or "PK" 06 07, its
// locator; neither is held whole in the image.
static int IsZip64EndRecord(const unsigned char* bytes) {
  return memcmp(bytes, SIG_LOCAL, 2) == 0 && bytes[2] == 6 && (bytes[3] | 1) == 7;
}

// The data descriptor behind an entry's data holds its CRC and sizes (12
// bytes), which most writers lead with a signature of their own (16). In a
// spanned set a 12-byte descriptor whose CRC happens to equal the signature
// is told by the entry's CRC, which follows the signature of a 16-byte one.
// Behind a ZIP64 field the sizes are 8 bytes each. Answers whether the
// compressed size it gives is not 0.
static int ReadSpannedDescriptor() {
  unsigned char descriptor[DESCRIPTOR_SIZE + ZIP64_DESCRIPTOR_GROWTH];
  unsigned length = SHORT_DESCRIPTOR_SIZE + (ExtractState.EntryZip64 ? ZIP64_DESCRIPTOR_GROWTH : 0);
  ReadRecord(descriptor, length, READ_SIG_SPANNED, READ_SIG);
  const unsigned char* sizes = descriptor + 4;
  if (SameSignature(descriptor, SIG_SPLIT) &&
      ReadLe32(descriptor + 4) == ReadLe32(ExtractState.LocalHeader + LH_CRC)) {
    ReadRecord(descriptor + length, 4, READ_SIG_SPANNED, READ_SIG);
    sizes += 4;
  }
  return ReadLe32(sizes) || (ExtractState.EntryZip64 && ReadLe32(sizes + 4));
}

// With the directory at hand the next record's place tells where the
// descriptor ends: at most 16 bytes (24 with 8-byte sizes), which nothing
// reads (some writers set bit 3 and leave the descriptor out).
static void SkipDescriptor() {
  if (!ExtractState.DirectoryKnown) {
    ReadSpannedDescriptor();
    return;
  }
  uint64_t length = NextRecordAt() - ArchivePosition();
  if (length > DESCRIPTOR_SIZE + (ExtractState.EntryZip64 ? ZIP64_DESCRIPTOR_GROWTH : 0))
    ArchiveDamaged();
  SkipBytes(length);
}

void CheckEncryptionHeader() {
  const char* password = RunPassword();
  if (!password) ShowFatal(PoolText(TEXT_NO_PASSWORD));
  unsigned char header[CRYPT_HEADER_SIZE];
  // The size in the local header counts the encryption header.
  ReadCryptHeader(header);
  InitKeys(password);
  unsigned char plain = 0;
  for (int i = 0; i < CRYPT_HEADER_SIZE; i++) {
    plain = (unsigned char)(header[i] ^ DecryptByte());
    UpdateKeys(plain);
  }
  // With a data descriptor the CRC may not be known when the header is
  // written, so the check byte is then the high byte of the time.
  unsigned char check = ExtractState.EntryHasDescriptor ? ExtractState.LocalHeader[LH_TIME + 1]
                                                        : ExtractState.LocalHeader[LH_CRC + 3];
  if (plain != check) ShowFatal(PoolText(TEXT_BAD_PASSWORD));
}

// Joins the entry's name under DestFolder (a path that does not fit ends the
// run), with backslashes for slashes.
static void BuildOutputPath() {
  if (ExtractState.DestFolder[0]) {
    char joined[JOIN_BUFFER_SIZE];
    if (!CopyDestFolder(joined, sizeof joined)) PathTooLong();
    AppendSeparator(joined, sizeof joined);
    const char* name = ExtractState.EntryName;
    if (IsSeparator(name[0])) name++;  // only one separator is dropped
    if (!AppendText(joined, sizeof joined, name) || strlen(joined) >= PATH_BUFFER_SIZE) {
      PathTooLong();
    }
    memcpy(ExtractState.EntryName, joined, strlen(joined) + 1);
  }
  for (char* p = ExtractState.EntryName; *p; p++) {
    if (*p == '/') *p = '\\';
  }
}

// An empty name (or one that a NUL cuts to nothing) is neither a file nor a
// folder: the header cannot be trusted. A name that would put anything
// outside DestFolder is refused. Nothing of the entry has been written yet.
static void CheckEntryName() {
  if (!ExtractState.EntryName[0]) ShowFatal(PoolText(TEXT_INVALID_HEADER));
  int refusal = NameLeavesFolder(ExtractState.EntryName, ExtractState.DestFolder[0] != 0);
  if (!refusal) return;
  wsprintfA(BaseState.MessageBuffer,
            PoolText(refusal == NAME_DEVICE ? TEXT_DEVICE_NAME : TEXT_NAME_OUTSIDE),
            ExtractState.EntryName);
  ShowFatal(BaseState.MessageBuffer);
}

// A name with flag bit 11 is UTF-8: on NT its paths stay UTF-8 and reach
// the wide calls; Windows 95 and 98 take it into the ANSI code page, or
// refuse it when a character has no place there. The folders known for one
// encoding mean nothing to the other.
static void ChooseNameEncoding() {
  int utf8 = (ReadLe16(ExtractState.LocalHeader + LH_FLAGS) & FLAG_UTF8_NAME) != 0;
  if (utf8 && (GetVersion() & NON_NT_PLATFORM)) {
    if (!NameToAnsi(ExtractState.EntryName))
      FatalWrite(TEXT_CANNOT_CREATE_FILE, ExtractState.EntryName);
    utf8 = 0;
  }
  if (utf8 != ExtractState.EntryNameUtf8) ForgetKnownFolders();
  ExtractState.EntryNameUtf8 = utf8;
}

// A spanned set's directory is compared with the 32-bit fields of the local
// headers as they stand (its check keeps 16 bytes an entry): an entry whose
// sizes are in a ZIP64 field cannot be checked there, and is refused before
// anything of it is written. Sets on removable disks never need ZIP64.
static void CheckSpannedNotZip64() {
  if (!ExtractState.EntryZip64) return;
  wsprintfA(BaseState.MessageBuffer, PoolText(TEXT_ZIP64), ExtractState.EntryName);
  ShowFatal(BaseState.MessageBuffer);
}

// A streamed entry (bit 3) takes its CRC and each of its sizes that its
// local header leaves 0 from the directory's `central` header and `listed`
// values.
static void CopyStreamedSizes(const unsigned char (&central)[CENTRAL_RECORD_SIZE],
                              const ListedValues& listed) {
  if (!ReadLe32(ExtractState.LocalHeader + LH_CRC))
    memcpy(ExtractState.LocalHeader + LH_CRC, central + CR_CRC, 4);
  if (!ExtractState.CompressedSize) ExtractState.CompressedSize = listed.compressed;
  if (!ExtractState.UncompressedSize) ExtractState.UncompressedSize = listed.uncompressed;
}

// The local header at `at` must be the next entry the directory lists, with
// the same flags, method, date, CRC, sizes and name (a streamed entry's CRC
// and sizes from the directory); sizes compare as 64-bit values, wherever
// each header keeps them. Checked before anything of the entry is written.
static void CheckListedEntry(uint64_t at) {
  if (!ExtractState.DirectoryKnown) return;
  unsigned char central[CENTRAL_RECORD_SIZE];
  char name[NAME_LENGTH_MAX + 1];
  ListedValues listed;
  ReadListedEntry(at, central, name, &listed);
  if (ExtractState.EntryHasDescriptor) CopyStreamedSizes(central, listed);
  if (memcmp(ExtractState.LocalHeader + LH_FLAGS, central + CR_FLAGS,
             LH_COMPRESSED_SIZE - LH_FLAGS) != 0 ||
      ExtractState.CompressedSize != listed.compressed ||
      ExtractState.UncompressedSize != listed.uncompressed ||
      ReadLe16(ExtractState.LocalHeader + LH_NAME_LENGTH) != ReadLe16(central + CR_NAME_LENGTH) ||
      memcmp(ExtractState.EntryName, name, ReadLe16(ExtractState.LocalHeader + LH_NAME_LENGTH)) !=
          0) {
    ArchiveDamaged();
  }
}

// A streamed entry in a spanned set whose local header gives no sizes has
// no end the walk could find without the directory: it is taken only when
// the descriptor right behind its header makes it empty. Answers whether
// that descriptor was read.
static int CheckSpannedStream(uint64_t compressedSize) {
  if (!ExtractState.Spanned || !ExtractState.EntryHasDescriptor || compressedSize != 0) return 0;
  if (ReadSpannedDescriptor()) ShowFatal(PoolText(TEXT_INVALID_HEADER));
  return 1;
}

// A folder entry's name ends in a separator.
static int IsFolderEntry() {
  return IsSeparator(ExtractState.EntryName[strlen(ExtractState.EntryName) - 1]);
}

// A folder entry: the folder and its parents, under DestFolder.
static void MakeFolderEntry() {
  NoteCurrentFile(ExtractState.EntryName);
  CreateFolders();
}

// A file entry: its output path and folders, the question about a file that
// exists (No passes the entry over), the password of an encrypted entry,
// then its data into the file.
static void ExtractFileEntry(uint64_t compressedSize) {
  // An encrypted entry too short for its encryption header is damaged.
  if (ExtractState.EntryEncrypted && compressedSize < CRYPT_HEADER_SIZE) {
    ShowFatal(PoolText(TEXT_INVALID_HEADER));
  }
  CheckAesEntry(compressedSize);
  NoteCurrentFile(ExtractState.EntryName);
  BuildOutputPath();
  CreateFolders();
  if (!ConfirmOverwrite()) return;
  if (AesEntryInfo.Active) {
    StartAesEntry();
  } else if (ExtractState.EntryEncrypted) {
    CheckEncryptionHeader();
  }
  ExtractEntry();
}

// Where the local header whose signature was just read begins (its
// signature), and on which disk (counted from 0, as the directory counts):
// on this disk, or, when the end of the previous disk cut it, there.
static uint64_t RecordStart(uint16_t* disk) {
  uint64_t at = ArchivePosition();
  *disk = (uint16_t)(ExtractState.CurrentDisk - 1);
  if (at >= 4) return at - 4;
  --*disk;
  return ExtractState.CutRecordAt;
}

// The local header's extra field, read across disks as the header is.
static void ReadExtraBytes(unsigned char* buffer, unsigned count) {
  ReadRecord(buffer, count, READ_NAME, READ_NAME);
}

void ReadLocalHeader() {
  ReadRecord(ExtractState.LocalHeader, LOCAL_HEADER_SIZE, READ_LOCAL_SPANNED, READ_LOCAL);
  uint16_t flags = ReadLe16(ExtractState.LocalHeader + LH_FLAGS);
  ExtractState.EntryEncrypted = flags & 1;
  ExtractState.EntryHasDescriptor = (flags >> 3) & 1;
  unsigned nameLength = ReadLe16(ExtractState.LocalHeader + LH_NAME_LENGTH);
  if (nameLength > NAME_LENGTH_MAX) ShowFatal(PoolText(TEXT_NAME_TOO_LONG));
  ReadEntryName(nameLength, ExtractState.EntryName);
  Zip64Field found;
  unsigned char aesField[AES_FIELD_SIZE];
  int hasAes = ReadExtraField(ReadLe16(ExtractState.LocalHeader + LH_EXTRA_LENGTH), ReadExtraBytes,
                              &found, aesField);
  ResolveLocalSizes(found);
  TakeAesField(hasAes ? aesField : 0);
}

// One local entry, from behind its signature to the first byte behind its
// data and descriptor: read, checked, then made, extracted or handed to a
// tool's visitor, and passed.
static void WalkEntry() {
  uint16_t disk;
  uint64_t at = RecordStart(&disk);
  ReadLocalHeader();
  CheckListedEntry(at);
  if (ExtractState.Spanned) {
    CheckSpannedNotZip64();
    NoteSpannedEntry(disk, (uint32_t)at);
  }
  ChooseNameEncoding();
  CheckEntryName();
  uint64_t compressedSize = ExtractState.CompressedSize;
  BeginEntryInput(compressedSize);
  int descriptorRead = CheckSpannedStream(compressedSize);
  if (Visitor) {
    Visitor();  // a tool's walk: nothing is written
  } else if (IsFolderEntry()) {
    MakeFolderEntry();
  } else {
    ExtractFileEntry(compressedSize);
  }
  SkipEntryData();
  if (ExtractState.EntryHasDescriptor && !descriptorRead) SkipDescriptor();
}

void WalkArchive() {
  for (;;) {
    unsigned char signature[4];
    ReadRecord(signature, 4, READ_SIG_SPANNED, READ_SIG);
    if (SameSignature(signature, SIG_LOCAL)) {
      WalkEntry();
    } else if (SameSignature(signature, SIG_CENTRAL) || SameSignature(signature, SIG_END) ||
               IsZip64EndRecord(signature)) {
      // The entries are over: the directory (or the end records of an empty
      // archive) must begin exactly here, behind every entry it lists. A
      // spanned set's directory is read here, on its last disks.
      if (ExtractState.Spanned) {
        CheckSpannedDirectory(signature);
      } else {
        EndOfEntries(ArchivePosition() - 4);
      }
      return;
    } else if (SameSignature(signature, SIG_TEMP_SPAN)) {
      // marker of a set that fitted on one disk: nothing to do
    } else if (!ExtractState.Spanned) {
      // the split marker included: it belongs only at the start of a set
      ShowFatal(PoolText(TEXT_INVALID_HEADER));
    }
    // In a spanned set anything else is stepped over, 4 bytes at a time.
  }
}

void HandEntriesTo(EntryVisitor visit) { Visitor = visit; }

int RunExtraction() {
  SfxJmpBuf saved;
  SaveAbortPoint(&saved);
  ExtractState.Busy = 1;
  ExtractState.FileCount = 0;
  int code = 0;
  if (SFX_SETJMP(BaseState.AbortPoint) == 0) {
    ShowWaitCursor(1);
    ForgetKnownFolders();
    OpenDirectory();
    if (ExtractState.Spanned) AskForDisk(1, ExtractState.VolumeIsExe);
    // A spanned set whose parts are ".ZIP" files begins with the archive;
    // otherwise the archive lies behind the stub.
    if (!ExtractState.Spanned || ExtractState.VolumeIsExe) {
      uint64_t offset = ImageArchiveOffset();
      if (SeekFromStart(ExtractState.ArchiveFile, offset) != offset) {
        ShowFatal(PoolText(TEXT_SEEK_ERROR));
      }
    }
    WalkArchive();
  } else {
    ShowWaitCursor(1);
    DiscardOutput();
    code = BaseState.AbortCode;
  }
  ForgetSpannedEntries();
  EndAesEntry();
  ShowWaitCursor(0);
  ExtractState.Busy = 0;
  RestoreAbortPoint(&saved);
  return code;
}
