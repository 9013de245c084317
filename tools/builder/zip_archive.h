// The ZIP archive inside a self-extractor: entries made from files and
// folders or copied from an existing archive, optional traditional
// encryption and data descriptors, and the archive's bytes.
#ifndef KELVOR_BUILDER_ZIP_ARCHIVE_H
#define KELVOR_BUILDER_ZIP_ARCHIVE_H

#include <functional>
#include <string>
#include <vector>

#include "bytes.h"

enum {
  ZIP_NAME_MAX = 200,  // longest entry name the stub accepts, bytes
  ZIP_FLAG_ENCRYPTED = 0x1,
  ZIP_FLAG_DESCRIPTOR = 0x8,
  ZIP_FLAG_PATCHED = 0x20,
  ZIP_FLAG_STRONG_ENCRYPTION = 0x40,
  ZIP_FLAG_UTF8 = 0x800,
  ZIP_FLAG_MASKED_HEADERS = 0x2000,
  ZIP_METHOD_STORED = 0,
  ZIP_METHOD_DEFLATED = 8,
  ZIP_METHOD_AES = 99,
  ZIP_ENCRYPTION_HEADER_SIZE = 12,
  ZIP_DESCRIPTOR_SIZE = 16,
  ZIP64_DESCRIPTOR_SIZE = 24,   // with 8-byte sizes, behind an entry with a local ZIP64 field
  ZIP64_VERSION_NEEDED = 45,    // version 4.5: ZIP64 records
  ZIP64_LOCAL_FIELD_SIZE = 20,  // the local ZIP64 field: id, length, both sizes
};

// Fields of the records, offsets from the start of each record (its
// signature included).
enum : uint32_t {
  ZIP_LOCAL_FLAGS = 6,
  ZIP_LOCAL_METHOD = 8,
  ZIP_LOCAL_TIME = 10,
  ZIP_LOCAL_DATE = 12,
  ZIP_LOCAL_CRC = 14,
  ZIP_LOCAL_COMPRESSED_SIZE = 18,
  ZIP_LOCAL_UNCOMPRESSED_SIZE = 22,
  ZIP_LOCAL_NAME_LENGTH = 26,
  ZIP_LOCAL_EXTRA_LENGTH = 28,
  ZIP_LOCAL_HEADER_SIZE = 30,
  ZIP_CENTRAL_MADE_BY = 4,
  ZIP_CENTRAL_VERSION_NEEDED = 6,
  ZIP_CENTRAL_FLAGS = 8,
  ZIP_CENTRAL_METHOD = 10,
  ZIP_CENTRAL_TIME = 12,
  ZIP_CENTRAL_DATE = 14,
  ZIP_CENTRAL_CRC = 16,
  ZIP_CENTRAL_COMPRESSED_SIZE = 20,
  ZIP_CENTRAL_UNCOMPRESSED_SIZE = 24,
  ZIP_CENTRAL_NAME_LENGTH = 28,
  ZIP_CENTRAL_EXTRA_LENGTH = 30,
  ZIP_CENTRAL_COMMENT_LENGTH = 32,
  ZIP_CENTRAL_DISK_START = 34,
  ZIP_CENTRAL_INTERNAL_ATTR = 36,
  ZIP_CENTRAL_EXTERNAL_ATTR = 38,
  ZIP_CENTRAL_LOCAL_OFFSET = 42,
  ZIP_CENTRAL_HEADER_SIZE = 46,
  ZIP_END_THIS_DISK = 4,
  ZIP_END_DIRECTORY_DISK = 6,
  ZIP_END_DISK_ENTRIES = 8,
  ZIP_END_ENTRIES = 10,
  ZIP_END_DIRECTORY_SIZE = 12,
  ZIP_END_DIRECTORY_OFFSET = 16,
  ZIP_END_COMMENT_LENGTH = 20,
  ZIP_END_RECORD_SIZE = 22,
  ZIP64_END_ENTRIES = 32,
  ZIP64_END_DIRECTORY_SIZE = 40,
  ZIP64_END_DIRECTORY_OFFSET = 48,
  ZIP64_LOCATOR_END_OFFSET = 8,
};

