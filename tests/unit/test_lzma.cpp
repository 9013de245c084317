// The LZMA decoder (ZIP method 14) against liblzma's encoder on every kind of
// data and setting, in memory mode and in file mode with input in pieces;
// and hand-made streams, written symbol by symbol through a small range
// encoder, for every result code at the format's boundaries.
#include <gtest/gtest.h>
#include <lzma.h>
#include <setjmp.h>
#include <zlib.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "codec/lzma.h"

namespace {

typedef std::vector<unsigned char> Bytes;

uint32_t NextRandom(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return state >> 8;
}

Bytes MakeText(size_t size, uint32_t seed) {
  static const char* const words[] = {"the ",    "archive ", "folder ", "of ",        "a ",
                                      "stub ",   "reads ",   "bytes ",  "and ",       "writes ",
                                      "entry\n", "to ",      "output ", "dictionary "};
  Bytes out;
  uint32_t state = seed;
  while (out.size() < size) {
    const char* word = words[NextRandom(state) % (sizeof words / sizeof *words)];
    out.insert(out.end(), word, word + strlen(word));
  }
  out.resize(size);
  return out;
}

Bytes MakeRandom(size_t size, uint32_t seed) {
  Bytes out(size);
  for (auto& b : out) b = (unsigned char)NextRandom(seed);
  return out;
}

// Runs of one byte of random lengths, some long.
Bytes MakeRuns(size_t size, uint32_t seed) {
  Bytes out;
  while (out.size() < size)
    out.insert(out.end(), 1 + NextRandom(seed) % 3000, (unsigned char)NextRandom(seed));
  out.resize(size);
  return out;
}

// ---- the control: liblzma's LZMA1 encoder ----

struct Settings {
  unsigned lc, lp, pb;
  uint32_t dictionary;
};

// The 9-byte header of a method-14 entry: writer's version, properties size
// 5, the lc/lp/pb byte and the dictionary size.
Bytes EntryHeader(unsigned props, uint32_t dictionary) {
  return Bytes{16,
               2,
               5,
               0,
               (unsigned char)props,
               (unsigned char)dictionary,
               (unsigned char)(dictionary >> 8),
               (unsigned char)(dictionary >> 16),
               (unsigned char)(dictionary >> 24)};
}

unsigned PropsByte(const Settings& s) { return (s.pb * 5 + s.lp) * 9 + s.lc; }

// A whole entry's data: header and liblzma's raw stream.
Bytes Compress(const Bytes& data, const Settings& s, bool marker) {
  lzma_options_lzma options;
  EXPECT_FALSE(lzma_lzma_preset(&options, 6));
  // liblzma takes no dictionary below 4 KiB; the header may still say less.
  options.dict_size = s.dictionary < 4096 ? 4096 : s.dictionary;
  options.lc = s.lc;
  options.lp = s.lp;
  options.pb = s.pb;
  options.ext_flags = 0;  // LZMA1EXT without the flag: no end marker
  lzma_filter filters[2] = {{marker ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT, &options},
                            {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_raw_encoder(&stream, filters), LZMA_OK);
  Bytes out = EntryHeader(PropsByte(s), s.dictionary);
  size_t start = out.size();
  out.resize(start + data.size() + data.size() / 2 + 4096);
  stream.next_in = data.data();
  stream.avail_in = data.size();
  stream.next_out = out.data() + start;
  stream.avail_out = out.size() - start;
  EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
  out.resize(out.size() - stream.avail_out);
  lzma_end(&stream);
  return out;
}

// ---- the decoder in both modes ----

struct FileRun {
  const Bytes* source;
  size_t at;
  uint32_t pieceState;  // 0: the whole source at once
  Bytes output;
  size_t largestWrite;
  uint32_t dictionaryTaken;
  int dictionaries;  // held at the moment
  unsigned char* piece;
};
FileRun Decoding;

uint32_t ReadPiece(const unsigned char** piece) {
  size_t left = Decoding.source->size() - Decoding.at;
  size_t size = left;
  if (Decoding.pieceState) {
    uint32_t r = NextRandom(Decoding.pieceState);
    size = r & 1 ? 1 + (r >> 1) % 7 : 1 + (r >> 1) % 3000;
    if (size > left) size = left;
  }
  // A block of the piece's own size, so that a read past it shows.
  delete[] Decoding.piece;
  Decoding.piece = new unsigned char[size ? size : 1];
  memcpy(Decoding.piece, Decoding.source->data() + Decoding.at, size);
  Decoding.at += size;
  *piece = Decoding.piece;
  return (uint32_t)size;
}

void WritePiece(const unsigned char* data, uint32_t count) {
  EXPECT_GT(count, 0u);
  if (count > Decoding.largestWrite) Decoding.largestWrite = count;
  Decoding.output.insert(Decoding.output.end(), data, data + count);
}

unsigned char* TakeDictionary(uint32_t size) {
  Decoding.dictionaryTaken = size;
  Decoding.dictionaries++;
  return new unsigned char[size];
}

void ReleaseDictionary(unsigned char* block) {
  Decoding.dictionaries--;
  delete[] block;
}

const LzmaIo TestIo = {ReadPiece, WritePiece, TakeDictionary, ReleaseDictionary};

int DecodeFile(const Bytes& entry, uint32_t size, bool marker, uint32_t pieceSeed, Bytes* out) {
  Decoding = FileRun{&entry, 0, pieceSeed, {}, 0, 0, 0, nullptr};
  int result = LzmaDecode(&TestIo, size, marker);
  delete[] Decoding.piece;
  EXPECT_EQ(Decoding.dictionaries, 0) << "the dictionary is given back";
  EXPECT_LE(Decoding.largestWrite, (size_t)SFX_LZMA_FLUSH_SIZE);
  EXPECT_LE(Decoding.output.size(), size) << "nothing past the declared size";
  EXPECT_EQ(Decoding.output.size(), result ? Decoding.output.size() : LzmaState.OutputSize);
  *out = Decoding.output;
  return result;
}

int DecodeMemory(const Bytes& entry, uint32_t size, bool marker, Bytes* out) {
  // Exact-size blocks: any access past them shows under the sanitizers.
  unsigned char* source = new unsigned char[entry.size() + !entry.size()];
  memcpy(source, entry.data(), entry.size());
  unsigned char* destination = new unsigned char[size + !size];
  int result = LzmaInMemory(source, (uint32_t)entry.size(), destination, size, size, marker);
  out->assign(destination, destination + (result ? 0 : size));
  delete[] source;
  delete[] destination;
  return result;
}

// Decodes `entry` in memory, whole in file mode, and in file mode in random
// pieces; expects `data` from each with all of the input taken.
void ExpectDecodes(const Bytes& entry, const Bytes& data, bool marker) {
  Bytes out;
  ASSERT_EQ(DecodeMemory(entry, (uint32_t)data.size(), marker, &out), 0);
  EXPECT_TRUE(out == data);
  EXPECT_EQ(LzmaState.InputUsed, entry.size());
  for (uint32_t seed : {0u, 7u}) {
    ASSERT_EQ(DecodeFile(entry, (uint32_t)data.size(), marker, seed, &out), 0) << seed;
    EXPECT_TRUE(out == data) << seed;
    EXPECT_EQ(LzmaState.InputUsed, entry.size()) << seed;
  }
}

TEST(Lzma, DecodesWhatLiblzmaEncodes) {
  struct Case {
    const char* what;
    Bytes data;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"text", MakeText(300000, 1)},
      {"random", MakeRandom(70000, 2)},
      {"runs", MakeRuns(400000, 3)},
      {"one long run", Bytes(1 << 20, 0x5A)},
  };
  const Settings settings[] = {
      {3, 0, 2, 1 << 20},                   // the usual
      {0, 2, 0, 1 << 16}, {4, 0, 4, 4096},  // a ring of the smallest size
      {1, 3, 1, 12345},                     // a ring not a power of two
      {0, 0, 0, 1 << 23}, {2, 2, 3, 3000},  // a dictionary size below the least
  };
  for (const Case& c : cases) {
    for (const Settings& s : settings) {
      for (bool marker : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.what << " lc" << s.lc << " lp" << s.lp << " pb" << s.pb
                                        << " dict " << s.dictionary << " marker " << marker);
        ExpectDecodes(Compress(c.data, s, marker), c.data, marker);
      }
    }
  }
}

