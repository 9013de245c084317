// Reports on a self-extractor the way its stub sees it: the header, the
// three start-up checks computed as the stub computes them, the header
// strings, and the archive walked record by record from ArchiveOffset.
#include "inspect.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>
#include <zlib.h>

#include "startup/sfx_header.h"
#include "bytes.h"
#include "cp1252.h"
#include "pe_image.h"
#include "sfx_image.h"
#include "stub_run.h"
#include "zip_archive.h"

namespace {

// One value of the report, printed as text or as JSON.
struct Field {
  std::string key;
  std::string value;
  bool quoted;  // JSON string rather than number, boolean or nested value
};

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else
      out += char(c);
  }
  return out + "\"";
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", unsigned(v));
  return text;
}

struct Object {
  std::vector<Field> fields;
  void Str(const std::string& k, const std::string& v) { fields.push_back({k, v, true}); }
  void Num(const std::string& k, uint64_t v) { fields.push_back({k, std::to_string(v), false}); }
  void Bool(const std::string& k, bool v) { fields.push_back({k, v ? "true" : "false", false}); }
  std::string Json() const {
    std::string out = "{";
    for (size_t i = 0; i < fields.size(); i++)
      out += (i ? ", " : "") + JsonString(fields[i].key) + ": " +
             (fields[i].quoted ? JsonString(fields[i].value) : fields[i].value);
    return out + "}";
  }
};

struct WalkedEntry {
  uint32_t offset;
  std::string name;  // code page 1252
  bool folder;
  uint16_t flags, method, time, date;
  uint32_t crc, compressed, uncompressed;
};

