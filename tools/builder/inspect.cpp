// Reports on a self-extractor the way its stub sees it: the header, the
// three start-up checks computed as the stub computes them, the header
// strings, the resources, and the archive walked by the stub's own code.
// The image is read in pieces: the stub's part in front of the archive, a
// few records behind it; the archive itself only through the stub's walk.
#include "inspect.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>
#include <zlib.h>

#include "base/texts.h"
#include "branding.h"
#include "bytes.h"
#include "cp1252.h"
#include "pe_image.h"
#include "pe_resources.h"
#include "sfx_image.h"
#include "startup/sfx_header.h"
#include "stub_run.h"
#include "zip_archive.h"
#include "zip_lzma.h"

namespace {

// "stored", "deflated", "lzma", or "method N" for one the stub refuses.
std::string MethodName(uint16_t method) {
  switch (method) {
    case ZIP_METHOD_STORED: return "stored";
    case ZIP_METHOD_DEFLATED: return "deflated";
    case ZIP_METHOD_LZMA: return "lzma";
    default: return "method " + std::to_string(method);
  }
}

// The stub's part of the image is read whole: its sections, the header
// strings up to ArchiveOffset. More than any stub the builder takes (an
// icon file is at most 16 MiB), so that a damaged ArchiveOffset or section
// table cannot make inspect read a payload of gigabytes into memory.
const uint64_t HEAD_MOST = 32u << 20;
// Enough for the DOS header, the PE headers and the section table.
const size_t HEADERS_PROBE = 64u << 10;
const uint8_t END_SIGNATURE[4] = {'P', 'K', 5, 6};

// The message pool as the stub stores it in its data: a table of offsets
// (entry 0 at 0, increasing, the value behind the last entry 0) and a raw
// Deflate stream that decodes to NUL-terminated texts at exactly those
// offsets, with the main dialog's template behind them. Nothing in the image
// points at them, so the table is found by its form and the stream by
// decoding.
enum {
  POOL_TABLE_VALUES = POOL_ENTRIES + 1,
  POOL_TEXTS = POOL_TEMPLATE_ENTRY,
  POOL_ROOM = POOL_GUARD_OFFSET,  // the decoded pool stays in front of the guard bytes
  POOL_TEMPLATE_START_MAX = POOL_BLOCK_SIZE - DIALOG_BLOCK_SIZE,
};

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

std::string Hex16(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", unsigned(v));
  return text;
}

struct Object {
  std::vector<Field> fields;
  void Str(const std::string& k, const std::string& v) { fields.push_back({k, v, true}); }
  void Num(const std::string& k, uint64_t v) { fields.push_back({k, std::to_string(v), false}); }
  void Bool(const std::string& k, bool v) { fields.push_back({k, v ? "true" : "false", false}); }
  void Raw(const std::string& k, const std::string& json) { fields.push_back({k, json, false}); }
  std::string Json() const {
    std::string out = "{";
    for (size_t i = 0; i < fields.size(); i++)
      out += (i ? ", " : "") + JsonString(fields[i].key) + ": " +
             (fields[i].quoted ? JsonString(fields[i].value) : fields[i].value);
    return out + "}";
  }
};

std::string JsonArray(const std::vector<Object>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); i++) out += (i ? ", " : "") + items[i].Json();
  return out + "]";
}

