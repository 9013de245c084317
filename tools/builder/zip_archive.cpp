// Building the archive: entries from an existing archive, then local
// headers, central directory and end record. (Entries from a tree come from
// tree_walk and stream_writer.)
#include "zip_archive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <zlib.h>

#include "archive/paths.h"
#include "cp1252.h"
#include "crypto/aes_entry.h"
#include "entry_cipher.h"
#include "zip_crypt.h"
#include "zip_lzma.h"

const char* const ZIP_TOO_LARGE =
    "is larger than 4 GiB - 2 bytes (4294967294), the most a spanned self-extractor takes (a size "
    "of 4294967295 in a ZIP header means ZIP64, which spanned sets do not use)";

namespace {

const uint8_t SIG_LOCAL[4] = {'P', 'K', 3, 4};
const uint8_t SIG_CENTRAL[4] = {'P', 'K', 1, 2};
const uint8_t SIG_END[4] = {'P', 'K', 5, 6};
const uint8_t SIG_DESCRIPTOR[4] = {'P', 'K', 7, 8};
const uint8_t SIG_ZIP64_END[4] = {'P', 'K', 6, 6};
const uint8_t SIG_ZIP64_LOCATOR[4] = {'P', 'K', 6, 7};

const uint16_t EXTRA_ZIP64 = 0x0001;
const uint16_t EXTRA_UNICODE_PATH = 0x7075;

const int HOST_UNIX = 3;

// A name beyond ASCII that is well-formed UTF-8 throughout (checking up to
// the first character 1252 lacks is not enough: the name is written back
// with bit 11 and must read back as UTF-8).
bool IsUtf8Beyond7Bits(const std::string& name) {
  return !IsPlainAscii(name) && IsWellFormedUtf8(name);
}

// Drops the extra fields whose content a rewritten entry makes wrong: ZIP64
// sizes (the copy carries the real 32-bit ones) and the Unicode name (the
// name field itself now holds it).
Bytes FilterExtra(const uint8_t* p, size_t size) {
  Bytes kept;
  size_t i = 0;
  while (i + 4 <= size) {
    uint16_t id = ReadLe16(p + i), length = ReadLe16(p + i + 2);
    if (i + 4 + length > size) return kept;
    if (id != EXTRA_ZIP64 && id != EXTRA_UNICODE_PATH) PutBytes(kept, p + i, 4 + length);
    i += 4 + length;
  }
  return kept;
}

}  // namespace

const uint8_t* FindExtra(const uint8_t* p, size_t size, uint16_t wanted, uint16_t& length) {
  size_t i = 0;
  while (i + 4 <= size) {
    uint16_t id = ReadLe16(p + i);
    length = ReadLe16(p + i + 2);
    if (i + 4 + length > size) return nullptr;
    if (id == wanted) return p + i + 4;
    i += 4 + length;
  }
  return nullptr;
}

namespace {

void PutLe64(Bytes& out, uint64_t value) {
  PutLe32(out, uint32_t(value));
  PutLe32(out, uint32_t(value >> 32));
}

// A 32-bit field's value: itself, or the mark when it goes to ZIP64.
uint32_t Field32(uint64_t value) {
  return value >= ZIP64_MARK ? uint32_t(ZIP64_MARK) : uint32_t(value);
}

}  // namespace

void PutLocalHeader(Bytes& out, const ZipEntry& e) {
  bool zip64 = e.LocalZip64();
  PutBytes(out, SIG_LOCAL, 4);
  PutLe16(out, zip64 ? std::max<uint16_t>(e.versionNeeded, ZIP64_VERSION_NEEDED) : e.versionNeeded);
  PutLe16(out, e.flags);
  PutLe16(out, e.method);
  PutLe16(out, e.time);
  PutLe16(out, e.date);
  PutLe32(out, e.crc);
  // With its ZIP64 field both sizes say "in the field", as the field holds both.
  PutLe32(out, zip64 ? uint32_t(ZIP64_MARK) : uint32_t(e.StoredSize()));
  PutLe32(out, zip64 ? uint32_t(ZIP64_MARK) : uint32_t(e.uncompressedSize));
  PutLe16(out, uint32_t(e.name.size()));
  PutLe16(out, uint32_t(e.localExtra.size() + (zip64 ? ZIP64_LOCAL_FIELD_SIZE : 0)));
  PutBytes(out, e.name.data(), e.name.size());
  if (zip64) {
    PutLe16(out, EXTRA_ZIP64);
    PutLe16(out, 16);
    PutLe64(out, e.uncompressedSize);
    PutLe64(out, e.StoredSize());
  }
  PutBytes(out, e.localExtra.data(), e.localExtra.size());
}