// The ring is as large as the declared dictionary, but no larger than the
// entry, and never below 4 KiB.
TEST(Lzma, TakesADictionaryNoLargerThanTheEntry) {
  struct Case {
    uint32_t dictionary;
    size_t size;
    uint32_t ring;
  } const cases[] = {
      {1 << 20, 100000, 100000}, {1 << 16, 100000, 1 << 16}, {1 << 20, 10, 4096},
      {100, 100000, 4096},       {1 << 20, 0, 4096},
  };
  for (const auto& c : cases) {
    Bytes data = MakeText(c.size, 4);
    Bytes out;
    ASSERT_EQ(DecodeFile(Compress(data, {3, 0, 2, c.dictionary}, false), (uint32_t)c.size, false, 0,
                         &out),
              0);
    EXPECT_EQ(Decoding.dictionaryTaken, c.ring) << c.dictionary << " " << c.size;
  }
}

TEST(Lzma, AnswersTwoWithoutDictionaryMemory) {
  Bytes data = MakeText(1000, 5);
  Bytes entry = Compress(data, {3, 0, 2, 1 << 20}, false);
  Decoding = FileRun{&entry, 0, 0, {}, 0, 0, 0, nullptr};
  LzmaIo io = TestIo;
  io.TakeDictionary = [](uint32_t) -> unsigned char* { return nullptr; };
  EXPECT_EQ(LzmaDecode(&io, 1000, 0), 2);
  EXPECT_TRUE(Decoding.output.empty());
  delete[] Decoding.piece;
}