// A 32-bit size or offset field holding this says "the value is in the
// ZIP64 field"; every value from it on is written there.
const uint64_t ZIP64_MARK = 0xFFFFFFFFu;
// The largest size an entry may have in a spanned set, whose stub reads no
// ZIP64 records.
const uint64_t ZIP_SIZE_MAX = ZIP64_MARK - 1;
// How the refusal of a larger entry or file goes on, behind its name.
extern const char* const ZIP_TOO_LARGE;

// An entry that the self-extractor could not unpack (rather than an archive
// that cannot be read at all).
struct EntryRefused : BuildError {
  using BuildError::BuildError;
};

struct ZipEntry {
  std::string name;  // '/' separators; UTF-8 with flag bit 11, else 1252 bytes
  uint16_t versionMadeBy = 0, versionNeeded = 20, flags = 0, method = ZIP_METHOD_STORED;
  uint16_t time = 0, date = 0, internalAttr = 0;
  uint32_t externalAttr = 0, crc = 0;
  uint64_t uncompressedSize = 0;
  Bytes data;  // the stored bytes: compressed, encrypted
  Bytes localExtra, centralExtra;
  // An entry written straight to the output keeps no data, only its size.
  bool streamed = false;
  uint64_t streamedSize = 0;
  // Its local header carries a ZIP64 field with both sizes (and a data
  // descriptor 8-byte sizes), whatever the sizes turn out to be: chosen
  // before a streamed entry's sizes are known. An entry whose sizes reach
  // ZIP64_MARK gets the field anyway.
  bool zip64 = false;
  // Where its stored data lies in the archive it was read from, and whether
  // it is encrypted as it is copied (its size counts what the encryption
  // adds).
  uint64_t dataOffset = 0;
  bool encryptOnCopy = false;
  uint64_t StoredSize() const { return streamed ? streamedSize : uint64_t(data.size()); }
  bool LocalZip64() const {
    return zip64 || uncompressedSize >= ZIP64_MARK || StoredSize() >= ZIP64_MARK;
  }
  bool IsFolder() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
};

struct ZipArchive {
  Bytes bytes;
  long endRecord = -1;     // position of the end record in `bytes`, -1 for none
  uint64_t totalSize = 0;  // sum of the uncompressed sizes
};

// The entries of an existing archive, their data copied unchanged. Sizes
// and offsets come from the central directory, so streamed entries (bit 3,
// sizes only behind the data) and archives behind a prefix are read as
// well. Any archive, however malformed, gives entries or a BuildError that
// names `source`; nothing outside `zip[0, size)` is ever read. Every entry
// is checked as the stub would take it (CheckEntryForStub, names that
// Windows would merge); such a refusal is an EntryRefused. Without
// `keepData` the entries come without their data (for the checks alone).
std::vector<ZipEntry> EntriesFromZip(const uint8_t* zip, size_t size, const std::string& source,
                                     bool keepData = true);
std::vector<ZipEntry> EntriesFromZip(const Bytes& zip, const std::string& source,
                                     bool keepData = true);
// The same, read in pieces from an archive of any size. Without `keepData`
// each entry is `streamed`: its data stays in `zip` at `dataOffset`.
std::vector<ZipEntry> EntriesFromZip(const ByteSource& zip, const std::string& source,
                                     bool keepData);

// Sets bit 3 on every entry that is not encrypted yet: a 16-byte data
// descriptor will follow its data.
void AddDescriptors(std::vector<ZipEntry>& entries);

// The data of the first extra field with id `wanted` among the `size` bytes
// at `p`, its length in `length`; nullptr when there is none (or the fields
// run past the end before it).
const uint8_t* FindExtra(const uint8_t* p, size_t size, uint16_t wanted, uint16_t& length);