void PutCentralHeader(Bytes& out, const ZipEntry& e, uint64_t localOffset, uint16_t disk) {
  // The ZIP64 field holds the values that reach the mark, in this order.
  Bytes zip64;
  for (uint64_t value : {e.uncompressedSize, e.StoredSize(), localOffset})
    if (value >= ZIP64_MARK) PutLe64(zip64, value);
  uint16_t needed = e.versionNeeded;
  if (!zip64.empty() || e.LocalZip64()) needed = std::max<uint16_t>(needed, ZIP64_VERSION_NEEDED);
  PutBytes(out, SIG_CENTRAL, 4);
  PutLe16(out, e.versionMadeBy);
  PutLe16(out, needed);
  PutLe16(out, e.flags);
  PutLe16(out, e.method);
  PutLe16(out, e.time);
  PutLe16(out, e.date);
  PutLe32(out, e.crc);
  PutLe32(out, Field32(e.StoredSize()));
  PutLe32(out, Field32(e.uncompressedSize));
  PutLe16(out, uint32_t(e.name.size()));
  PutLe16(out, uint32_t(e.centralExtra.size() + (zip64.empty() ? 0 : 4 + zip64.size())));
  PutLe16(out, 0);     // comment length
  PutLe16(out, disk);  // disk number start
  PutLe16(out, e.internalAttr);
  PutLe32(out, e.externalAttr);
  PutLe32(out, Field32(localOffset));
  PutBytes(out, e.name.data(), e.name.size());
  if (!zip64.empty()) {
    PutLe16(out, EXTRA_ZIP64);
    PutLe16(out, uint32_t(zip64.size()));
    PutBytes(out, zip64.data(), zip64.size());
  }
  PutBytes(out, e.centralExtra.data(), e.centralExtra.size());
}

void PutDescriptor(Bytes& out, const ZipEntry& e) {
  PutBytes(out, SIG_DESCRIPTOR, 4);
  PutLe32(out, e.crc);
  if (e.LocalZip64()) {
    PutLe64(out, e.StoredSize());
    PutLe64(out, e.uncompressedSize);
  } else {
    PutLe32(out, uint32_t(e.StoredSize()));
    PutLe32(out, uint32_t(e.uncompressedSize));
  }
}

size_t PutEndRecord(Bytes& out, size_t entries, uint64_t directorySize, uint64_t directoryStart) {
  size_t zip64 = 0;
  if (entries > 0xFFFF || directorySize >= ZIP64_MARK || directoryStart >= ZIP64_MARK) {
    // The values are in a ZIP64 end record (the plain form, 56 bytes) and
    // its locator, in front of the end record, whose fields say so.
    uint64_t at = directoryStart + directorySize;
    size_t before = out.size();
    PutBytes(out, SIG_ZIP64_END, 4);
    PutLe64(out, 44);                    // the size of the rest of the record
    PutLe16(out, ZIP64_VERSION_NEEDED);  // version made by, version needed: 4.5
    PutLe16(out, ZIP64_VERSION_NEEDED);
    PutLe32(out, 0);  // this disk, disk of the central directory
    PutLe32(out, 0);
    PutLe64(out, entries);
    PutLe64(out, entries);
    PutLe64(out, directorySize);
    PutLe64(out, directoryStart);
    PutBytes(out, SIG_ZIP64_LOCATOR, 4);
    PutLe32(out, 0);  // disk of the ZIP64 end record
    PutLe64(out, at);
    PutLe32(out, 1);  // disks in all
    zip64 = out.size() - before;
  }
  uint32_t count = entries > 0xFFFF ? 0xFFFF : uint32_t(entries);
  PutBytes(out, SIG_END, 4);
  PutLe16(out, 0);  // this disk
  PutLe16(out, 0);  // disk of the central directory
  PutLe16(out, count);
  PutLe16(out, count);
  PutLe32(out, Field32(directorySize));
  PutLe32(out, Field32(directoryStart));
  PutLe16(out, 0);  // comment length
  return zip64;
}

void CheckEntryName(const std::string& name, uint16_t flags, const std::string& what) {
  if (name.size() > ZIP_NAME_MAX)
    throw EntryRefused("the name of " + what + " is " + std::to_string(name.size()) +
                       " bytes long in the archive; the self-extractor accepts at most 200");
  std::string base = name;
  if (!base.empty() && base.back() == '/') base.pop_back();
  for (unsigned char c : base) {
    if (c < 0x20 || std::strchr("\\:*?\"<>|", c))
      throw EntryRefused("the name of " + what +
                         " holds a character that Windows file names cannot hold");
  }
  // The stub's own test, on the name as Windows NT takes it and, for a
  // UTF-8 name, as Windows 95 and 98 take it (in the ANSI code page).
  std::string ansi, bad;
  bool leaves = NameLeavesFolder(name.c_str(), 1) != 0;
  if ((flags & ZIP_FLAG_UTF8) && Utf8ToCp1252(name, ansi, bad))
    leaves = leaves || NameLeavesFolder(ansi.c_str(), 1) != 0;
  if (leaves)
    throw EntryRefused("the name of " + what +
                       " names a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$ or "
                       "CONOUT$, with any extension) or a place outside the destination folder; "
                       "the self-extractor refuses it");
}