// A sink that leaves by a long jump, as at a confirmed abort: the
// dictionary stays held until LzmaReleaseDictionary gives it back.
jmp_buf AbortJump;

TEST(Lzma, GivesTheDictionaryBackAfterTheSinkLeaves) {
  Bytes data = MakeText(200000, 8);
  Bytes entry = Compress(data, {3, 0, 2, 1 << 20}, false);
  Decoding = FileRun{&entry, 0, 0, {}, 0, 0, 0, nullptr};
  LzmaIo io = TestIo;
  io.Write = [](const unsigned char*, uint32_t) { longjmp(AbortJump, 1); };
  if (!setjmp(AbortJump)) {
    LzmaDecode(&io, (uint32_t)data.size(), 0);
    FAIL() << "the sink was never called";
  }
  EXPECT_EQ(Decoding.dictionaries, 1);
  LzmaReleaseDictionary();
  EXPECT_EQ(Decoding.dictionaries, 0);
  LzmaReleaseDictionary();  // nothing held: nothing happens
  EXPECT_EQ(Decoding.dictionaries, 0);
  delete[] Decoding.piece;
}

// ---- hand-made streams ----

// A range encoder and the symbols of the format, as the decoder reads them,
// with fixed lc=3 lp=0 pb=2 unless set. Enough to write any sequence of
// literals, matches, repeats and the end marker, valid or not.
class StreamWriter {
 public:
  explicit StreamWriter(unsigned lc = 3, unsigned lp = 0, unsigned pb = 2)
      : lc_(lc), lp_(lp), pb_(pb), probs_(1847 + (0x300u << (lc + lp)), 1024) {}

  void Literal(unsigned char byte) {
    EncodeBit(IsMatch(), 0);
    unsigned prev = history_.empty() ? 0 : history_.back();
    uint16_t* probs =
        &probs_[1847 + 0x300 * (((Made32() & ((1u << lp_) - 1)) << lc_) + (prev >> (8 - lc_)))];
    unsigned symbol = 1;
    bool matched = state_ >= 7;
    unsigned matchByte = matched ? Back(rep_[0]) : 0;
    for (int i = 7; i >= 0; i--) {
      unsigned bit = (byte >> i) & 1;
      if (matched) {
        unsigned matchBit = (matchByte >> i) & 1;
        EncodeBit(&probs[((1 + matchBit) << 8) + symbol], bit);
        matched = matchBit == bit;
      } else {
        EncodeBit(&probs[symbol], bit);
      }
      symbol = (symbol << 1) | bit;
    }
    state_ = state_ < 4 ? 0 : state_ < 10 ? state_ - 3 : state_ - 6;
    history_.push_back(byte);
  }