// Encrypts every file entry that is not encrypted yet with `kind`
// (entry_cipher.h); `password` is in code page 1252. A streamed entry is only
// marked: CopyEntryData encrypts it.
enum class Encryption;
void EncryptEntries(std::vector<ZipEntry>& entries, const std::string& password, Encryption kind);

// Hands the stored bytes of a streamed entry to `sink` in pieces, read from
// `source` at its dataOffset, with the encryption header in front, the data
// encrypted and an AES entry's code behind when it is marked so (with
// `password`).
void CopyEntryData(const ByteSource& source, const ZipEntry& e, const std::string& password,
                   const std::function<void(const uint8_t*, size_t)>& sink);

// Lays the entries out as an archive whose first byte will lie at file
// offset `base`; every offset stored inside counts from the file start.
ZipArchive WriteArchive(const std::vector<ZipEntry>& entries, uint32_t base);

// ZIP64 records are written only where a value needs them, as other
// archivers do: a local ZIP64 field with both sizes for an entry whose
// LocalZip64() holds, a central one with just the values that reach
// ZIP64_MARK (sizes, local header offset), and the ZIP64 end record with its
// locator past 65,535 entries or for a central directory at or past 4 GiB.

// The records of one entry: local header with name and extra field (the
// data and descriptor follow it), and its central directory header.
void PutLocalHeader(Bytes& out, const ZipEntry& e);
void PutCentralHeader(Bytes& out, const ZipEntry& e, uint64_t localOffset, uint16_t disk);
// The data descriptor behind an entry's data (bit 3), and the end record of
// a one-disk archive. Past 65,535 entries, or with a central directory at
// or past 4 GiB, the end record is led by a ZIP64 end record and its
// locator; PutEndRecord answers how many bytes these take, in front of the
// end record itself.
void PutDescriptor(Bytes& out, const ZipEntry& e);
size_t PutEndRecord(Bytes& out, size_t entries, uint64_t directorySize, uint64_t directoryStart);

// Position of the end of central directory record in `zip`, or -1.
long FindEndRecord(const uint8_t* zip, size_t size);
long FindEndRecord(const Bytes& zip);
long FindEndRecord(const ByteSource& zip);

// What an archive from another tool looks like to a reader that walks its
// records from the first byte: bytes in front of its first entry, the split
// marker, an entry whose local header holds no sizes (streamed, bit 3) or
// only ZIP64 placeholders.
struct ArchiveShape {
  bool readable = false;  // its central directory could be read
  uint64_t entries = 0;   // records in the central directory (ZIP64's count when it has one)
  uint64_t prefix = 0;    // bytes in front of the first entry (a spanning marker not counted)
  bool splitMarker = false;
  std::string streamedEntry;  // the first such entry's name (UTF-8), "" for none
  std::string streamedWhy;    // what its local header lacks
};
ArchiveShape DescribeArchive(const Bytes& zip);
ArchiveShape DescribeArchive(const ByteSource& zip);

// Checks one entry name (as stored: UTF-8 with flag bit 11 in `flags`, else
// code page 1252) against the stub's rules, its own check of names that
// lead outside the destination folder or name a DOS device included;
// throws an EntryRefused with `what` named.
void CheckEntryName(const std::string& name, uint16_t flags, const std::string& what);

// Checks what the stub needs to unpack an entry: its method, the flags of
// schemes it does not know, an LZMA entry below 4 GiB; throws an
// EntryRefused with `what` named.
void CheckEntryForStub(uint16_t method, uint16_t flags, uint64_t compressedSize,
                       uint64_t uncompressedSize, const std::string& what);

// The form in which two names (UTF-8, '/' or '\\' separated) are equal when
// Windows takes them for one: case folded, and each component without the
// trailing dots and blanks that Windows drops ("readme.", "readme " and
// "README" are one file); a folder's trailing separator left out.
std::string WindowsNameKey(const std::string& utf8Name);

#endif