void CheckEntryForStub(uint16_t method, uint16_t flags, uint64_t compressedSize,
                       uint64_t uncompressedSize, const std::string& what) {
  (void)compressedSize;
  // The stub's LZMA decoder counts its output in 32 bits.
  if (method == ZIP_METHOD_LZMA && uncompressedSize > ZIP64_MARK)
    throw EntryRefused(what +
                       " is an LZMA entry of more than 4 GiB - 1 bytes (4294967295), "
                       "which the self-extractor cannot unpack");
  if (method != ZIP_METHOD_STORED && method != ZIP_METHOD_DEFLATED && method != ZIP_METHOD_LZMA)
    throw EntryRefused(what + " uses compression method " + std::to_string(method) +
                       (method == ZIP_METHOD_AES ? " (AES encryption)" : "") +
                       "; the self-extractor unpacks only stored, deflated and LZMA entries");
  if (flags & (ZIP_FLAG_STRONG_ENCRYPTION | ZIP_FLAG_MASKED_HEADERS))
    throw EntryRefused(what + " uses strong encryption, which the self-extractor cannot read");
  if (flags & ZIP_FLAG_PATCHED)
    throw EntryRefused(what + " holds patch data, which the self-extractor cannot apply");
}

std::string WindowsNameKey(const std::string& utf8Name) {
  std::string key, component;
  auto flush = [&]() {
    while (!component.empty() && (component.back() == '.' || component.back() == ' '))
      component.pop_back();
    key += component;
    component.clear();
  };
  for (char c : utf8Name) {
    if (c == '/' || c == '\\') {
      flush();
      key += '/';
    } else {
      component += c;
    }
  }
  flush();
  if (!key.empty() && key.back() == '/') key.pop_back();
  return FoldUtf8(key);
}

long FindEndRecord(const uint8_t* zip, size_t size) {
  if (size < ZIP_END_RECORD_SIZE) return -1;
  long last = long(size) - ZIP_END_RECORD_SIZE;
  long first = std::max(0L, last - 65535);
  long fallback = -1;
  for (long p = last; p >= first; p--) {
    if (std::memcmp(zip + p, SIG_END, 4) != 0) continue;
    if (size_t(p) + ZIP_END_RECORD_SIZE + ReadLe16(zip + p + ZIP_END_COMMENT_LENGTH) == size)
      return p;
    if (fallback < 0) fallback = p;
  }
  return fallback;
}

long FindEndRecord(const Bytes& zip) { return FindEndRecord(zip.data(), zip.size()); }

long FindEndRecord(const ByteSource& zip) {
  // The record and its comment lie in the last 65,557 bytes.
  uint64_t tail = std::min<uint64_t>(zip.Size(), ZIP_END_RECORD_SIZE + 65535);
  Bytes last = zip.ReadAt(zip.Size() - tail, size_t(tail));
  long at = FindEndRecord(last);
  return at < 0 ? -1 : long(zip.Size() - tail) + at;
}