std::string DosStamp(uint16_t date, uint16_t time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (date >> 9),
                (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return text;
}

// The stub's walk over the archive, from ArchiveOffset. Answers "" when it
// reaches its end, else the failure the stub would report.
std::string WalkLikeStub(const Bytes& f, uint32_t start, bool spanned,
                         std::vector<WalkedEntry>& entries) {
  uint64_t pos = start;
  auto have = [&](uint64_t n) { return pos + n <= f.size(); };
  auto at = [&](uint64_t p) { return " at offset " + std::to_string(p); };
  const std::string nextDisk = "";  // a short read in a spanned set asks for the next disk
  for (;;) {
    if (!have(4)) return spanned ? nextDisk : "read error <9>: signature cut short" + at(pos);
    const uint8_t* sig = &f[pos];
    uint64_t sigAt = pos;
    pos += 4;
    if (std::memcmp(sig, "PK\3\4", 4) == 0) {
      if (!have(ZIP_LOCAL_HEADER_SIZE - 4))
        return spanned ? nextDisk : "read error <4>: local header cut short" + at(sigAt);
      const uint8_t* h = &f[sigAt];
      pos = sigAt + ZIP_LOCAL_HEADER_SIZE;
      WalkedEntry e;
      e.offset = uint32_t(sigAt);
      e.flags = ReadLe16(h + ZIP_LOCAL_FLAGS);
      e.method = ReadLe16(h + ZIP_LOCAL_METHOD);
      e.time = ReadLe16(h + ZIP_LOCAL_TIME);
      e.date = ReadLe16(h + ZIP_LOCAL_DATE);
      e.crc = ReadLe32(h + ZIP_LOCAL_CRC);
      e.compressed = ReadLe32(h + ZIP_LOCAL_COMPRESSED_SIZE);
      e.uncompressed = ReadLe32(h + ZIP_LOCAL_UNCOMPRESSED_SIZE);
      uint16_t nameLength = ReadLe16(h + ZIP_LOCAL_NAME_LENGTH),
               extraLength = ReadLe16(h + ZIP_LOCAL_EXTRA_LENGTH);
      if (nameLength > ZIP_NAME_MAX) return "name longer than 200 bytes (text 50)" + at(sigAt);
      if (!have(nameLength)) return "read error <1>: name cut short" + at(sigAt);
      e.name.assign(reinterpret_cast<const char*>(&f[pos]), nameLength);
      pos += nameLength + extraLength;
      e.folder = !e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\');
      entries.push_back(e);
      if (e.folder) {
        if (e.uncompressed == 0 && e.compressed > 0) pos += e.compressed;
      } else {
        if (nameLength == 0) return "entry without a name (text 31)" + at(sigAt);
        uint64_t data = e.compressed;
        if (e.flags & ZIP_FLAG_ENCRYPTED) {
          if (e.compressed < ZIP_ENCRYPTION_HEADER_SIZE)
            return "encrypted entry shorter than its encryption header (text 31)" + at(sigAt);
          if (!have(ZIP_ENCRYPTION_HEADER_SIZE))
            return "read error <14>: encryption header cut short" + at(sigAt);
        }
        if (e.method != ZIP_METHOD_STORED && e.method != ZIP_METHOD_DEFLATED && e.compressed > 0)
          return "compression method " + std::to_string(e.method) +
                 " cannot be unpacked (text 29)" + at(sigAt);
        if (!have(data) && !spanned) return "read error <2>: entry data cut short" + at(sigAt);
        pos += data;
      }
      if (e.flags & ZIP_FLAG_DESCRIPTOR) {
        // 16 bytes behind the descriptor's own signature, 12 without one:
        // the stub tells them apart by the signature.
        if (!have(4)) return spanned ? nextDisk : "read error <9>: descriptor cut short" + at(pos);
        bool signature = std::memcmp(&f[pos], "PK\7\10", 4) == 0;
        pos += signature ? ZIP_DESCRIPTOR_SIZE : ZIP_DESCRIPTOR_SIZE - 4;
      }
    } else if (std::memcmp(sig, "PK\1\2", 4) == 0) {
      if (spanned) return "";
      if (!have(ZIP_CENTRAL_HEADER_SIZE - 4))
        return "read error <6>: central directory header cut short" + at(sigAt);
      const uint8_t* h = &f[sigAt];
      pos = sigAt + ZIP_CENTRAL_HEADER_SIZE;
      uint16_t nameLength = ReadLe16(h + ZIP_CENTRAL_NAME_LENGTH);
      if (nameLength > ZIP_NAME_MAX) return "name longer than 200 bytes (text 50)" + at(sigAt);
      if (!have(nameLength)) return "read error <1>: name cut short" + at(sigAt);
      pos += uint64_t(nameLength) + ReadLe16(h + ZIP_CENTRAL_EXTRA_LENGTH) +
             ReadLe16(h + ZIP_CENTRAL_COMMENT_LENGTH);
    } else if (std::memcmp(sig, "PK\5\6", 4) == 0) {
      if (!have(ZIP_END_RECORD_SIZE - 4)) return "read error <7>: end record cut short" + at(sigAt);
      return "";
    } else if (std::memcmp(sig, "PK00", 4) == 0) {
      // marker of a spanning archive that fitted on one disk: stepped over
    } else if (!spanned) {
      return "invalid ZIP header (text 31)" + at(sigAt);
    }
  }
}

// The message pool as the stub stores it in its data: a table of 54 offsets
// (entry 0 at 0, increasing, the last value 0) and a raw Deflate stream that
// decodes to NUL-terminated texts at exactly those offsets, with the main
// dialog's template behind them. Nothing in the image points at them, so
// the table is found by its form and the stream by decoding.
enum {
  POOL_TABLE_VALUES = 54,
  POOL_TEXTS = 52,
  POOL_ROOM = 5617,  // the decoded pool must stay in front of the guard bytes
  POOL_TEMPLATE_START_MAX = 4595,
};

bool IsPoolTable(const uint8_t* p, uint32_t offsets[POOL_TABLE_VALUES]) {
  for (int i = 0; i < POOL_TABLE_VALUES; i++) offsets[i] = ReadLe32(p + 4 * i);
  if (offsets[0] != 0 || offsets[POOL_TABLE_VALUES - 1] != 0) return false;
  for (int i = 1; i <= POOL_TEXTS; i++)
    if (offsets[i] <= offsets[i - 1]) return false;
  return offsets[POOL_TEXTS] <= POOL_TEMPLATE_START_MAX;
}

// Decodes a raw Deflate stream at `p` with zlib into at most `room` bytes;
// answers the bytes, or false when the stream is not whole and valid.
bool InflateRaw(const uint8_t* p, size_t available, size_t room, Bytes& out, size_t& used) {
  out.assign(room + 1, 0);
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<uint8_t*>(p);
  z.avail_in = uInt(std::min<size_t>(available, 1u << 30));
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  used = z.total_in;
  inflateEnd(&z);
  return rc == Z_STREAM_END && out.size() <= room;
}

// Whether `pool` holds the texts at the table's offsets.
bool FitsTable(const Bytes& pool, const uint32_t offsets[POOL_TABLE_VALUES]) {
  if (pool.size() <= offsets[POOL_TEXTS]) return false;
  for (int i = 0; i < POOL_TEXTS; i++) {
    const void* nul = std::memchr(&pool[offsets[i]], 0, offsets[i + 1] - offsets[i]);
    if (nul != &pool[offsets[i + 1] - 1]) return false;
  }
  return true;
}

// Answers "" when the stub's own data holds a message pool that decodes
// with the stub's decoder and has its 53 entries; else what is wrong.
std::string CheckMessagePool(const Bytes& f, uint64_t stubEnd, std::string& detail) {
  stubEnd = std::min<uint64_t>(stubEnd, f.size());
  std::vector<uint64_t> tables;
  uint32_t offsets[POOL_TABLE_VALUES];
  for (uint64_t p = 0; p + 4 * POOL_TABLE_VALUES <= stubEnd; p += 4)
    if (IsPoolTable(&f[p], offsets)) tables.push_back(p);
  if (tables.empty()) return "no table of the message pool's entries in the stub (damaged)";
  IsPoolTable(&f[tables[0]], offsets);
  Bytes pool;
  for (uint64_t start = 0; start < stubEnd; start++) {
    // Cheap test first: the first text and its terminator.
    z_stream z{};
    uint8_t first[64];
    uInt want = uInt(std::min<uint32_t>(offsets[1], sizeof first));
    if (inflateInit2(&z, -15) != Z_OK) break;
    z.next_in = const_cast<uint8_t*>(&f[start]);
    z.avail_in = uInt(std::min<uint64_t>(stubEnd - start, 8192));
    z.next_out = first;
    z.avail_out = want;
    int rc = inflate(&z, Z_SYNC_FLUSH);
    uLong got = z.total_out;
    inflateEnd(&z);
    if ((rc != Z_OK && rc != Z_STREAM_END) || got != want) continue;
    if (std::memchr(first, 0, want) != (want == offsets[1] ? first + want - 1 : nullptr)) continue;
    size_t used = 0;
    if (!InflateRaw(&f[start], stubEnd - start, POOL_ROOM, pool, used) || !FitsTable(pool, offsets))
      continue;
    // The stub's own decoder must give the same bytes.
    Bytes own(POOL_ROOM, 0);
    uint32_t written = 0;
    int result = StubInflate(&f[start], uint32_t(used), own.data(), POOL_ROOM, written);
    if (result != 0 || written != pool.size() ||
        std::memcmp(own.data(), pool.data(), pool.size()) != 0)
      return "the message pool at offset " + std::to_string(start) +
             " does not decode with the stub's decoder";
    detail = std::to_string(POOL_TEXTS + 1) + " entries, " + std::to_string(pool.size()) +
             " bytes from " + std::to_string(used) + " at offset " + std::to_string(start);
    return "";
  }
  return "the message pool does not decode to its entries (damaged)";
}

// A scratch folder for a test extraction, removed with everything in it.
struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelvor-sfx-test.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) throw BuildError("cannot create a scratch folder in " + pattern);
    path = name.data();
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