  // A match of `len` bytes at `distance` (1 or more; 0x100000000 writes the
  // end marker's distance).
  void Match(uint64_t distance, unsigned len) {
    unsigned posState = PosState();
    EncodeBit(IsMatch(), 1);
    EncodeBit(&probs_[192 + state_], 0);
    EncodeLength(1847 - 2 * 514, len - 2, posState);
    state_ = state_ < 7 ? 7 : 10;
    EncodeDistance((uint32_t)(distance - 1), len - 2);
    rep_[3] = rep_[2], rep_[2] = rep_[1], rep_[1] = rep_[0], rep_[0] = (uint32_t)(distance - 1);
    if (distance != 0x100000000) Copy(len);
  }

  void EndMarker() { Match(0x100000000, 2); }

  // One byte at the latest distance.
  void ShortRep() {
    unsigned posState = PosState();
    EncodeBit(IsMatch(), 1);
    EncodeBit(&probs_[192 + state_], 1);
    EncodeBit(&probs_[204 + state_], 0);
    EncodeBit(&probs_[240 + (state_ << 4) + posState], 0);
    state_ = state_ < 7 ? 9 : 11;
    Copy(1);
  }

  // A match at the latest distance (rep0).
  void Rep0(unsigned len) {
    unsigned posState = PosState();
    EncodeBit(IsMatch(), 1);
    EncodeBit(&probs_[192 + state_], 1);
    EncodeBit(&probs_[204 + state_], 0);
    EncodeBit(&probs_[240 + (state_ << 4) + posState], 1);
    EncodeLength(1847 - 514, len - 2, posState);
    state_ = state_ < 7 ? 8 : 11;
    Copy(len);
  }

  // The entry's data: header, stream (flushed), and the bytes made.
  Bytes Finish(uint32_t dictionary = 1 << 16) {
    if (!flushed_) {
      for (int i = 0; i < 5; i++) ShiftLow();
      flushed_ = true;
    }
    Bytes out = EntryHeader((pb_ * 5 + lp_) * 9 + lc_, dictionary);
    out.insert(out.end(), stream_.begin(), stream_.end());
    return out;
  }
  const Bytes& Made() const { return history_; }

 private:
  uint32_t Made32() const { return (uint32_t)history_.size(); }
  unsigned PosState() const { return Made32() & ((1u << pb_) - 1); }
  uint16_t* IsMatch() { return &probs_[(state_ << 4) + PosState()]; }
  unsigned char Back(uint32_t distance) const {
    return distance < history_.size() ? history_[history_.size() - 1 - distance] : 0;
  }
  void Copy(unsigned len) {
    for (unsigned i = 0; i < len; i++) history_.push_back(Back(rep_[0]));
  }