std::string DosStamp(uint16_t date, uint16_t time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (date >> 9),
                (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return text;
}

// The image file, read in pieces where they are needed.
class ImageFile {
 public:
  explicit ImageFile(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    if (!file_) throw BuildError("cannot open " + path + ": " + std::strerror(errno));
    if (fseeko(file_, 0, SEEK_END) != 0) throw BuildError("cannot read " + path);
    size_ = uint64_t(ftello(file_));
  }
  ~ImageFile() { std::fclose(file_); }
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  uint64_t Size() const { return size_; }

  // Up to `count` bytes from `at`: fewer where the file ends.
  Bytes Read(uint64_t at, uint64_t count) {
    if (at >= size_) return {};
    Bytes out(size_t(std::min(count, size_ - at)));
    if (fseeko(file_, off_t(at), SEEK_SET) != 0) return {};
    out.resize(std::fread(out.data(), 1, out.size(), file_));
    return out;
  }

 private:
  FILE* file_;
  uint64_t size_ = 0;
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

// Cheap test of a stream's start: its first text and that text's terminator.
bool StartsWithFirstText(const uint8_t* p, uint64_t available, uint32_t firstLength) {
  z_stream z{};
  uint8_t first[64];
  uInt want = uInt(std::min<uint32_t>(firstLength, sizeof first));
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<uint8_t*>(p);
  z.avail_in = uInt(std::min<uint64_t>(available, 8192));
  z.next_out = first;
  z.avail_out = want;
  int rc = inflate(&z, Z_SYNC_FLUSH);
  uLong got = z.total_out;
  inflateEnd(&z);
  if ((rc != Z_OK && rc != Z_STREAM_END) || got != want) return false;
  return std::memchr(first, 0, want) == (want == firstLength ? first + want - 1 : nullptr);
}

// Answers "" when the stub's own data holds a message pool that decodes
// with the stub's decoder and has all its entries; else what is wrong.
std::string CheckMessagePool(const Bytes& f, uint64_t stubEnd, std::string& detail) {
  stubEnd = std::min<uint64_t>(stubEnd, f.size());
  uint32_t offsets[POOL_TABLE_VALUES];
  bool found = false;
  for (uint64_t p = 0; !found && p + 4 * POOL_TABLE_VALUES <= stubEnd; p += 4)
    found = IsPoolTable(&f[p], offsets);
  if (!found) return "no table of the message pool's entries in the stub (damaged)";
  Bytes pool;
  for (uint64_t start = 0; start < stubEnd; start++) {
    if (!StartsWithFirstText(&f[start], stubEnd - start, offsets[1])) continue;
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
    detail = std::to_string(POOL_ENTRIES) + " entries, " + std::to_string(pool.size()) +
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

const char* const STRING_KEYS[HEADER_STRING_COUNT] = {"defaultFolder", "runAfter", "message",
                                                      "title", "info"};

// One inspection, step by step: each step reads what it needs of the image
// and adds its part of the report.
class Inspection {
 public:
  Inspection(const std::string& path, const InspectOptions& options)
      : path_(path), options_(options), file_(path) {}

  int Run();

 private:
  void ReadHead();
  bool FindHeader();
  void DescribeHeader();
  void Verdict(const std::string& key, bool ok, const std::string& detail);
  void CheckChecksum();
  void CheckEntryPoint();
  void CheckEndRecord();
  uint64_t HeaderValue64(size_t low, size_t high) const;
  void CheckHeaderStrings();
  void CheckPool();
  void DescribeResources();
  std::string ResourcesJson() const;
  void PrintResources() const;
  void RunStub();
  void TakeWalk(const StubRunResult& r);
  void TakeTest(const StubRunResult& r);
  void PrintJson() const;
  void PrintText() const;

  std::string path_;
  InspectOptions options_;
  ImageFile file_;
  Bytes head_;  // the file's first bytes: the stub and the header strings
  PeLayout layout_;
  bool peOk_ = false;
  uint64_t stubEnd_ = 0;  // behind the stub's own sections
  size_t header_ = 0;     // where the self-extractor header stands
  uint32_t archiveOffset_ = 0, flags_ = 0;
  bool good_ = true;
  bool poolFails_ = false;
  Object pe_, headerFields_, checks_;
  std::string resourceError_, executionLevel_;
  VersionInfo version_;
  std::vector<IconImage> icons_;
  std::vector<std::string> strings_;
  std::vector<StubEntry> entries_;
  std::string firstMessage_;
};

void Inspection::ReadHead() {
  std::string why;
  head_ = file_.Read(0, HEADERS_PROBE);
  peOk_ = ParsePe(head_, layout_, why);
  stubEnd_ = peOk_ && !layout_.sections.empty() ? 0 : file_.Size();
  for (const PeSection& s : layout_.sections)
    if (s.name != PAYLOAD_SECTION_NAME)
      stubEnd_ = std::max<uint64_t>(stubEnd_, uint64_t(s.rawOffset) + s.rawSize);
  uint64_t want = std::min(std::min(stubEnd_, file_.Size()), HEAD_MOST);
  if (want > head_.size()) head_ = file_.Read(0, want);
  if (peOk_) {
    pe_.Str("format", layout_.pe32Plus ? "PE32+" : "PE32");
    pe_.Num("sections", layout_.sections.size());
    pe_.Str("lastSection", layout_.sections.empty() ? "" : layout_.sections.back().name);
    pe_.Str("entryPoint", Hex(layout_.entryPoint));
    pe_.Bool("signed", layout_.securitySize != 0);
  } else {
    pe_.Str("error", why);
  }
}

bool Inspection::FindHeader() {
  std::vector<size_t> hits = FindMagic(head_, head_.size());
  if (hits.empty() || hits[0] + SFX_HEADER_SIZE > head_.size()) return false;
  header_ = hits[0];
  archiveOffset_ = ReadLe32(&head_[header_ + SFXH_ARCHIVE_OFFSET]);
  flags_ = ReadLe32(&head_[header_ + SFXH_FLAGS]);
  // The checksum's region and the header strings end at ArchiveOffset.
  uint64_t want = std::min<uint64_t>(std::min<uint64_t>(archiveOffset_, file_.Size()), HEAD_MOST);
  if (want > head_.size()) head_ = file_.Read(0, want);
  return true;
}

// A header value with its high half when SFX_HIGH_HALVES says it has one.
uint64_t Inspection::HeaderValue64(size_t low, size_t high) const {
  uint64_t value = ReadLe32(&head_[header_ + low]);
  if (flags_ & SFX_HIGH_HALVES) value |= uint64_t(ReadLe32(&head_[header_ + high])) << 32;
  return value;
}

void Inspection::DescribeHeader() {
  const uint8_t* h = &head_[header_];
  headerFields_.Num("offset", header_);
  headerFields_.Str("stubCrc", Hex(ReadLe32(h + SFXH_STUB_CRC)));
  headerFields_.Num("archiveOffset", archiveOffset_);
  headerFields_.Num("stringsOffset", ReadLe32(h + SFXH_STRINGS_OFFSET));
  headerFields_.Num("endRecordOffset",
                    HeaderValue64(SFXH_END_RECORD_OFFSET, SFXH_END_RECORD_OFFSET_HIGH));
  headerFields_.Num("totalSize", HeaderValue64(SFXH_TOTAL_SIZE, SFXH_TOTAL_SIZE_HIGH));
  headerFields_.Str("flags", Hex(flags_));
  std::string names;
  for (const std::string& n : FlagNames(flags_)) names += (names.empty() ? "" : " ") + n;
  headerFields_.Str("flagNames", names);
  uint16_t complete = ReadLe16(h + SFXH_COMPLETE_MARK);
  headerFields_.Num("completeMark", complete);
  headerFields_.Str("entryPointRva", Hex(ReadLe32(h + SFXH_ENTRY_POINT_RVA)));
  Verdict("complete", complete != 0, complete ? "" : "CompleteMark is 0");
}

void Inspection::Verdict(const std::string& key, bool ok, const std::string& detail) {
  checks_.Str(key, ok ? (detail.empty() ? "pass" : "pass (" + detail + ")") : "FAIL: " + detail);
  if (!ok) good_ = false;
}

void Inspection::CheckChecksum() {
  uint32_t stubCrc = ReadLe32(&head_[header_ + SFXH_STUB_CRC]), crc = 0;
  std::string why;
  if (stubCrc == 0) {
    checks_.Str("checksum", "skipped (StubCrc 0)");
  } else if (archiveOffset_ > file_.Size()) {
    Verdict("checksum", false,
            "ArchiveOffset " + std::to_string(archiveOffset_) + " lies past the end of the file");
  } else if (archiveOffset_ > head_.size()) {
    Verdict("checksum", false,
            "ArchiveOffset " + std::to_string(archiveOffset_) + " lies more than " +
                std::to_string(HEAD_MOST >> 20) + " MiB into the file (not read)");
  } else if (!ComputeStubCrc(head_, archiveOffset_, flags_, crc, why)) {
    Verdict("checksum", false, why);
  } else {
    Verdict("checksum", crc == stubCrc,
            crc == stubCrc
                ? std::string(flags_ & SFX_CRC_AFTER_HEADERS ? "sections" : "whole") + " region"
                : "computed " + Hex(crc) + ", stored " + Hex(stubCrc));
  }
}

void Inspection::CheckEntryPoint() {
  uint32_t wanted = ReadLe32(&head_[header_ + SFXH_ENTRY_POINT_RVA]);
  // As the stub reads it: e_lfanew, then the PE headers there.
  Bytes dos = file_.Read(0, DOS_HEADER_SIZE);
  Bytes headers = dos.size() == DOS_HEADER_SIZE
                      ? file_.Read(ReadLe32(&dos[DOS_LFANEW]), PE_HEADERS_SIZE)
                      : Bytes();
  if (headers.size() != PE_HEADERS_SIZE) {
    Verdict("entryPoint", false, "PE headers cannot be read");
    return;
  }
  uint32_t shown = ReadLe32(&headers[4 + FILE_HEADER_SIZE + OH_ENTRY_POINT]);
  Verdict("entryPoint", shown == wanted,
          shown == wanted ? "" : "PE header shows " + Hex(shown) + ", header wants " + Hex(wanted));
}

void Inspection::CheckEndRecord() {
  uint64_t endRecord = HeaderValue64(SFXH_END_RECORD_OFFSET, SFXH_END_RECORD_OFFSET_HIGH);
  if (flags_ & SFX_SPANNED) {
    checks_.Str("endRecord", "skipped (spanned)");
  } else if (endRecord == 0) {
    checks_.Str("endRecord", "skipped (EndRecordOffset 0)");
  } else {
    Bytes signature = file_.Read(endRecord, sizeof END_SIGNATURE);
    bool ok = signature.size() == sizeof END_SIGNATURE &&
              std::memcmp(signature.data(), END_SIGNATURE, sizeof END_SIGNATURE) == 0;
    Verdict("endRecord", ok, ok ? "" : "no end record at EndRecordOffset");
  }
}

// The header strings, with the bounds the stub insists on.
void Inspection::CheckHeaderStrings() {
  uint32_t stringsOffset = ReadLe32(&head_[header_ + SFXH_STRINGS_OFFSET]);
  if (stringsOffset == 0) {
    checks_.Str("headerStrings", "none (StringsOffset 0)");
    return;
  }
  if (stringsOffset > archiveOffset_ || archiveOffset_ - stringsOffset > HEADER_STRINGS_MAX ||
      archiveOffset_ > head_.size()) {
    Verdict("headerStrings", false, "block outside the file or longer than 1256 bytes");
    return;
  }
  static const size_t LIMITS[HEADER_STRING_COUNT] = {
      DEST_FOLDER_MAX, size_t(-1), STARTUP_MESSAGE_MAX, CUSTOM_TITLE_MAX, INFO_TEXT_MAX};
  size_t p = stringsOffset;
  std::string problem;
  for (int i = 0; i < HEADER_STRING_COUNT && problem.empty(); i++) {
    const void* nul = std::memchr(&head_[p], 0, archiveOffset_ - p);
    if (!nul) {
      problem = "fewer than five terminated strings";
      break;
    }
    size_t length = static_cast<const uint8_t*>(nul) - &head_[p];
    strings_.emplace_back(reinterpret_cast<const char*>(&head_[p]), length);
    if (length > LIMITS[i]) problem = "string " + std::to_string(i + 1) + " is over its limit";
    p += length + 1;
  }
  Verdict("headerStrings", problem.empty(), problem);
}

// The stub's own data, whatever StubCrc says: a damaged pool is header
// corrupt at start-up even when no checksum guards it.
void Inspection::CheckPool() {
  std::string detail;
  std::string problem = CheckMessagePool(head_, stubEnd_, detail);
  poolFails_ = !problem.empty();
  Verdict("messagePool", problem.empty(), problem.empty() ? detail : problem);
}

// What Windows shows of the program: the manifest's execution level, the
// version resource's strings, the icon group's images. Not the stub's
// concern: a damaged resource is reported, not counted against the image.
void Inspection::DescribeResources() {
  std::vector<Resource> list;
  try {
    if (peOk_) list = ReadResources(head_, layout_);
  } catch (const BuildError& e) {
    resourceError_ = e.what();
    return;
  }
  for (const Resource& r : list)
    if (r.type.IsId(RT_MANIFEST_TYPE)) {
      executionLevel_ = ManifestExecutionLevel(r.data);
      break;
    }
  for (const Resource& r : list)
    if (r.type.IsId(RT_VERSION_TYPE) && ReadVersionInfo(r.data, version_)) break;
  for (const Resource& r : list)
    if (r.type.IsId(RT_GROUP_ICON_TYPE) && ReadIconGroup(r.data, icons_)) break;
}

std::string Inspection::ResourcesJson() const {
  Object o;
  if (!resourceError_.empty()) o.Str("error", resourceError_);
  o.Str("executionLevel", executionLevel_);
  Object version, strings;
  version.Str("fileVersion", version_.fileVersion);
  version.Str("productVersion", version_.productVersion);
  for (const auto& [key, value] : version_.strings) strings.Str(key, value);
  version.Raw("strings", strings.Json());
  o.Raw("version", version.Json());
  std::vector<Object> icons;
  for (const IconImage& image : icons_) {
    Object icon;
    icon.Num("width", image.width);
    icon.Num("height", image.height);
    icon.Num("bits", image.bitCount);
    icons.push_back(icon);
  }
  o.Raw("icons", JsonArray(icons));
  return o.Json();
}

void Inspection::PrintResources() const {
  std::printf("resources\n");
  if (!resourceError_.empty()) std::printf("  %-16s %s\n", "error", resourceError_.c_str());
  std::printf("  %-16s %s\n", "executionLevel",
              executionLevel_.empty() ? "(none)" : executionLevel_.c_str());
  if (!version_.fileVersion.empty())
    std::printf("  %-16s %s (product %s)\n", "version", version_.fileVersion.c_str(),
                version_.productVersion.c_str());
  for (const auto& [key, value] : version_.strings)
    std::printf("  %-16s \"%s\"\n", key.c_str(), value.c_str());
  std::string sizes;
  for (const IconImage& image : icons_)
    sizes += (sizes.empty() ? "" : ", ") + std::to_string(image.width) + "x" +
             std::to_string(image.height) + " " + std::to_string(image.bitCount) + "-bit";
  std::printf("  %-16s %s\n", "icons", sizes.empty() ? "(none)" : sizes.c_str());
}

// The image run by the stub's own code: the first message the user would
// see, the archive walked and checked as an extraction walks it, and with
// --test one extraction of every entry.
void Inspection::RunStub() {
  if (flags_ & SFX_SPANNED) {
    firstMessage_ = "(not run: a spanned set asks for its disks)";
    checks_.Str("walk", flags_ & SFX_VOLUME_EXE ? "skipped (a spanned set asks for its disks)"
                                                : "skipped (the archive is in the .ZIP parts)");
    return;
  }
  StubRunOptions run;
  run.image = path_;
  std::memcpy(run.header, &head_[header_], SFX_HEADER_SIZE);
  run.password = options_.password;
  run.listEntries = true;
  std::unique_ptr<ScratchFolder> scratch;
  if (options_.test) {
    scratch = std::make_unique<ScratchFolder>();
    run.extractTo = scratch->path;
  }
  StubRunResult r = RunStubHeadless(run);
  const StubMessage* first = nullptr;
  for (const StubMessage& m : r.messages)
    if (!first && !m.duringWalk && !m.duringExtraction) first = &m;
  if (poolFails_ && (!first || first->text != HEADER_CORRUPT_TEXT)) {
    // The stub runs here with the builder's copy of the pool; the image's
    // own pool would fail while it loads, before anything else is shown.
    firstMessage_ = HEADER_CORRUPT_TEXT;
  } else if (first) {
    firstMessage_ = WithoutScratch(first->text, r);
  } else {
    firstMessage_ = r.dialog ? "(none: the main dialog)" : "(none)";
  }
  TakeWalk(r);
  if (options_.test) TakeTest(r);
}

void Inspection::TakeWalk(const StubRunResult& r) {
  entries_ = r.entries;
  if (!r.walked) {
    Verdict("walk", false, "the stub ends before its walk: " + firstMessage_);
    return;
  }
  const StubMessage* failure = nullptr;
  for (const StubMessage& m : r.messages)
    if (!failure && m.duringWalk) failure = &m;
  if (r.walkAnswer == 0 && !failure) {
    Verdict("walk", true, std::to_string(r.entries.size()) + " entries");
  } else if (failure) {
    Verdict("walk", false,
            WithoutScratch(failure->text, r) + " (read up to offset " +
                std::to_string(failure->archivePosition) + ")");
  } else {
    Verdict("walk", false, "the walk ended with answer " + std::to_string(r.walkAnswer));
  }
}

void Inspection::TakeTest(const StubRunResult& r) {
  const StubMessage* failure = nullptr;
  for (const StubMessage& m : r.messages)
    if (!failure && m.duringExtraction) failure = &m;
  std::string verdict;
  if (!r.extracted) {
    verdict = "FAIL: the stub ends before its dialog: " + firstMessage_;
  } else if (failure || r.answer != 0) {
    verdict = "FAIL: " + (failure ? WithoutScratch(failure->text, r)
                                  : "the run ended with answer " + std::to_string(r.answer));
    std::string entry = failure ? WithoutScratch(failure->entry, r) : "";
    for (char& c : entry)
      if (c == '\\') c = '/';
    if (!entry.empty()) verdict += " (entry \"" + entry + "\")";
  } else {
    verdict = "pass (" + std::to_string(r.files) + " files decoded, CRC-32 checked)";
  }
  checks_.Str("test", verdict);
  if (verdict.rfind("pass", 0) != 0) good_ = false;
}

bool IsFolder(const StubEntry& e) {
  return !e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\');
}

// The descriptor as the walk found it: 12 or 16 bytes, or none at all.
std::string DescriptorText(const StubEntry& e) {
  if (!(e.flags & ZIP_FLAG_DESCRIPTOR)) return "-";
  return e.descriptorSize ? "D" + std::to_string(e.descriptorSize) : "D0";
}

void Inspection::PrintJson() const {
  Object report;
  report.Str("file", path_);
  report.Num("size", file_.Size());
  report.Raw("pe", pe_.Json());
  report.Raw("header", headerFields_.Json());
  report.Raw("checks", checks_.Json());
  Object strings;
  for (size_t i = 0; i < strings_.size(); i++)
    strings.Str(STRING_KEYS[i], Cp1252ToUtf8(strings_[i]));
  report.Raw("strings", strings.Json());
  report.Raw("resources", ResourcesJson());
  std::vector<Object> entries;
  for (const StubEntry& e : entries_) {
    Object o;
    o.Num("offset", e.offset);
    o.Str("name", StoredNameToUtf8(e.name, e.flags));
    o.Str("type", IsFolder(e) ? "folder" : "file");
    o.Num("method", e.method);
    o.Str("methodName", MethodName(e.method));
    o.Str("flags", Hex16(e.flags));
    o.Bool("encrypted", e.flags & ZIP_FLAG_ENCRYPTED);
    o.Str("encryption", e.encryption);
    o.Bool("descriptor", e.flags & ZIP_FLAG_DESCRIPTOR);
    if (e.flags & ZIP_FLAG_DESCRIPTOR) o.Num("descriptorSize", e.descriptorSize);
    o.Str("crc", Hex(e.crc));
    o.Num("compressedSize", e.compressedSize);
    o.Num("uncompressedSize", e.uncompressedSize);
    o.Str("modified", DosStamp(e.date, e.time));
    entries.push_back(o);
  }
  report.Raw("entries", JsonArray(entries));
  report.Str("firstMessage", firstMessage_);
  report.Bool("ok", good_);
  std::printf("%s\n", report.Json().c_str());
}

void PrintSection(const char* title, const Object& o) {
  std::printf("%s\n", title);
  for (const Field& f : o.fields) std::printf("  %-16s %s\n", f.key.c_str(), f.value.c_str());
}

void Inspection::PrintText() const {
  std::printf("file             %s (%llu bytes)\n", path_.c_str(),
              static_cast<unsigned long long>(file_.Size()));
  PrintSection("pe", pe_);
  PrintSection("header", headerFields_);
  std::printf("strings\n");
  for (size_t i = 0; i < strings_.size(); i++)
    std::printf("  %-16s \"%s\"\n", STRING_KEYS[i], Cp1252ToUtf8(strings_[i]).c_str());
  PrintResources();
  PrintSection("checks", checks_);
  std::printf("entries (%zu)\n", entries_.size());
  for (const StubEntry& e : entries_)
    std::printf("  %10llu %-6s %-8s %s%-3s %-9s %08X %10llu %10llu %s %s\n",
                static_cast<unsigned long long>(e.offset), IsFolder(e) ? "folder" : "file",
                MethodName(e.method).c_str(), e.flags & ZIP_FLAG_ENCRYPTED ? "E" : "-",
                DescriptorText(e).c_str(), e.encryption == "none" ? "-" : e.encryption.c_str(),
                unsigned(e.crc), static_cast<unsigned long long>(e.compressedSize),
                static_cast<unsigned long long>(e.uncompressedSize),
                DosStamp(e.date, e.time).c_str(), StoredNameToUtf8(e.name, e.flags).c_str());
  std::printf("first message    %s\n", firstMessage_.c_str());
  std::printf("verdict          %s\n", good_ ? "ok" : "REFUSED or damaged");
}

int Inspection::Run() {
  ReadHead();
  if (!FindHeader()) {
    if (options_.json)
      std::printf("{\"file\": %s, \"error\": \"no self-extractor header\"}\n",
                  JsonString(path_).c_str());
    else
      std::printf("%s: no self-extractor header\n", path_.c_str());
    return 2;
  }
  DescribeHeader();
  CheckChecksum();
  CheckEntryPoint();
  CheckEndRecord();
  CheckHeaderStrings();
  CheckPool();
  DescribeResources();
  RunStub();
  if (options_.json)
    PrintJson();
  else
    PrintText();
  return good_ ? 0 : 2;
}

}  // namespace

int InspectImage(const std::string& path, const InspectOptions& options) {
  return Inspection(path, options).Run();
}
