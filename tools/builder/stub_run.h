// Runs a self-extractor image through the stub's own code on the headless
// platform, as a user who says yes to every question would run it: its
// start-up checks, and optionally one extraction of the whole archive into
// a scratch folder with the stub's own walk, decoder and CRC tests. The
// builder uses it to see an image as the stub sees it, not as its own
// reading of the format would.
#ifndef KELVOR_BUILDER_STUB_RUN_H
#define KELVOR_BUILDER_STUB_RUN_H

#include <cstdint>
#include <string>
#include <vector>

struct StubRunOptions {
  std::string image;         // host path of the image
  unsigned char header[60];  // the image's SfxHeader, as the loader maps it
  std::string extractTo;     // host folder; empty: no extraction
  std::string password;      // code page 1252; empty for none
  bool listEntries = false;  // walk the archive with an entry visitor first
};

// One entry as the stub's walk met it, from its local header (a streamed
// entry's CRC and sizes as the directory gives them) and its stored name.
struct StubEntry {
  uint64_t offset = 0;  // where its signature begins
  uint16_t flags = 0, method = 0, time = 0, date = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0, uncompressedSize = 0;
  std::string name;  // code page 1252, or UTF-8 with flag bit 11
  // "none", "zipcrypto", "aes128", "aes192", "aes256", or "aes?" for an AES
  // entry whose field the stub does not know.
  std::string encryption;
  // Bytes between its data and the next record: the data descriptor of a
  // streamed entry (12 or 16 bytes, 20 or 24 with 8-byte sizes, 0 when the
  // writer left it out).
  uint32_t descriptorSize = 0;
};

// One message box the user would see.
struct StubMessage {
  std::string text, caption;     // code page 1252
  std::string entry;             // the name of the entry last read, "" before any
  uint64_t archivePosition = 0;  // where the stub's reading of the image stood
  bool duringExtraction = false;
  bool duringWalk = false;      // the entry-visitor walk of listEntries
  bool encryptedEntry = false;  // the entry last read is encrypted
};

struct StubRunResult {
  std::vector<StubMessage> messages;  // in order
  bool dialog = false;                // the main dialog came up
  bool extracted = false;             // an extraction ran
  int answer = 0;                     // its answer: 0 when it went through
  uint32_t files = 0;                 // files it wrote
  std::string scratch;                // the scratch folder as the stub names it, with its separator
  bool walked = false;                // the visitor walk ran
  int walkAnswer = 0;                 // its answer: 0 when the stub would extract the archive
  std::vector<StubEntry> entries;     // what it met, in order
};

// A text or entry name of the run with the scratch folder taken out, so
// that it names the entry as stored, and in UTF-8 on one line.
std::string WithoutScratch(const std::string& text, const StubRunResult& result);

// One run per process: the stub's state is process-wide and is not reset.
StubRunResult RunStubHeadless(const StubRunOptions& options);

// The stub's fixed "header corrupt" text, which needs no message pool.
extern const char* const HEADER_CORRUPT_TEXT;

// The stub's own decoder in memory mode: `source` into at most `capacity`
// bytes of `destination`; answers the decoder's result (0 = whole stream)
// and the number of bytes written.
int StubInflate(const unsigned char* source, uint32_t size, unsigned char* destination,
                uint32_t capacity, uint32_t& written);
#endif