  void EncodeBit(uint16_t* prob, unsigned bit) {
    uint32_t bound = (range_ >> 11) * *prob;
    if (!bit) {
      range_ = bound;
      *prob += (2048 - *prob) >> 5;
    } else {
      low_ += bound;
      range_ -= bound;
      *prob -= *prob >> 5;
    }
    Normalize();
  }
  void EncodeDirect(uint32_t value, unsigned count) {
    while (count--) {
      range_ >>= 1;
      if ((value >> count) & 1) low_ += range_;
      Normalize();
    }
  }
  void Normalize() {
    while (range_ < (1u << 24)) {
      range_ <<= 8;
      ShiftLow();
    }
  }
  void ShiftLow() {
    if ((uint32_t)low_ < 0xFF000000u || (low_ >> 32)) {
      unsigned char carry = (unsigned char)(low_ >> 32);
      unsigned char byte = cache_;
      do {
        stream_.push_back((unsigned char)(byte + carry));
        byte = 0xFF;
      } while (--cacheSize_);
      cache_ = (unsigned char)(low_ >> 24);
    }
    cacheSize_++;
    low_ = (low_ & 0x00FFFFFF) << 8;
  }
  void EncodeTree(uint16_t* probs, unsigned bits, unsigned value) {
    unsigned m = 1;
    for (int i = bits - 1; i >= 0; i--) {
      unsigned bit = (value >> i) & 1;
      EncodeBit(&probs[m], bit);
      m = (m << 1) | bit;
    }
  }
  void EncodeReverseTree(uint16_t* probs, unsigned bits, unsigned value) {
    unsigned m = 1;
    for (unsigned i = 0; i < bits; i++) {
      unsigned bit = (value >> i) & 1;
      EncodeBit(&probs[m], bit);
      m = (m << 1) | bit;
    }
  }
  void EncodeLength(unsigned at, unsigned len, unsigned posState) {
    uint16_t* p = &probs_[at];
    if (len < 8) {
      EncodeBit(&p[0], 0);
      EncodeTree(&p[2 + posState * 8], 3, len);
    } else if (len < 16) {
      EncodeBit(&p[0], 1);
      EncodeBit(&p[1], 0);
      EncodeTree(&p[130 + posState * 8], 3, len - 8);
    } else {
      EncodeBit(&p[0], 1);
      EncodeBit(&p[1], 1);
      EncodeTree(&p[258], 8, len - 16);
    }
  }
  void EncodeDistance(uint32_t distance, unsigned len) {
    unsigned slot = 0;
    if (distance < 4) {
      slot = distance;
    } else {
      unsigned top = 31;
      while (!(distance >> top)) top--;
      slot = top * 2 + ((distance >> (top - 1)) & 1);
    }
    EncodeTree(&probs_[432 + (len < 3 ? len : 3) * 64], 6, slot);
    if (slot < 4) return;
    unsigned bits = (slot >> 1) - 1;
    uint32_t base = (2 | (slot & 1)) << bits;
    uint32_t rest = distance - base;
    if (slot < 14) {
      EncodeReverseTree(&probs_[688 + base - slot], bits, rest);
    } else {
      EncodeDirect(rest >> 4, bits - 4);
      EncodeReverseTree(&probs_[803], 4, rest & 15);
    }
  }

  unsigned lc_, lp_, pb_;
  std::vector<uint16_t> probs_;
  unsigned state_ = 0;
  uint32_t rep_[4] = {0, 0, 0, 0};
  Bytes history_;
  uint64_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFF;
  unsigned char cache_ = 0;
  uint64_t cacheSize_ = 1;
  Bytes stream_;
  bool flushed_ = false;
};

// The writer's streams are what liblzma's decoder reads too.
TEST(Lzma, HandMadeStreamsAreValidLzma) {
  StreamWriter w;
  for (unsigned char c : std::string("abcabcabd")) w.Literal(c);
  w.Match(3, 5);
  w.Literal('x');
  w.ShortRep();
  w.Rep0(20);
  w.Match(9, 273);
  w.Literal('y');
  w.Match(300, 40);
  w.EndMarker();
  Bytes expected = w.Made();
  Bytes entry = w.Finish();
  // liblzma reads the raw stream behind the header, with the marker.
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  options.dict_size = 1 << 16;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  ASSERT_EQ(lzma_raw_decoder(&stream, filters), LZMA_OK);
  Bytes out(expected.size() + 100);
  stream.next_in = entry.data() + SFX_LZMA_HEADER_SIZE;
  stream.avail_in = entry.size() - SFX_LZMA_HEADER_SIZE;
  stream.next_out = out.data();
  stream.avail_out = out.size();
  EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
  out.resize(out.size() - stream.avail_out);
  lzma_end(&stream);
  EXPECT_TRUE(out == expected);
  ExpectDecodes(entry, expected, true);
}

TEST(Lzma, AnEntryOfNoBytes) {
  StreamWriter bare;
  ExpectDecodes(bare.Finish(), {}, false);
  StreamWriter marked;
  marked.EndMarker();
  ExpectDecodes(marked.Finish(), {}, true);
  // Not promised, the marker need not be read: a clean range coder ends the
  // entry at its declared size.
  Bytes out;
  EXPECT_EQ(DecodeMemory(marked.Finish(), 0, false, &out), 0);
  EXPECT_EQ(DecodeFile(marked.Finish(), 0, false, 3, &out), 0);
}