namespace {

// Whether `length` bytes from `offset` lie inside a buffer of `size` bytes.
// Compared by subtraction, so that no offset or length, however large, can
// wrap around and pass.
bool Fits(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

const uint64_t ZIP64_END_SIZE = 56;
const uint64_t ZIP64_LOCATOR_SIZE = 20;

// Where the central directory lies and how many records it holds.
struct Directory {
  uint64_t count = 0, size = 0, offset = 0;  // as stored (offset not yet shifted)
  uint64_t end = 0;  // where it ends in the file: at the ZIP64 end record or the end record
};

// Reads the end record at `end` and, when a ZIP64 locator stands right in
// front of it, the ZIP64 end record, whose values then count whatever the
// end record's own fields say: writers of streamed archives add the ZIP64
// records without saturating those. Answers "" or what is wrong.
std::string ReadDirectoryEnd(const ByteSource& zip, long end, Directory& d) {
  Bytes record = zip.ReadAt(uint64_t(end), ZIP_END_RECORD_SIZE);
  const uint8_t* e = record.data();
  d.count = ReadLe16(e + ZIP_END_ENTRIES);
  d.size = ReadLe32(e + ZIP_END_DIRECTORY_SIZE);
  d.offset = ReadLe32(e + ZIP_END_DIRECTORY_OFFSET);
  d.end = uint64_t(end);
  bool saturated = d.size == 0xFFFFFFFF || d.offset == 0xFFFFFFFF;
  if (uint64_t(end) < ZIP64_LOCATOR_SIZE) return saturated ? "damaged ZIP64 end record" : "";
  const uint64_t locatorAt = uint64_t(end) - ZIP64_LOCATOR_SIZE;
  Bytes locator = zip.ReadAt(locatorAt, ZIP64_LOCATOR_SIZE);
  if (std::memcmp(locator.data(), SIG_ZIP64_LOCATOR, 4) != 0)
    return saturated ? "damaged ZIP64 end record" : "";
  // The locator's offset is where the ZIP64 end record was written; in
  // front of a prefix it lies right in front of the locator.
  uint64_t at = ReadLe64(locator.data() + ZIP64_LOCATOR_END_OFFSET);
  Bytes z64;
  if (Fits(at, ZIP64_END_SIZE, locatorAt)) z64 = zip.ReadAt(at, ZIP64_END_SIZE);
  if (z64.empty() || std::memcmp(z64.data(), SIG_ZIP64_END, 4) != 0) {
    if (locatorAt < ZIP64_END_SIZE) return "damaged ZIP64 end record";
    at = locatorAt - ZIP64_END_SIZE;
    z64 = zip.ReadAt(at, ZIP64_END_SIZE);
    if (std::memcmp(z64.data(), SIG_ZIP64_END, 4) != 0) return "damaged ZIP64 end record";
  }
  d.count = ReadLe64(z64.data() + ZIP64_END_ENTRIES);
  d.size = ReadLe64(z64.data() + ZIP64_END_DIRECTORY_SIZE);
  d.offset = ReadLe64(z64.data() + ZIP64_END_DIRECTORY_OFFSET);
  d.end = at;
  return "";
}

// Unpacks the data of a stored or deflated entry, as the stub would, and
// compares it with the directory's CRC-32 and size; answers "" or the fault,
// so that a damaged entry is named for what it is (the stub, whose decoder
// stops at the damage, would show the CRC-32 of what came out before it).
std::string CheckEntryData(const ByteSource& zip, uint64_t at, uint64_t size, uint16_t method,
                           uint16_t flags, uint32_t crc, uint64_t uncompressed) {
  char text[128];
  uint32_t got = 0;
  uint64_t count = 0;
  Bytes piece(size_t(std::min<uint64_t>(size, COPY_PIECE)));
  if (method == ZIP_METHOD_STORED || size == 0) {  // no data: an empty file, whatever the method
    for (uint64_t done = 0; done < size;) {
      size_t n = size_t(std::min<uint64_t>(size - done, piece.size()));
      zip.ReadAt(at + done, piece.data(), n);
      got = Crc32(piece.data(), n, got);
      done += n;
    }
    count = size;
  } else if (method == ZIP_METHOD_LZMA) {
    std::string fault =
        UnpackLzma(zip, at, size, flags, uncompressed, [&](const uint8_t* p, size_t n) {
          got = Crc32(p, n, got);
          count += n;
        });
    if (!fault.empty()) return fault;
  } else {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return "the Deflate decoder cannot be set up";
    std::unique_ptr<z_stream, int (*)(z_stream*)> done(&z, inflateEnd);
    std::vector<uint8_t> out(1u << 16);
    uint64_t fed = 0;
    int status = Z_OK;
    while (status == Z_OK) {
      if (z.avail_in == 0 && fed < size) {
        size_t n = size_t(std::min<uint64_t>(size - fed, piece.size()));
        zip.ReadAt(at + fed, piece.data(), n);
        z.next_in = piece.data();
        z.avail_in = uInt(n);
        fed += n;
      }
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      status = inflate(&z, Z_NO_FLUSH);
      size_t made = out.size() - z.avail_out;
      got = Crc32(out.data(), made, got);
      count += made;
      if (status == Z_BUF_ERROR && z.avail_in == 0 && fed == size)
        return "its Deflate data ends before its stream does";
      if (status == Z_BUF_ERROR) status = Z_OK;  // no progress possible yet: more input follows
    }
    if (status != Z_STREAM_END) {
      std::snprintf(text, sizeof text, "its Deflate data is invalid at byte %llu of %llu (%s)",
                    (unsigned long long)(fed - z.avail_in), (unsigned long long)size,
                    z.msg ? z.msg : "bad data");
      return text;
    }
  }
  if (count != uncompressed) {
    std::snprintf(text, sizeof text, "it unpacks to %llu bytes, the archive says %llu",
                  (unsigned long long)count, (unsigned long long)uncompressed);
    return text;
  }
  if (got != crc) {
    std::snprintf(text, sizeof text, "its data gives CRC-32 %08x, the archive says %08x",
                  unsigned(got), unsigned(crc));
    return text;
  }
  return "";
}

}  // namespace

std::vector<ZipEntry> EntriesFromZip(const Bytes& zip, const std::string& source, bool keepData) {
  return EntriesFromZip(zip.data(), zip.size(), source, keepData);
}

std::vector<ZipEntry> EntriesFromZip(const uint8_t* zip, size_t size, const std::string& source,
                                     bool keepData) {
  return EntriesFromZip(MemorySource(zip, size), source, keepData);
}

namespace {

// One central header as the directory gives it: the entry's fields, its raw
// name and extra field, and its sizes and local offset with their ZIP64
// values applied.
struct CentralRecord {
  ZipEntry entry;
  std::string rawName;
  Bytes variable;        // its name, extra field and comment
  const uint8_t* extra;  // inside `variable`
  uint16_t extraLength, diskStart;
  uint64_t compressed, uncompressed, local;
  uint64_t length;  // of the whole header with its name, extra field and comment
};

// Reads the central header at `p`; answers false when it does not fit the
// directory or lacks its signature.
bool ReadCentralRecord(const ByteSource& zip, uint64_t p, uint64_t directoryEnd,
                       CentralRecord& record) {
  if (!Fits(p, ZIP_CENTRAL_HEADER_SIZE, directoryEnd)) return false;
  Bytes fixed = zip.ReadAt(p, ZIP_CENTRAL_HEADER_SIZE);
  if (std::memcmp(fixed.data(), SIG_CENTRAL, 4) != 0) return false;
  const uint8_t* c = fixed.data();
  uint16_t nameLength = ReadLe16(c + ZIP_CENTRAL_NAME_LENGTH),
           extraLength = ReadLe16(c + ZIP_CENTRAL_EXTRA_LENGTH),
           commentLength = ReadLe16(c + ZIP_CENTRAL_COMMENT_LENGTH);
  if (!Fits(p + ZIP_CENTRAL_HEADER_SIZE, uint64_t(nameLength) + extraLength + commentLength,
            directoryEnd))
    return false;
  record.length = ZIP_CENTRAL_HEADER_SIZE + nameLength + extraLength + commentLength;
  record.variable =
      zip.ReadAt(p + ZIP_CENTRAL_HEADER_SIZE, nameLength + extraLength + commentLength);
  record.extra = record.variable.data() + nameLength;
  record.extraLength = extraLength;
  record.diskStart = ReadLe16(c + ZIP_CENTRAL_DISK_START);
  record.rawName.assign(reinterpret_cast<const char*>(record.variable.data()), nameLength);
  ZipEntry& e = record.entry;
  e.versionMadeBy = ReadLe16(c + ZIP_CENTRAL_MADE_BY);
  e.versionNeeded = std::min<uint16_t>(ReadLe16(c + ZIP_CENTRAL_VERSION_NEEDED), 20);
  e.flags = ReadLe16(c + ZIP_CENTRAL_FLAGS);
  e.method = ReadLe16(c + ZIP_CENTRAL_METHOD);
  if (e.method == ZIP_METHOD_LZMA) e.versionNeeded = ZIP_LZMA_VERSION_NEEDED;
  e.time = ReadLe16(c + ZIP_CENTRAL_TIME);
  e.date = ReadLe16(c + ZIP_CENTRAL_DATE);
  e.crc = ReadLe32(c + ZIP_CENTRAL_CRC);
  e.internalAttr = ReadLe16(c + ZIP_CENTRAL_INTERNAL_ATTR);
  e.externalAttr = ReadLe32(c + ZIP_CENTRAL_EXTERNAL_ATTR);
  record.compressed = ReadLe32(c + ZIP_CENTRAL_COMPRESSED_SIZE);
  record.uncompressed = ReadLe32(c + ZIP_CENTRAL_UNCOMPRESSED_SIZE);
  record.local = ReadLe32(c + ZIP_CENTRAL_LOCAL_OFFSET);
  // ZIP64 fields follow in a fixed order, present only for saturated values.
  uint16_t z64Length = 0;
  if (const uint8_t* z = FindExtra(record.extra, extraLength, EXTRA_ZIP64, z64Length)) {
    size_t k = 0;
    for (uint64_t* field : {&record.uncompressed, &record.compressed, &record.local}) {
      if (*field == 0xFFFFFFFF && k + 8 <= z64Length) {
        *field = ReadLe64(z + k);
        k += 8;
      }
    }
  }
  return true;
}

// The entry's name as the archive will store it. UTF-8 (bit 11, a Unicode
// path field, or a Unix archiver's unmarked UTF-8) is stored as UTF-8 with
// bit 11 unless it is plain ASCII; any other name keeps its bytes and its
// meaning. A backslash separates folders for the stub as a slash does; the
// copy says so as the format does.
void TakeEntryName(CentralRecord& record, const std::string& what) {
  ZipEntry& e = record.entry;
  uint16_t unicodeLength = 0;
  const uint8_t* unicode =
      FindExtra(record.extra, record.extraLength, EXTRA_UNICODE_PATH, unicodeLength);
  bool utf8 = true;
  if (e.flags & ZIP_FLAG_UTF8) {
    e.name = CheckedUtf8(record.rawName, "the name of " + what);
  } else if (unicode && unicodeLength > 5) {
    e.name = CheckedUtf8(std::string(reinterpret_cast<const char*>(unicode + 5), unicodeLength - 5),
                         "the name of " + what);
  } else if ((e.versionMadeBy >> 8) == HOST_UNIX && IsUtf8Beyond7Bits(record.rawName)) {
    e.name = record.rawName;
  } else {
    e.name = record.rawName;
    utf8 = false;
  }
  e.flags &= ~ZIP_FLAG_UTF8;
  if (utf8 && !IsPlainAscii(e.name)) e.flags |= ZIP_FLAG_UTF8;
  std::replace(e.name.begin(), e.name.end(), '\\', '/');
}

// Finds the entry's local header (in front of the central directory, at its
// stored offset moved by `shift`) and answers where its data begins, which
// must hold the compressed size. The local header's own size fields may be
// zero (streamed entries), so only the central directory's sizes are used.
uint64_t LocateEntryData(const ByteSource& zip, const CentralRecord& record, uint64_t cdOffset,
                         uint64_t shift, const std::string& what, Bytes& localHeader) {
  uint64_t size = zip.Size();
  if (record.local > cdOffset) throw BuildError(what + ": its local header is missing");
  uint64_t local = record.local + shift;
  if (!Fits(local, ZIP_LOCAL_HEADER_SIZE, size))
    throw BuildError(what + ": its local header is missing");
  localHeader = zip.ReadAt(local, ZIP_LOCAL_HEADER_SIZE);
  const uint8_t* l = localHeader.data();
  if (std::memcmp(l, SIG_LOCAL, 4) != 0) throw BuildError(what + ": its local header is missing");
  uint16_t localName = ReadLe16(l + ZIP_LOCAL_NAME_LENGTH),
           localExtra = ReadLe16(l + ZIP_LOCAL_EXTRA_LENGTH);
  if (!Fits(local + ZIP_LOCAL_HEADER_SIZE, uint64_t(localName) + localExtra, size))
    throw BuildError(what + ": its local header is cut short");
  Bytes rest = zip.ReadAt(local + ZIP_LOCAL_HEADER_SIZE, size_t(localName) + localExtra);
  localHeader.insert(localHeader.end(), rest.begin(), rest.end());
  uint64_t dataAt = local + ZIP_LOCAL_HEADER_SIZE + localName + localExtra;
  if (!Fits(dataAt, record.compressed, size))
    throw BuildError(what + ": its data runs past the end of the file");
  return dataAt;
}

// One entry of the directory, checked as the stub would take it, its name
// against those met before (`names`), its data unpacked and compared with
// its CRC-32 and size. Its data is copied with `keepData`; else the entry
// keeps where its data lies in the archive and how long it is.
ZipEntry TakeEntry(const ByteSource& zip, CentralRecord& record, uint64_t cdOffset, uint64_t shift,
                   const std::string& source, const std::string& what,
                   std::map<std::string, std::string>& names, bool keepData) {
  ZipEntry& e = record.entry;
  // An AES entry is unpacked as the method inside it.
  uint16_t method = e.method == ZIP_METHOD_AES
                        ? AesInnerMethod(record.extra, record.extraLength, e.flags, what)
                        : e.method;
  CheckEntryForStub(method, e.flags, record.compressed, record.uncompressed, what);
  e.uncompressedSize = record.uncompressed;

  TakeEntryName(record, what);
  if (e.name.empty()) throw BuildError(source + " holds an entry without a name");
  CheckEntryName(e.name, e.flags, what);
  std::string utf8Name = StoredNameToUtf8(e.name, e.flags);
  auto [other, fresh] = names.emplace(WindowsNameKey(utf8Name), utf8Name);
  if (!fresh)
    throw EntryRefused("entries \"" + other->second + "\" and \"" + utf8Name + "\" of " + source +
                       " would have the same name in the archive (Windows ignores case and "
                       "drops trailing dots and blanks)");

  Bytes local;
  uint64_t dataAt = LocateEntryData(zip, record, cdOffset, shift, what, local);
  // The stub reads an AES entry's field from its local header.
  if (e.method == ZIP_METHOD_AES &&
      AesInnerMethod(local.data() + ZIP_LOCAL_HEADER_SIZE + ReadLe16(&local[ZIP_LOCAL_NAME_LENGTH]),
                     ReadLe16(&local[ZIP_LOCAL_EXTRA_LENGTH]), e.flags, what) != method)
    throw EntryRefused(what + ": its local and central AES fields name different methods");
  // Without the password an encrypted entry's data cannot be checked.
  if (!(e.flags & ZIP_FLAG_ENCRYPTED) && !e.IsFolder()) {
    std::string fault = CheckEntryData(zip, dataAt, record.compressed, e.method, e.flags, e.crc,
                                       record.uncompressed);
    if (!fault.empty()) throw EntryRefused(what + " is damaged: " + fault);
  }
  e.dataOffset = dataAt;
  if (keepData) {
    e.data = zip.ReadAt(dataAt, size_t(record.compressed));
  } else {
    e.streamed = true;
    e.streamedSize = record.compressed;
  }
  uint16_t localName = ReadLe16(&local[ZIP_LOCAL_NAME_LENGTH]),
           localExtra = ReadLe16(&local[ZIP_LOCAL_EXTRA_LENGTH]);
  e.localExtra = FilterExtra(local.data() + ZIP_LOCAL_HEADER_SIZE + localName, localExtra);
  e.centralExtra = FilterExtra(record.extra, record.extraLength);
  return std::move(e);
}

}  // namespace

std::vector<ZipEntry> EntriesFromZip(const ByteSource& zip, const std::string& source,
                                     bool keepData) {
  auto bad = [&](const std::string& why) { return BuildError(source + ": " + why); };
  long end = FindEndRecord(zip);
  if (end < 0) throw bad("no end of central directory record; not a ZIP archive");
  Bytes endRecord = zip.ReadAt(uint64_t(end), ZIP_END_RECORD_SIZE);
  if (ReadLe16(&endRecord[ZIP_END_THIS_DISK]) != 0 ||
      ReadLe16(&endRecord[ZIP_END_DIRECTORY_DISK]) != 0 ||
      ReadLe16(&endRecord[ZIP_END_DISK_ENTRIES]) != ReadLe16(&endRecord[ZIP_END_ENTRIES]))
    throw bad(
        "this is the last part of a split archive; join its parts into one archive first (zip -s "
        "0)");
  Directory directory;
  std::string why = ReadDirectoryEnd(zip, end, directory);
  if (!why.empty()) throw bad(why);
  uint64_t count = directory.count, cdSize = directory.size, cdOffset = directory.offset;
  uint64_t directoryEnd = directory.end;
  // Bytes in front of the archive (a self-extractor's stub, say) shift every
  // stored offset by the same amount.
  if (!Fits(cdOffset, cdSize, directoryEnd))
    throw bad("the central directory lies outside the file");
  uint64_t shift = directoryEnd - (cdOffset + cdSize);
  if (count > cdSize / ZIP_CENTRAL_HEADER_SIZE) throw bad("damaged central directory");

  std::vector<ZipEntry> entries;
  std::map<std::string, std::string> names;  // WindowsNameKey -> the name as UTF-8
  uint64_t p = cdOffset + shift;
  for (uint64_t i = 0; i < count; i++) {
    CentralRecord record;
    if (!ReadCentralRecord(zip, p, directoryEnd, record)) throw bad("damaged central directory");
    if (record.diskStart != 0)
      throw bad("this is a split archive; join its parts into one archive first (zip -s 0)");
    std::string what =
        "entry \"" + StoredNameToUtf8(record.rawName, record.entry.flags) + "\" of " + source;
    entries.push_back(TakeEntry(zip, record, cdOffset, shift, source, what, names, keepData));
    p += record.length;
  }
  return entries;
}

void AddDescriptors(std::vector<ZipEntry>& entries) {
  // An encrypted entry's check byte depends on bit 3, so it keeps its flags.
  for (ZipEntry& e : entries)
    if (!(e.flags & ZIP_FLAG_ENCRYPTED)) e.flags |= ZIP_FLAG_DESCRIPTOR;
}

void EncryptEntries(std::vector<ZipEntry>& entries, const std::string& password, Encryption kind) {
  uint32_t overhead = EncryptionOverhead(kind);
  for (ZipEntry& e : entries) {
    if (e.IsFolder() || (e.flags & ZIP_FLAG_ENCRYPTED)) continue;
    BeginEncryptedEntry(e, kind);
    if (e.streamed) {
      e.streamedSize += overhead;
      e.encryptOnCopy = true;
    } else {
      std::unique_ptr<EntryCipher> cipher = MakeEntryCipher(e, password);
      Bytes out = cipher->Header();
      size_t at = out.size();
      out.insert(out.end(), e.data.begin(), e.data.end());
      cipher->Encrypt(out.data() + at, e.data.size());
      Bytes trailer = cipher->Trailer();
      out.insert(out.end(), trailer.begin(), trailer.end());
      e.data = std::move(out);
    }
    FinishEncryptedEntry(e);
  }
}

void CopyEntryData(const ByteSource& source, const ZipEntry& e, const std::string& password,
                   const std::function<void(const uint8_t*, size_t)>& sink) {
  uint64_t size = e.StoredSize();
  std::unique_ptr<EntryCipher> cipher;
  if (e.encryptOnCopy) {
    cipher = MakeEntryCipher(e, password);
    Bytes header = cipher->Header();
    sink(header.data(), header.size());
    size -= header.size() + (e.method == ZIP_METHOD_AES ? AES_AUTH_CODE_LENGTH : 0);
  }
  Bytes piece(size_t(std::min<uint64_t>(size, COPY_PIECE)));
  for (uint64_t done = 0; done < size;) {
    size_t n = size_t(std::min<uint64_t>(size - done, piece.size()));
    source.ReadAt(e.dataOffset + done, piece.data(), n);
    if (cipher) cipher->Encrypt(piece.data(), n);
    sink(piece.data(), n);
    done += n;
  }
  if (cipher) {
    Bytes trailer = cipher->Trailer();
    sink(trailer.data(), trailer.size());
  }
}

ZipArchive WriteArchive(const std::vector<ZipEntry>& entries, uint32_t base) {
  ZipArchive archive;
  Bytes& out = archive.bytes;
  std::vector<uint64_t> offsets;
  uint64_t total = 0;
  auto position = [&]() { return uint64_t(base) + out.size(); };
  // Laid out in one buffer of the right size, never copied as it grows.
  uint64_t expected = 22 + 76;
  for (const ZipEntry& e : entries)
    expected += 30 + 46 + 2 * e.name.size() + e.localExtra.size() + e.centralExtra.size() +
                e.data.size() + ((e.flags & ZIP_FLAG_DESCRIPTOR) ? ZIP64_DESCRIPTOR_SIZE : 0) +
                ZIP64_LOCAL_FIELD_SIZE + 28;
  out.reserve(size_t(expected));
  for (const ZipEntry& e : entries) {
    offsets.push_back(position());
    PutLocalHeader(out, e);
    PutBytes(out, e.data.data(), e.data.size());
    if (e.flags & ZIP_FLAG_DESCRIPTOR) PutDescriptor(out, e);
    total += e.uncompressedSize;
  }
  archive.totalSize = total;
  uint64_t directoryStart = position();
  for (size_t i = 0; i < entries.size(); i++) PutCentralHeader(out, entries[i], offsets[i], 0);
  uint64_t directorySize = position() - directoryStart;
  archive.endRecord = long(out.size());
  archive.endRecord += PutEndRecord(out, entries.size(), directorySize, directoryStart);
  return archive;
}

ArchiveShape DescribeArchive(const Bytes& zip) {
  return DescribeArchive(MemorySource(zip.data(), zip.size()));
}

namespace {

// Whether the local header at `local` holds no sizes for the entry of the
// central header `c` (with its name): names it and why in `shape`.
void NoteStreamedEntry(const ByteSource& zip, uint64_t local, const uint8_t* c,
                       const std::string& rawName, ArchiveShape& shape) {
  if (!shape.streamedEntry.empty() || !Fits(local, ZIP_LOCAL_HEADER_SIZE, zip.Size())) return;
  Bytes header = zip.ReadAt(local, ZIP_LOCAL_HEADER_SIZE);
  const uint8_t* l = header.data();
  if (std::memcmp(l, SIG_LOCAL, 4) != 0) return;
  std::string name = StoredNameToUtf8(rawName, ReadLe16(c + ZIP_CENTRAL_FLAGS));
  uint32_t localSize = ReadLe32(l + ZIP_LOCAL_COMPRESSED_SIZE);
  if (localSize == 0xFFFFFFFF || ReadLe32(l + ZIP_LOCAL_UNCOMPRESSED_SIZE) == 0xFFFFFFFF) {
    shape.streamedEntry = name;
    shape.streamedWhy = "its local header gives its sizes only in a ZIP64 field";
  } else if ((ReadLe16(l + ZIP_LOCAL_FLAGS) & ZIP_FLAG_DESCRIPTOR) && localSize == 0 &&
             ReadLe32(c + ZIP_CENTRAL_COMPRESSED_SIZE) != 0) {
    shape.streamedEntry = name;
    shape.streamedWhy = "it is streamed: its local header holds no sizes";
  }
}

}  // namespace

ArchiveShape DescribeArchive(const ByteSource& zip) {
  ArchiveShape shape;
  Bytes start = zip.ReadAt(0, size_t(std::min<uint64_t>(zip.Size(), 4)));
  shape.splitMarker = start.size() == 4 && std::memcmp(start.data(), SIG_DESCRIPTOR, 4) == 0;
  // The split marker, or the marker of a set made for spanning that fitted
  // on one disk: either may stand in front of the first entry.
  uint64_t marker =
      start.size() == 4 && (shape.splitMarker || std::memcmp(start.data(), "PK00", 4) == 0) ? 4 : 0;
  long end = FindEndRecord(zip);
  Directory directory;
  if (end < 0 || !ReadDirectoryEnd(zip, end, directory).empty()) return shape;
  uint64_t count = directory.count, cdSize = directory.size, cdOffset = directory.offset;
  uint64_t directoryEnd = directory.end;
  if (!Fits(cdOffset, cdSize, directoryEnd)) return shape;
  uint64_t shift = directoryEnd - (cdOffset + cdSize);
  shape.entries = count;
  shape.readable = true;
  uint64_t first = UINT64_MAX;
  uint64_t p = cdOffset + shift;
  for (uint64_t i = 0; i < count; i++) {
    if (!Fits(p, ZIP_CENTRAL_HEADER_SIZE, directoryEnd)) break;
    Bytes central = zip.ReadAt(p, ZIP_CENTRAL_HEADER_SIZE);
    const uint8_t* c = central.data();
    if (std::memcmp(c, SIG_CENTRAL, 4) != 0) break;
    uint16_t nameLength = ReadLe16(c + ZIP_CENTRAL_NAME_LENGTH);
    uint64_t next = p + ZIP_CENTRAL_HEADER_SIZE + nameLength +
                    ReadLe16(c + ZIP_CENTRAL_EXTRA_LENGTH) +
                    ReadLe16(c + ZIP_CENTRAL_COMMENT_LENGTH);
    if (!Fits(p + ZIP_CENTRAL_HEADER_SIZE, nameLength, directoryEnd)) break;
    Bytes name = zip.ReadAt(p + ZIP_CENTRAL_HEADER_SIZE, nameLength);
    uint64_t local = uint64_t(ReadLe32(c + ZIP_CENTRAL_LOCAL_OFFSET)) + shift;
    first = std::min(first, local);
    NoteStreamedEntry(zip, local, c, std::string(name.begin(), name.end()), shape);
    p = next;
  }
  if (first != UINT64_MAX) shape.prefix = first >= marker ? first - marker : 0;
  return shape;
}