int InspectImage(const std::string& path, const InspectOptions& options) {
  bool json = options.json;
  Bytes f = ReadWholeFile(path);
  bool good = true;
  Object report, header, checks, pe;
  report.Str("file", path);
  report.Num("size", f.size());

  PeLayout layout;
  std::string why;
  if (ParsePe(f, layout, why)) {
    pe.Str("format", layout.pe32Plus ? "PE32+" : "PE32");
    pe.Num("sections", layout.sections.size());
    pe.Str("lastSection", layout.sections.empty() ? "" : layout.sections.back().name);
    pe.Str("entryPoint", Hex(layout.entryPoint));
    pe.Bool("signed", layout.securitySize != 0);
  } else {
    pe.Str("error", why);
  }

  std::vector<size_t> hits = FindMagic(f, f.size());
  if (hits.empty() || hits[0] + SFX_HEADER_SIZE > f.size()) {
    if (json)
      std::printf("{\"file\": %s, \"error\": \"no self-extractor header\"}\n",
                  JsonString(path).c_str());
    else
      std::printf("%s: no self-extractor header\n", path.c_str());
    return 2;
  }
  const uint8_t* h = &f[hits[0]];
  uint32_t stubCrc = ReadLe32(h + SFXH_STUB_CRC), archiveOffset = ReadLe32(h + SFXH_ARCHIVE_OFFSET);
  uint32_t stringsOffset = ReadLe32(h + SFXH_STRINGS_OFFSET),
           endRecord = ReadLe32(h + SFXH_END_RECORD_OFFSET);
  uint32_t flags = ReadLe32(h + SFXH_FLAGS), entryPoint = ReadLe32(h + SFXH_ENTRY_POINT_RVA);
  uint16_t complete = ReadLe16(h + SFXH_COMPLETE_MARK);
  bool spanned = flags & SFX_SPANNED;
  header.Num("offset", hits[0]);
  header.Str("stubCrc", Hex(stubCrc));
  header.Num("archiveOffset", archiveOffset);
  header.Num("stringsOffset", stringsOffset);
  header.Num("endRecordOffset", endRecord);
  header.Num("totalSize", ReadLe32(h + SFXH_TOTAL_SIZE));
  header.Str("flags", Hex(flags));
  std::string names;
  for (const std::string& n : FlagNames(flags)) names += (names.empty() ? "" : " ") + n;
  header.Str("flagNames", names);
  header.Num("completeMark", complete);
  header.Str("entryPointRva", Hex(entryPoint));

  auto verdict = [&](const std::string& key, bool ok, const std::string& detail) {
    checks.Str(key, ok ? (detail.empty() ? "pass" : "pass (" + detail + ")") : "FAIL: " + detail);
    if (!ok) good = false;
  };
  verdict("complete", complete != 0, complete ? "" : "CompleteMark is 0");

  if (stubCrc == 0) {
    checks.Str("checksum", "skipped (StubCrc 0)");
  } else {
    uint32_t crc;
    if (!ComputeStubCrc(f, archiveOffset, flags, crc, why))
      verdict("checksum", false, why);
    else
      verdict("checksum", crc == stubCrc,
              crc == stubCrc
                  ? std::string(flags & SFX_CRC_AFTER_HEADERS ? "sections" : "whole") + " region"
                  : "computed " + Hex(crc) + ", stored " + Hex(stubCrc));
  }

  bool entryOk = f.size() >= 64;
  uint32_t lfanew = entryOk ? ReadLe32(&f[60]) : 0;
  entryOk = entryOk && uint64_t(lfanew) + PE_HEADERS_SIZE <= f.size();
  uint32_t shown = entryOk ? ReadLe32(&f[lfanew + 40]) : 0;
  verdict("entryPoint", entryOk && shown == entryPoint,
          entryOk ? (shown == entryPoint
                         ? ""
                         : "PE header shows " + Hex(shown) + ", header wants " + Hex(entryPoint))
                  : "PE headers cannot be read");

  if (spanned || endRecord == 0) {
    checks.Str("endRecord", spanned ? "skipped (spanned)" : "skipped (EndRecordOffset 0)");
  } else {
    bool ok = uint64_t(endRecord) + 4 <= f.size() && std::memcmp(&f[endRecord], "PK\5\6", 4) == 0;
    verdict("endRecord", ok, ok ? "" : "no end record at EndRecordOffset");
  }

  // Header strings, with the bounds the stub insists on.
  std::vector<std::string> strings;
  if (stringsOffset == 0) {
    checks.Str("headerStrings", "none (StringsOffset 0)");
  } else if (stringsOffset > archiveOffset || archiveOffset - stringsOffset > HEADER_STRINGS_MAX ||
             archiveOffset > f.size()) {
    verdict("headerStrings", false, "block outside the file or longer than 1256 bytes");
  } else {
    static const size_t LIMITS[HEADER_STRING_COUNT] = {
        DEST_FOLDER_MAX, size_t(-1), STARTUP_MESSAGE_MAX, CUSTOM_TITLE_MAX, INFO_TEXT_MAX};
    size_t p = stringsOffset;
    std::string problem;
    for (int i = 0; i < HEADER_STRING_COUNT && problem.empty(); i++) {
      const void* nul = std::memchr(&f[p], 0, archiveOffset - p);
      if (!nul) {
        problem = "fewer than five terminated strings";
        break;
      }
      size_t length = static_cast<const uint8_t*>(nul) - &f[p];
      strings.emplace_back(reinterpret_cast<const char*>(&f[p]), length);
      if (length > LIMITS[i]) problem = "string " + std::to_string(i + 1) + " is over its limit";
      p += length + 1;
    }
    verdict("headerStrings", problem.empty(), problem);
  }

  std::vector<WalkedEntry> entries;
  std::string walk = archiveOffset <= f.size() ? WalkLikeStub(f, archiveOffset, spanned, entries)
                                               : "ArchiveOffset " + std::to_string(archiveOffset) +
                                                     " lies past the end of the file";
  if (spanned && !(flags & SFX_VOLUME_EXE)) {
    entries.clear();
    walk = "";
    checks.Str("walk", "skipped (the archive is in the .ZIP parts)");
  } else {
    verdict("walk", walk.empty(), walk);
  }

  // The stub's own data, whatever StubCrc says: a damaged pool is header
  // corrupt at start-up even when no checksum guards it.
  std::string poolDetail;
  uint64_t stubEnd = layout.sections.empty() ? f.size() : 0;
  for (const PeSection& s : layout.sections)
    if (s.name != PAYLOAD_SECTION_NAME)
      stubEnd = std::max<uint64_t>(stubEnd, uint64_t(s.rawOffset) + s.rawSize);
  std::string poolProblem = CheckMessagePool(f, stubEnd, poolDetail);
  verdict("messagePool", poolProblem.empty(), poolProblem.empty() ? poolDetail : poolProblem);

  // The image run by the stub's own code: the first message the user
  // would see, and with --test one extraction of every entry.
  std::string firstMessage, testVerdict;
  if (spanned) {
    firstMessage = "(not run: a spanned set asks for its disks)";
  } else {
    StubRunOptions run;
    run.image = path;
    std::memcpy(run.header, h, SFX_HEADER_SIZE);
    run.password = options.password;
    std::unique_ptr<ScratchFolder> scratch;
    if (options.test) {
      scratch = std::make_unique<ScratchFolder>();
      run.extractTo = scratch->path;
    }
    StubRunResult r = RunStubHeadless(run);
    if (!poolProblem.empty() && (r.messages.empty() || r.messages[0].text != HEADER_CORRUPT_TEXT)) {
      // The stub runs here with the builder's copy of the pool; the image's
      // own pool would fail while it loads, before anything else is shown.
      firstMessage = HEADER_CORRUPT_TEXT;
    } else if (!r.messages.empty()) {
      firstMessage = WithoutScratch(r.messages[0].text, r);
    } else {
      firstMessage = r.dialog ? "(none: the main dialog)" : "(none)";
    }
    if (options.test) {
      const StubMessage* failure = nullptr;
      for (const StubMessage& m : r.messages)
        if (m.duringExtraction) {
          failure = &m;
          break;
        }
      if (!r.extracted) {
        testVerdict = "FAIL: the stub ends before its dialog: " + firstMessage;
      } else if (failure || r.answer != 0) {
        testVerdict =
            "FAIL: " + (failure ? WithoutScratch(failure->text, r)
                                : "the run ended with answer " + std::to_string(r.answer));
        std::string entry = failure ? WithoutScratch(failure->entry, r) : "";
        for (char& c : entry)
          if (c == '\\') c = '/';
        if (!entry.empty()) testVerdict += " (entry \"" + entry + "\")";
      } else {
        testVerdict = "pass (" + std::to_string(r.files) + " files decoded, CRC-32 checked)";
      }
    }
  }
  report.Str("firstMessage", firstMessage);
  if (options.test) {
    checks.Str("test", testVerdict);
    if (testVerdict.rfind("pass", 0) != 0) good = false;
  }

  static const char* const STRING_KEYS[HEADER_STRING_COUNT] = {"defaultFolder", "runAfter",
                                                               "message", "title", "info"};
  if (json) {
    std::string out = "{" + JsonString("file") + ": " + JsonString(path) +
                      ", \"size\": " + std::to_string(f.size()) + ", \"pe\": " + pe.Json() +
                      ", \"header\": " + header.Json() + ", \"checks\": " + checks.Json();
    Object s;
    for (size_t i = 0; i < strings.size(); i++) s.Str(STRING_KEYS[i], Cp1252ToUtf8(strings[i]));
    out += ", \"strings\": " + s.Json() + ", \"entries\": [";
    for (size_t i = 0; i < entries.size(); i++) {
      const WalkedEntry& e = entries[i];
      Object o;
      o.Num("offset", e.offset);
      o.Str("name", StoredNameToUtf8(e.name, e.flags));
      o.Str("type", e.folder ? "folder" : "file");
      o.Num("method", e.method);
      o.Bool("encrypted", e.flags & ZIP_FLAG_ENCRYPTED);
      o.Bool("descriptor", e.flags & ZIP_FLAG_DESCRIPTOR);
      o.Str("crc", Hex(e.crc));
      o.Num("compressedSize", e.compressed);
      o.Num("uncompressedSize", e.uncompressed);
      o.Str("modified", DosStamp(e.date, e.time));
      out += (i ? ", " : "") + o.Json();
    }
    out += "], \"firstMessage\": " + JsonString(firstMessage);
    out += std::string(", \"ok\": ") + (good ? "true" : "false") + "}";
    std::printf("%s\n", out.c_str());
  } else {
    auto section = [](const char* title, const Object& o) {
      std::printf("%s\n", title);
      for (const Field& field : o.fields)
        std::printf("  %-16s %s\n", field.key.c_str(), field.value.c_str());
    };
    std::printf("file             %s (%zu bytes)\n", path.c_str(), f.size());
    section("pe", pe);
    section("header", header);
    std::printf("strings\n");
    for (size_t i = 0; i < strings.size(); i++)
      std::printf("  %-16s \"%s\"\n", STRING_KEYS[i], Cp1252ToUtf8(strings[i]).c_str());
    section("checks", checks);
    std::printf("entries (%zu)\n", entries.size());
    for (const WalkedEntry& e : entries)
      std::printf("  %10u %-6s m%-2u %s%s %08X %10u %10u %s %s\n", unsigned(e.offset),
                  e.folder ? "folder" : "file", unsigned(e.method),
                  e.flags & ZIP_FLAG_ENCRYPTED ? "E" : "-",
                  e.flags & ZIP_FLAG_DESCRIPTOR ? "D" : "-", unsigned(e.crc),
                  unsigned(e.compressed), unsigned(e.uncompressed),
                  DosStamp(e.date, e.time).c_str(), StoredNameToUtf8(e.name, e.flags).c_str());
    std::printf("first message    %s\n", firstMessage.c_str());
    std::printf("verdict          %s\n", good ? "ok" : "REFUSED or damaged");
  }
  return good ? 0 : 2;
}