// Every way a stream can be wrong, in both modes: the result, and never a
// byte past the declared size.
TEST(Lzma, RefusesBadData) {
  auto abc = [](StreamWriter& w) {
    for (unsigned char c : std::string("abc")) w.Literal(c);
  };
  struct Case {
    const char* what;
    Bytes entry;
    uint32_t size;
    bool marker;
    int result;
  };
  std::vector<Case> cases;
  {
    StreamWriter w;
    abc(w);
    w.Match(3, 4);  // the furthest a match can reach
    w.EndMarker();
    cases.push_back({"valid", w.Finish(), 7, true, 0});
  }
  {
    StreamWriter w;
    abc(w);
    w.Match(4, 4);
    w.EndMarker();
    cases.push_back({"a distance before the first byte", w.Finish(), 7, true, 1});
  }
  {
    StreamWriter w;
    for (int i = 0; i < 5000; i++) w.Literal((unsigned char)i);
    w.Match(4097, 4);  // within the entry, beyond its 4 KiB dictionary
    w.EndMarker();
    cases.push_back({"a distance beyond the dictionary", w.Finish(4096), 5004, true, 1});
  }
  {
    StreamWriter w;
    w.ShortRep();
    cases.push_back({"a repeat before any byte", w.Finish(), 1, false, 1});
  }
  {
    StreamWriter w;
    w.Rep0(2);
    cases.push_back({"a long repeat before any byte", w.Finish(), 2, false, 1});
  }
  {
    StreamWriter w;
    abc(w);
    w.EndMarker();
    cases.push_back({"a marker before the declared size", w.Finish(), 4, true, 1});
    cases.push_back({"a marker not promised, early", w.Finish(), 4, false, 1});
    cases.push_back({"more bytes than declared, marker promised", w.Finish(), 2, true, 1});
  }
  {
    StreamWriter w;
    abc(w);
    w.Match(3, 6);
    w.EndMarker();
    cases.push_back({"a match across the declared size", w.Finish(), 5, true, 1});
    cases.push_back({"a match across the declared size, no marker", w.Finish(), 5, false, 1});
  }
  {
    StreamWriter w;
    abc(w);
    w.Literal('d');
    cases.push_back({"no marker where one was promised", w.Finish(), 4, true, 1});
    cases.push_back({"a literal past the declared size", w.Finish(), 3, false, 1});
    cases.push_back({"the data ends early", w.Finish(), 5, false, 1});
  }
  {
    StreamWriter w;
    abc(w);
    Bytes entry = w.Finish();
    entry[SFX_LZMA_HEADER_SIZE] = 1;
    cases.push_back({"a first range-coder byte other than 0", entry, 3, false, 1});
    entry[SFX_LZMA_HEADER_SIZE] = 0;
    memset(&entry[SFX_LZMA_HEADER_SIZE + 1], 0xFF, 4);
    cases.push_back({"a code at the range", entry, 3, false, 1});
  }
  {
    StreamWriter w;
    abc(w);
    Bytes entry = w.Finish();
    cases.push_back({"a header cut short", Bytes(entry.begin(), entry.begin() + 7), 3, false, 1});
    cases.push_back({"a stream cut short", Bytes(entry.begin(), entry.begin() + 12), 3, false, 1});
    Bytes props = entry;
    props[4] = 225;
    cases.push_back({"a properties byte of 225", props, 3, false, 1});
    props[4] = (0 * 5 + 2) * 9 + 3;
    cases.push_back({"lc + lp of 5", props, 3, false, 2});
    props = entry;
    props[2] = 4;
    cases.push_back({"a properties size of 4", props, 3, false, 2});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out;
    EXPECT_EQ(DecodeMemory(c.entry, c.size, c.marker, &out), c.result);
    EXPECT_EQ(DecodeFile(c.entry, c.size, c.marker, 0, &out), c.result);
    EXPECT_EQ(DecodeFile(c.entry, c.size, c.marker, 3, &out), c.result);
  }
}

