// Input and output buffering: refills of large pieces from the archive,
// decryption across pieces, the output sink with its CRC, meter, size limit
// and write check in blocks of 2048 bytes however the output arrives, the
// decoder in file mode across buffer boundaries, and memory mode.
#include <gtest/gtest.h>
#include <zlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/buffering.h"
#include "archive/entry.h"
#include "archive/extract_state.h"
#include "archive/records.h"
#include "archive/walker.h"
#include "codec/crc32.h"
#include "codec/inflate.h"
#include "codec/zipcrypt.h"
#include "platform/headless/headless_control.h"
#include "base/abort.h"
#include "startup/driver.h"
#include "startup/message_pool.h"
#include "startup/sfx_header.h"
#include "support/zlib_oracle.h"
#include "ui/dialog_ids.h"
#include "ui/main_dialog.h"

namespace {

typedef std::vector<unsigned char> Bytes;

unsigned char Window[WINDOW_ALLOC];

Bytes Pattern(size_t size, uint32_t seed) {
  Bytes data(size);
  uint32_t state = seed;
  for (size_t i = 0; i < size; i++) {
    state = state * 1103515245u + 12345u;
    // Mostly text-like with repeats, so that deflate finds matches.
    data[i] = (state >> 20) % 3 ? (unsigned char)("abcdefgh "[(state >> 16) % 9])
                                : (unsigned char)(state >> 8);
  }
  return data;
}

// Hands `total` bytes at `data` to the sink in pieces of `step` for an
// entry that may write `room` bytes; answers 1 when the run ended.
int WriteWithRoom(uint32_t room, const unsigned char* data, size_t total, size_t step) {
  BeginEntryOutput(room);
  if (SFX_SETJMP(BaseState.AbortPoint)) return 1;
  for (size_t at = 0; at < total; at += step) {
    WriteDecoded(data + at, (uint32_t)std::min(step, total - at));
  }
  EndEntryOutput();
  return 0;
}

class Buffering : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    ResetExtractState();
    ResetIoState();
    BuildCrcTable();
    ResetInflateState(Window);
    ASSERT_TRUE(AllocateIoBuffers());
    PresetRun(0);
    ExtractState.MeterShown = 0;
    SetMainDialog(0);
    ASSERT_TRUE(TakeMessageBuffer());
    char templ[] = "/tmp/sfx-buffering-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    folder_ = templ;
  }
  void TearDown() override {
    CloseArchive();
    if (ExtractState.OutputFile) _lclose(ExtractState.OutputFile);
    ExtractState.OutputFile = 0;
    ReleaseIoBuffers();
    ReleaseMessageBuffer();
    std::string command = "rm -rf '" + folder_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  std::string WindowsPath(const std::string& name) {
    char path[600];
    EXPECT_NE(HeadlessWindowsPath((folder_ + "/" + name).c_str(), path, sizeof path), 0);
    return path;
  }

  // The archive holds `content`; the entry's compressed size is all of it.
  void OpenArchive(const Bytes& content) {
    FILE* f = fopen((folder_ + "/archive.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!content.empty()) fwrite(content.data(), 1, content.size(), f);
    fclose(f);
    ::OpenArchive(WindowsPath("archive.bin").c_str());
    BeginEntryInput((uint32_t)content.size());
  }

  // What ExtractEntry does around the decoder or the stored copy.
  void StartEntry() {
    ExtractState.OutputFile = _lcreat(WindowsPath("out.bin").c_str(), 0);
    ASSERT_NE(ExtractState.OutputFile, HFILE_ERROR);
    BeginEntryOutput(0xFFFFFFFFu);
  }
  void FinishEntry() {
    EndEntryOutput();
    _lclose(ExtractState.OutputFile);
    ExtractState.OutputFile = 0;
  }
  Bytes Output() {
    Bytes out;
    FILE* f = fopen((folder_ + "/out.bin").c_str(), "rb");
    if (!f) return out;
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back((unsigned char)c);
    fclose(f);
    return out;
  }
  void CopyStored() { CopyInput(); }

  std::string folder_;
};

TEST_F(Buffering, EntriesOfWholeBlocksFlushOncePerBlockAndLeaveNoTail) {
  for (size_t k : {0, 1, 3, 40}) {
    SCOPED_TRACE(k);
    Bytes data = Pattern(2048 * k, (uint32_t)k);
    OpenArchive(data);
    StartEntry();
    ResetProgress();
    CopyStored();
    EXPECT_EQ(ExtractState.BytesDone, 2048 * k);  // k blocks counted for the meter
    FinishEntry();
    EXPECT_TRUE(Output() == data);
    EXPECT_EQ(~IoState.OutputCrc, crc32(0, data.data(), (uInt)data.size()));
    CloseArchive();
  }
}

TEST_F(Buffering, OneByteMoreThanAPieceIsReadInTwoPieces) {
  Bytes data = Pattern(IO_PIECE_SIZE + 1, 4);
  OpenArchive(data);
  StartEntry();
  uint16_t cell = 0;
  ASSERT_EQ(NextByte(&cell), 8);
  EXPECT_EQ(cell, data[0]);
  EXPECT_EQ(InflateState.InputAvail, IO_PIECE_SIZE - 1u);
  EXPECT_EQ(IoState.CompressedLeft, 1u);
  for (int i = 1; i < IO_PIECE_SIZE; i++) ASSERT_EQ(NextByte(&cell), 8);
  ASSERT_EQ(NextByte(&cell), 8);
  EXPECT_EQ(cell, data[IO_PIECE_SIZE]);
  EXPECT_EQ(InflateState.InputAvail, 0u);
  EXPECT_EQ(IoState.CompressedLeft, 0u);
  cell = 0x1234;
  EXPECT_EQ(NextByte(&cell), 0);
  EXPECT_EQ(cell, 0x1234);  // a dry source leaves the cell alone
  unsigned char* piece = nullptr;
  EXPECT_EQ(RefillInput(&piece), 0u);
  EXPECT_EQ(piece, nullptr);  // a dry source points nowhere new
}

TEST_F(Buffering, ShortReadOutsideASpannedSetIsAReadError) {
  LoadMessagePool();
  ASSERT_TRUE(HeadlessQueueAnswer("OK"));
  Bytes data = Pattern(100, 5);
  OpenArchive(data);
  BeginEntryInput(300);  // more than the file holds
  StartEntry();
  volatile int jumped = 0;
  if (SFX_SETJMP(BaseState.AbortPoint)) {
    jumped = 1;
  } else {
    unsigned char* piece;
    RefillInput(&piece);
  }
  EXPECT_EQ(jumped, 1);
  ASSERT_GE(HeadlessTranscriptCount(), 1);
  std::string line = HeadlessTranscriptLine(HeadlessTranscriptCount() - 1);
  EXPECT_NE(line.find(" <2>\""), std::string::npos) << line;
  ReleaseMessagePool();
}

// A stored entry made with an archiver's traditional encryption (password
// "p\xC3\xA4sswort", bit 3 set, so the check byte is the high byte of the
// time 0x5104): 12 header bytes, then the 74 bytes of the text.
const unsigned char EncryptedEntry[] = {
    0xe9, 0x12, 0xa8, 0xe0, 0x4b, 0x1a, 0x5b, 0xa1, 0x06, 0xfa, 0x63, 0x10, 0xe9, 0x29, 0xa4,
    0x31, 0x3d, 0x44, 0xc7, 0x5e, 0x39, 0xf8, 0x2c, 0xa6, 0x98, 0x89, 0x27, 0x06, 0xf0, 0xe6,
    0x94, 0xdd, 0x08, 0xe1, 0xf2, 0x0d, 0x07, 0x6d, 0xa6, 0xa6, 0x39, 0x66, 0xed, 0x7e, 0x5a,
    0xc6, 0x4d, 0xa8, 0x7a, 0x65, 0xef, 0xcf, 0x12, 0xef, 0x06, 0x23, 0x0b, 0x45, 0x04, 0xcf,
    0xba, 0x1d, 0x69, 0x0c, 0x55, 0x1e, 0xc1, 0x7f, 0x6a, 0xfa, 0x14, 0x75, 0x1f, 0xa0, 0xaa,
    0xe1, 0x25, 0x80, 0xe1, 0xd6, 0x24, 0x2e, 0xb5, 0x99, 0x6a, 0xf5};
const char EncryptedText[] =
    "Kelvor test data: the quick brown fox jumps over the lazy dog. 0123456789\n";

TEST_F(Buffering, DecryptsAnArchiversEncryptedEntry) {
  Bytes header(EncryptedEntry, EncryptedEntry + 12);
  InitKeys("p\xC3\xA4sswort");
  DecryptBuffer(header.data(), 12);
  EXPECT_EQ(header[11], 0x51);

  // The data part comes through RefillInput, decrypted on from that state.
  OpenArchive(Bytes(EncryptedEntry + 12, EncryptedEntry + sizeof EncryptedEntry));
  ExtractState.EntryEncrypted = 1;
  StartEntry();
  CopyStored();
  FinishEntry();
  Bytes out = Output();
  EXPECT_EQ(std::string(out.begin(), out.end()), EncryptedText);
  EXPECT_EQ(~IoState.OutputCrc, 0xc6ca21c3u);
}

TEST_F(Buffering, EncryptedPiecesDecryptAsOneStream) {
  // One byte more than a piece is refilled as two; the key state runs on
  // between them.
  Bytes plain = Pattern(IO_PIECE_SIZE + 1, 6);
  Bytes cipher(plain);
  InitKeys("key");
  for (auto& byte : cipher) {
    unsigned char p = byte;
    byte ^= DecryptByte();
    UpdateKeys(p);
  }
  OpenArchive(cipher);
  ExtractState.EntryEncrypted = 1;
  InitKeys("key");
  StartEntry();
  CopyStored();
  FinishEntry();
  EXPECT_TRUE(Output() == plain);
}

TEST_F(Buffering, InflateInFileModeAgreesAcrossBufferBoundaries) {
  for (size_t size : {size_t(0), size_t(2048), size_t(4096), size_t(70001), size_t(600000)}) {
    for (int level : {0, 1, 9}) {
      SCOPED_TRACE(std::to_string(size) + " level " + std::to_string(level));
      Bytes data = Pattern(size, (uint32_t)size);
      Bytes stream = RawDeflate(data, level);
      Bytes archive(stream);
      archive.insert(archive.end(), 5000, 0x5A);  // the next entry's bytes
      OpenArchive(archive);
      StartEntry();
      ResetProgress();
      EXPECT_EQ(Inflate(), 0);
      EXPECT_EQ(ExtractState.BytesDone,
                size / 2048 * 2048);  // the last partial block is not counted
      // The decoder took no more than the stream and the two bytes that a
      // last lookup may ask for, and refilled only as that needed.
      uint32_t taken = (uint32_t)archive.size() - IoState.CompressedLeft - InflateState.InputAvail;
      EXPECT_GE(taken, stream.size());
      EXPECT_LE(taken, stream.size() + 2);
      size_t read = (taken + IO_PIECE_SIZE - 1) / IO_PIECE_SIZE * IO_PIECE_SIZE;
      EXPECT_EQ(IoState.CompressedLeft, archive.size() - std::min(read, archive.size()));
      FinishEntry();
      EXPECT_TRUE(Output() == data);
      EXPECT_EQ(~IoState.OutputCrc, crc32(0, data.data(), (uInt)data.size()));
      CloseArchive();
    }
  }
}

// A match whose source lies above it in the ring (it reaches back across the
// ring's start) leaves the bytes after it alone: the next match copies those,
// the oldest of the history, from 32768 bytes back. One block of the fixed
// codes: 32784 literals, a match of 3 at distance 100, one of 10 at 32768,
// more literals.
TEST_F(Buffering, RingMatchAcrossTheStartKeepsTheHistoryAfterIt) {
  Bytes stream, data;
  size_t bitCount = 0;
  auto put = [&](uint32_t value, int count) {  // least significant bit first
    for (int i = 0; i < count; i++, bitCount++) {
      if (bitCount % 8 == 0) stream.push_back(0);
      stream.back() |= (unsigned char)(((value >> i) & 1) << (bitCount % 8));
    }
  };
  auto code = [&](uint32_t value, int count) {  // Huffman codes: first bit first
    for (int i = count - 1; i >= 0; i--) put(value >> i, 1);
  };
  uint32_t seed = 7;
  auto literals = [&](int count) {
    for (int i = 0; i < count; i++) {
      seed = seed * 1103515245u + 12345u;
      unsigned value = (seed >> 16) % 144;  // the literals with 8-bit codes
      code(0x30 + value, 8);
      data.push_back((unsigned char)value);
    }
  };
  auto match = [&](unsigned lengthCode, unsigned length, unsigned distanceCode, uint32_t extra,
                   int extraBits, unsigned distance) {
    code(lengthCode - 256, 7);
    code(distanceCode, 5);
    put(extra, extraBits);
    for (unsigned i = 0; i < length; i++) data.push_back(data[data.size() - distance]);
  };
  put(1, 1);  // the last block
  put(1, 2);  // fixed codes
  literals(32768 + 16);
  match(257, 3, 13, 3, 5, 100);
  match(264, 10, 29, 8191, 13, 32768);
  literals(200);
  code(0, 7);  // end of block

  // The stream is what it means to be.
  Bytes check(data.size());
  z_stream z;
  memset(&z, 0, sizeof z);
  inflateInit2(&z, -15);
  z.next_in = stream.data();
  z.avail_in = (uInt)stream.size();
  z.next_out = check.data();
  z.avail_out = (uInt)check.size();
  ASSERT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  inflateEnd(&z);
  ASSERT_TRUE(check == data);

  OpenArchive(stream);
  StartEntry();
  EXPECT_EQ(Inflate(), 0);
  FinishEntry();
  EXPECT_TRUE(Output() == data);
}

// An entry's stream reaches back no further than its own first byte: the
// ring still holds the entry before it (here 40000 bytes, so all of it), and
// a match into those bytes is bad data, whether the fast loop meets it (in
// the middle of the entry's data) or the exact path (at its end). One block
// of the fixed codes: literals, a match of 10 from 50 bytes before the
// entry's start, more literals.
TEST_F(Buffering, DistanceBeforeTheEntryIsBadData) {
  Bytes first = Pattern(40000, 3);
  OpenArchive(RawDeflate(first, 6));
  StartEntry();
  ASSERT_EQ(Inflate(), 0);
  FinishEntry();
  CloseArchive();
  struct Case {
    int before, after;                        // literals
    unsigned distanceCode, extraBits, extra;  // 50 bytes more than `before`
  } cases[] = {{100, 40, 14, 6, 150 - 129}, {1, 0, 11, 4, 51 - 49}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    Bytes stream;
    size_t bitCount = 0;
    auto put = [&](uint32_t value, int count, bool code) {  // codes: first bit first
      for (int i = 0; i < count; i++, bitCount++) {
        if (bitCount % 8 == 0) stream.push_back(0);
        uint32_t bit = (value >> (code ? count - 1 - i : i)) & 1;
        stream.back() |= (unsigned char)(bit << (bitCount % 8));
      }
    };
    auto literals = [&](int count) {
      for (int i = 0; i < count; i++) put(0x30 + 'a' + i % 26, 8, true);
    };
    put(1, 1, false);  // the last block
    put(1, 2, false);  // fixed codes
    literals(c.before);
    put(264 - 256, 7, true);  // length 10
    put(c.distanceCode, 5, true);
    put(c.extra, c.extraBits, false);
    literals(c.after);
    put(0, 7, true);  // end of block

    OpenArchive(stream);
    StartEntry();
    EXPECT_EQ(Inflate(), 1);
    FinishEntry();
    CloseArchive();
  }
}

// However the output arrives (byte by byte, in odd pieces, in large ones),
// the file gets the same bytes and CRC, the meter counts the same whole
// blocks, and the file is written in large pieces, not block by block.
TEST_F(Buffering, OutputInAnyPiecesIsCountedPerBlockAndWrittenInLargePieces) {
  const size_t size = 300001;
  Bytes data = Pattern(size, 11);
  for (size_t step : {size_t(1), size_t(7), size_t(2047), size_t(5000), size_t(32768), size}) {
    SCOPED_TRACE(step);
    int reads, writes, readsBefore, writesBefore;
    HeadlessFileCalls(&readsBefore, &writesBefore);
    StartEntry();
    ResetProgress();
    for (size_t at = 0; at < size; at += step) {
      WriteDecoded(data.data() + at, (uint32_t)std::min(step, size - at));
    }
    FinishEntry();
    EXPECT_TRUE(Output() == data);
    EXPECT_EQ(~IoState.OutputCrc, crc32(0, data.data(), (uInt)size));
    EXPECT_EQ(ExtractState.BytesDone, size / 2048 * 2048);
    HeadlessFileCalls(&reads, &writes);
    EXPECT_LE(writes - writesBefore, (int)(2 * (size / IO_PIECE_SIZE + 1)));  // not 147
  }
}

TEST_F(Buffering, StoredEntryIsReadAndWrittenInLargePieces) {
  Bytes data = Pattern(300001, 12);
  OpenArchive(data);
  int reads, writes, readsBefore, writesBefore;
  HeadlessFileCalls(&readsBefore, &writesBefore);
  StartEntry();
  CopyStored();
  FinishEntry();
  EXPECT_TRUE(Output() == data);
  HeadlessFileCalls(&reads, &writes);
  EXPECT_EQ(reads - readsBefore, (int)(data.size() / IO_PIECE_SIZE + 1));
  EXPECT_LE(writes - writesBefore, reads - readsBefore + 1);
}

// Output past the declared size ends the run at the first block of 2048
// bytes that passes it: the blocks before it are written, that block is
// not, and the message is the damaged archive's (the CRC of the whole may
// well be the stored one), however the output arrived.
TEST_F(Buffering, OutputPastTheDeclaredSizeStopsAtTheBlockThatPassesIt) {
  LoadMessagePool();
  NoteCurrentFile("C:\\OUT\\A.TXT");
  Bytes data = Pattern(100000, 13);
  unsigned char header[LOCAL_HEADER_SIZE] = {};
  WriteLe32(header + LH_CRC, 0x12345678u);
  memcpy(ExtractState.LocalHeader, header, LOCAL_HEADER_SIZE);
  // (declared size, pieces): the 3rd block (to 6144) passes 5000; 4096 fits
  // exactly; a size inside the last partial block leaves every whole block.
  struct Case {
    uint32_t room;
    size_t total, step, written;
  };
  const Case cases[] = {
      {5000, 10000, 10000, 4096}, {5000, 10000, 1000, 4096}, {5000, 100000, 100000, 4096},
      {4096, 10000, 7, 4096},     {0, 10000, 10000, 0},      {9000, 10000, 3, 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.room) + " " + std::to_string(c.step));
    ASSERT_TRUE(HeadlessQueueAnswer("OK"));
    ExtractState.OutputFile = _lcreat(WindowsPath("out.bin").c_str(), 0);
    int jumped = WriteWithRoom(c.room, data.data(), c.total, c.step);
    _lclose(ExtractState.OutputFile);
    ExtractState.OutputFile = 0;
    EXPECT_EQ(jumped, 1);
    EXPECT_TRUE(Output() == Bytes(data.begin(), data.begin() + c.written));
    std::string line = HeadlessTranscriptLine(HeadlessTranscriptCount() - 1);
    EXPECT_NE(line.find("Zip file is damaged, truncated"), std::string::npos) << line;
  }
  ReleaseMessagePool();
}

TEST_F(Buffering, MemoryModeTouchesNeitherArchiveNorOutput) {
  Bytes data = Pattern(100000, 8);
  Bytes stream = RawDeflate(data, 9);
  BeginEntryInput(1234);
  CloseArchive();
  ExtractState.OutputFile = 0;
  BeginEntryOutput(0);  // the CRC register at its preset
  ResetProgress();
  Bytes block(data.size());
  EXPECT_EQ(
      InflateInMemory(stream.data(), (uint32_t)stream.size(), block.data(), (uint32_t)block.size()),
      0);
  EXPECT_TRUE(block == data);
  EXPECT_EQ(IoState.CompressedLeft, 1234u);
  EXPECT_EQ(IoState.OutputCrc, 0xFFFFFFFFu);
  EXPECT_EQ(ExtractState.BytesDone, 0u);
  EXPECT_EQ(InflateState.InputPtr, nullptr);
  EXPECT_EQ(HeadlessEventCount(), 0);
}

TEST_F(Buffering, MeterMovesOncePer64KiBAndNeverDividesByZero) {
  ExtractState.MeterShown = 1;
  for (uint32_t total : {200000u, 0u}) {
    SCOPED_TRACE(total);
    WriteLe32(SfxHeader + SFXH_TOTAL_SIZE, total);
    HeadlessClearEvents();
    Bytes data = Pattern(2048 * 70, 9);  // 143360 bytes: two meter steps
    OpenArchive(data);
    StartEntry();
    ResetProgress();
    CopyStored();
    FinishEntry();
    int moves = 0;
    std::vector<std::string> positions;
    for (int i = 0; i < HeadlessEventCount(); i++) {
      std::string line = HeadlessEventLine(i);
      if (line.find("msg=0x402") != std::string::npos) {
        moves++;
        positions.push_back(line.substr(line.find("wParam=")));
      }
    }
    ASSERT_EQ(moves, 2);
    if (total) {
      EXPECT_EQ(positions[0], "wParam=32 lParam=0");  // 65536 * 100 / 200000
      EXPECT_EQ(positions[1], "wParam=65 lParam=0");  // 131072 * 100 / 200000
    } else {
      EXPECT_EQ(positions[0], "wParam=0 lParam=0");
      EXPECT_EQ(positions[1], "wParam=0 lParam=0");
    }
    CloseArchive();
  }
  WriteLe32(SfxHeader + SFXH_TOTAL_SIZE, 0);
}

// Exact floor of done * 100 / total, also where done * 100 passes 32 bits,
// capped at 100 when the header's total is too small.
TEST_F(Buffering, PercentDoneIsTheExactShareCappedAt100) {
  const struct {
    uint32_t done, total, percent;
  } cases[] = {
      {0, 200000, 0},
      {65536, 200000, 32},
      {199999, 200000, 99},
      {200000, 200000, 100},
      {1, 3, 33},
      {2, 3, 66},
      {4294967295u, 4294967295u, 100},
      {4294967294u, 4294967295u, 99},
      {3000000000u, 4000000000u, 75},
      {42949673u, 4294967295u, 1},
      {42949672u, 4294967295u, 0},
      {500, 100, 100},
      {4294967295u, 1, 100},
  };
  for (const auto& c : cases) {
    WriteLe32(SfxHeader + SFXH_TOTAL_SIZE, c.total);
    EXPECT_EQ(PercentDone(c.done, 7), c.percent) << c.done << " of " << c.total;
  }
  WriteLe32(SfxHeader + SFXH_TOTAL_SIZE, 0);
  EXPECT_EQ(PercentDone(12345, 7), 7u);
}

TEST_F(Buffering, FailedWriteShowsTheDiskFullMessage) {
  LoadMessagePool();
  NoteCurrentFile("C:\\OUT\\BIG.DAT");
  ASSERT_TRUE(HeadlessQueueAnswer("OK"));
  Bytes data = Pattern(5000, 10);
  OpenArchive(data);
  StartEntry();
  HeadlessFailWritesAfter(1000);
  volatile int jumped = 0;
  if (SFX_SETJMP(BaseState.AbortPoint)) {
    jumped = 1;
  } else {
    CopyStored();
    EndEntryOutput();
  }
  HeadlessFailWritesAfter(-1);
  EXPECT_EQ(jumped, 1);
  EXPECT_EQ(BaseState.AbortCode, ABORT_WRITE);
  ASSERT_GE(HeadlessTranscriptCount(), 1);
  std::string line = HeadlessTranscriptLine(HeadlessTranscriptCount() - 1);
  EXPECT_NE(line.find("text=\"Error writing to C:\\OUT\\BIG.DAT.  Possible cause: disk full.\""),
            std::string::npos)
      << line;
  ReleaseMessagePool();
}

}  // namespace