// Damage anywhere in a real stream: an answer, and where it is 0 the right
// bytes; never a crash or a byte past the declared size (the helpers and
// the sanitizers check those).
TEST(Lzma, SurvivesDamageAnywhere) {
  Bytes data = MakeText(20000, 6);
  for (bool marker : {false, true}) {
    Bytes entry = Compress(data, {3, 0, 2, 1 << 16}, marker);
    uint32_t state = 9;
    for (size_t at = SFX_LZMA_HEADER_SIZE; at < entry.size(); at += 1 + NextRandom(state) % 61) {
      Bytes bad = entry;
      bad[at] ^= (unsigned char)(1 + NextRandom(state) % 255);
      Bytes out;
      if (DecodeMemory(bad, (uint32_t)data.size(), marker, &out) == 0) { EXPECT_TRUE(out == data); }
      if (DecodeFile(bad, (uint32_t)data.size(), marker, at, &out) == 0) {
        EXPECT_TRUE(out == data);
      }
      // Truncated there: always bad data.
      Bytes cut(entry.begin(), entry.begin() + at);
      EXPECT_EQ(DecodeMemory(cut, (uint32_t)data.size(), marker, &out), 1) << at;
      EXPECT_EQ(DecodeFile(cut, (uint32_t)data.size(), marker, at, &out), 1) << at;
      EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << "a prefix of the data";
    }
  }
}

// Bad data found in the middle of the ring: the count of bytes made is the
// same in both modes, whichever symbol the fault comes in.
TEST(Lzma, CountsTheBytesMadeBeforeBadData) {
  StreamWriter w;
  for (unsigned char c : std::string("abcd")) w.Literal(c);
  Bytes out;
  EXPECT_EQ(DecodeMemory(w.Finish(), 6, false, &out), 1);
  EXPECT_EQ(LzmaState.OutputSize, 4u);
  EXPECT_EQ(DecodeFile(w.Finish(), 6, false, 0, &out), 1);
  EXPECT_EQ(LzmaState.OutputSize, 4u);
}

// Another writer's archives: the entry behind the first local header,
// decoded to the size and CRC-32 that header gives.
TEST(Lzma, DecodesTheEntriesOfAnotherZipWriter) {
  for (const char* name : {"marker.zip", "no-marker.zip"}) {
    SCOPED_TRACE(name);
    std::string path = std::string(SFX_FIXTURES) + "/lzma/" + name;
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    Bytes zip;
    int c;
    while ((c = fgetc(f)) != EOF) zip.push_back((unsigned char)c);
    fclose(f);
    auto le16 = [&](size_t at) { return (uint32_t)zip[at] | (uint32_t)zip[at + 1] << 8; };
    auto le32 = [&](size_t at) { return le16(at) | le16(at + 2) << 16; };
    ASSERT_GE(zip.size(), 30u);
    ASSERT_EQ(le32(0), 0x04034B50u);
    ASSERT_EQ(le16(8), 14u);
    bool marker = le16(6) & 2;
    EXPECT_EQ(marker, strcmp(name, "marker.zip") == 0);
    uint32_t crc = le32(14), packed = le32(18), size = le32(22);
    size_t data = 30 + le16(26) + le16(28);
    ASSERT_LE(data + packed, zip.size());
    Bytes entry(zip.begin() + data, zip.begin() + data + packed);
    Bytes out;
    ASSERT_EQ(DecodeMemory(entry, size, marker, &out), 0);
    EXPECT_EQ(crc32(0, out.data(), (uInt)out.size()), crc);
    EXPECT_EQ(LzmaState.InputUsed, packed);
    ASSERT_EQ(DecodeFile(entry, size, marker, 5, &out), 0);
    EXPECT_EQ(crc32(0, out.data(), (uInt)out.size()), crc);
  }
}

TEST(Lzma, MemoryModeRefusesAnEntryLargerThanItsBlock) {
  Bytes data = MakeText(1000, 7);
  Bytes entry = Compress(data, {3, 0, 2, 1 << 16}, false);
  Bytes block(999);
  EXPECT_EQ(LzmaInMemory(entry.data(), (uint32_t)entry.size(), block.data(), 999, 1000, 0), 1);
}

}  // namespace
