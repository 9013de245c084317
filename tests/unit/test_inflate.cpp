// The inflate decoder against zlib on every kind of stream zlib produces, and
// hand-built streams (through a small bit writer) at the format's boundaries
// and for every result code.
#include <gtest/gtest.h>
#include <zlib.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "archive/buffering.h"
#include "codec/crc32.h"
#include "codec/inflate.h"
#include "support/zlib_oracle.h"

namespace {

typedef std::vector<unsigned char> Bytes;

unsigned char Window[WINDOW_ALLOC];

// ---- data and the zlib control ----

uint32_t NextRandom(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return state >> 8;
}

Bytes MakeText(size_t size, uint32_t seed) {
  static const char* const words[] = {
      "the ",   "archive ", "folder ", "of ",     "a ",      "self-extracting ",
      "stub ",  "reads ",   "bytes ",  "window ", "and ",    "writes ",
      "file ",  "\n",       "entry ",  "to ",     "output ", "decoder, ",
      "table ", "CRC ",     "disk ",   "meter. "};
  Bytes out;
  uint32_t state = seed;
  while (out.size() < size) {
    const char* word = words[NextRandom(state) % (sizeof words / sizeof *words)];
    out.insert(out.end(), word, word + strlen(word));
  }
  out.resize(size);
  return out;
}

Bytes MakeBinary(size_t size, uint32_t seed) {
  // Records with small counters, pointers and padding, like an object file.
  Bytes out;
  uint32_t state = seed;
  uint32_t counter = 0;
  while (out.size() < size) {
    uint32_t pointer = 0x401000 + (NextRandom(state) % 4096) * 4;
    // clang-format off
    unsigned char record[16] = {(unsigned char)counter, (unsigned char)(counter >> 8), 0, 0,
                                (unsigned char)pointer, (unsigned char)(pointer >> 8),
                                (unsigned char)(pointer >> 16), 0,
                                (unsigned char)NextRandom(state), 0x8B, 0x45, 0xFC, 0, 0, 0, 0};
    // clang-format on
    out.insert(out.end(), record, record + 16);
    counter++;
  }
  out.resize(size);
  return out;
}

Bytes MakeRandom(size_t size, uint32_t seed) {
  Bytes out(size);
  uint32_t state = seed;
  for (auto& byte : out) byte = (unsigned char)NextRandom(state);
  return out;
}

Bytes MakeRuns(size_t size, uint32_t seed) {
  Bytes out;
  uint32_t state = seed;
  while (out.size() < size) {
    size_t run = 1 + NextRandom(state) % 700;
    out.insert(out.end(), run, (unsigned char)NextRandom(state));
  }
  out.resize(size);
  return out;
}

// Incompressible stretches (stored blocks) followed by repeats of their ends
// (matches that reach back into stored bytes) and text.
Bytes MakeMixed(size_t size, uint32_t seed) {
  Bytes out;
  uint32_t round = 0;
  while (out.size() < size) {
    Bytes random = MakeRandom(40000 + 997 * round, seed + round);
    out.insert(out.end(), random.begin(), random.end());
    out.insert(out.end(), random.end() - 20000, random.end());
    Bytes text = MakeText(5000, seed + round);
    out.insert(out.end(), text.begin(), text.end());
    round++;
  }
  out.resize(size);
  return out;
}

// ---- running the decoder in memory mode ----

struct Decoded {
  int result;
  Bytes output;
  uint32_t consumed;  // input bytes the decoder took
};

Decoded Decode(const Bytes& stream, size_t capacity) {
  ResetInflateState(Window);
  // Guard bytes behind the destination block show any write past its end.
  Bytes block(capacity + 64, 0xA5);
  Decoded d;
  d.result =
      InflateInMemory(stream.data(), (uint32_t)stream.size(), block.data(), (uint32_t)capacity);
  d.consumed = InflateState.MemoryInputUsed;
  for (size_t i = capacity; i < block.size(); i++)
    EXPECT_EQ(block[i], 0xA5) << "past the block at " << i;
  d.output.assign(block.begin(), block.begin() + capacity);
  return d;
}

// Decodes in memory mode and keeps what the decoder took and produced.
Decoded DecodeKeepingCursor(const Bytes& stream, size_t capacity) {
  ResetInflateState(Window);
  Bytes block(capacity);
  Decoded d;
  d.result =
      InflateInMemory(stream.data(), (uint32_t)stream.size(), block.data(), (uint32_t)capacity);
  d.consumed = InflateState.MemoryInputUsed;
  d.output.assign(block.begin(), block.begin() + InflateState.MemoryOutputSize);
  return d;
}

// ---- agreement with zlib ----

struct Kind {
  const char* name;
  Bytes (*make)(size_t, uint32_t);
};
// clang-format off
const Kind Kinds[] = {{"text", MakeText},     {"binary", MakeBinary}, {"random", MakeRandom},
                      {"runs", MakeRuns},     {"mixed", MakeMixed}};
const size_t Sizes[] = {0, 1, 2, 2047, 2048, 2049, 32767, 32768, 32769, 65535, 65536, 65537};
struct Setting {
  int level;
  int strategy;
};
const Setting Settings[] = {
    {0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {2, Z_DEFAULT_STRATEGY},
    {3, Z_DEFAULT_STRATEGY}, {4, Z_DEFAULT_STRATEGY}, {5, Z_DEFAULT_STRATEGY},
    {6, Z_DEFAULT_STRATEGY}, {7, Z_DEFAULT_STRATEGY}, {8, Z_DEFAULT_STRATEGY},
    {9, Z_DEFAULT_STRATEGY}, {Z_DEFAULT_COMPRESSION, Z_DEFAULT_STRATEGY},
    {6, Z_FILTERED}, {6, Z_HUFFMAN_ONLY}, {6, Z_RLE}, {6, Z_FIXED}};
// clang-format on

void ExpectSameAsZlib(const Bytes& data, int level, int strategy) {
  Bytes stream = RawDeflate(data, level, strategy);
  // Exact capacity: the bound must not refuse output that fits exactly.
  Decoded d = Decode(stream, data.size());
  ASSERT_EQ(d.result, 0);
  ASSERT_TRUE(d.output == data);
}

TEST(InflateAgreesWithZlib, EveryKindSizeLevelAndStrategy) {
  for (const Kind& kind : Kinds) {
    for (size_t size : Sizes) {
      Bytes data = kind.make(size, (uint32_t)size + 7);
      for (const Setting& setting : Settings) {
        SCOPED_TRACE(std::string(kind.name) + " size " + std::to_string(size) + " level " +
                     std::to_string(setting.level) + " strategy " +
                     std::to_string(setting.strategy));
        ExpectSameAsZlib(data, setting.level, setting.strategy);
      }
    }
  }
}

TEST(InflateAgreesWithZlib, LargeInputs) {
  for (const Kind& kind : Kinds) {
    Bytes data = kind.make(1000003, 99);
    for (int level : {0, 1, 6, 9}) {
      SCOPED_TRACE(std::string(kind.name) + " level " + std::to_string(level));
      ExpectSameAsZlib(data, level, Z_DEFAULT_STRATEGY);
    }
    SCOPED_TRACE(kind.name);
    ExpectSameAsZlib(data, 9, Z_HUFFMAN_ONLY);
    ExpectSameAsZlib(data, 9, Z_FIXED);
    ExpectSameAsZlib(data, 9, Z_RLE);
  }
}

// One stream whose blocks switch between the fixed codes and dynamic ones
// (pieces of `data`, each compressed with its strategy and flushed into a
// block of its own), and streams of fixed blocks after one another: the
// decoder's tables for the fixed codes outlive a block only while they hold.
Bytes DeflateInPieces(const Bytes& data, const std::vector<int>& strategies) {
  z_stream z;
  memset(&z, 0, sizeof z);
  deflateInit2(&z, 6, Z_DEFLATED, -15, 9, strategies[0]);
  Bytes out(deflateBound(&z, data.size()) + 64 * strategies.size());
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  size_t piece = data.size() / strategies.size();
  for (size_t i = 0; i < strategies.size(); i++) {
    if (i) deflateParams(&z, 6, strategies[i]);
    z.next_in = const_cast<unsigned char*>(data.data()) + i * piece;
    z.avail_in = (uInt)(i + 1 == strategies.size() ? data.size() - i * piece : piece);
    deflate(&z, i + 1 == strategies.size() ? Z_FINISH : Z_BLOCK);
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(InflateAgreesWithZlib, FixedAndDynamicBlocksInTurn) {
  Bytes data = MakeMixed(60000, 5);
  for (const std::vector<int>& order :
       {std::vector<int>{Z_FIXED, Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_FIXED},
        std::vector<int>{Z_DEFAULT_STRATEGY, Z_FIXED, Z_FIXED, Z_DEFAULT_STRATEGY}}) {
    Bytes stream = DeflateInPieces(data, order);
    Decoded d = Decode(stream, data.size());
    ASSERT_EQ(d.result, 0);
    EXPECT_TRUE(d.output == data);
  }
  for (int level : {6, 1}) {
    for (const Kind& kind : Kinds) {
      SCOPED_TRACE(std::string(kind.name) + " level " + std::to_string(level));
      ExpectSameAsZlib(kind.make(5000, level), level, Z_FIXED);
      ExpectSameAsZlib(kind.make(5000, level), level, Z_DEFAULT_STRATEGY);
    }
  }
}

// The decoder takes only the bytes the byte-at-a-time rule takes: with bytes
// behind the stream it asks for at most two of them (a last code shorter
// than the lookup that finds it), never what its fast path read ahead.
TEST(InflateAgreesWithZlib, TakesNoInputBeyondWhatTheStreamNeeds) {
  for (const Kind& kind : Kinds) {
    for (size_t size : {size_t(0), size_t(5), size_t(3000), size_t(70000)}) {
      for (int level : {0, 1, 9}) {
        Bytes data = kind.make(size, 3);
        Bytes stream = RawDeflate(data, level, Z_DEFAULT_STRATEGY);
        size_t streamSize = stream.size();
        stream.insert(stream.end(), 16, 0xEE);
        Decoded d = DecodeKeepingCursor(stream, data.size());
        SCOPED_TRACE(std::string(kind.name) + " size " + std::to_string(size) + " level " +
                     std::to_string(level));
        ASSERT_EQ(d.result, 0);
        EXPECT_TRUE(d.output == data);
        EXPECT_GE(d.consumed, streamSize);
        EXPECT_LE(d.consumed, streamSize + 2);
      }
    }
  }
}

// ---- hand-built streams ----

class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = 0; i < bits; i++) PutBit((value >> i) & 1);
  }
  // Huffman codes go most significant bit first.
  void PutCode(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; i--) PutBit((code >> i) & 1);
  }
  void AlignToByte() {
    while (count_ % 8) PutBit(0);
  }
  void PadWithOnes() {
    while (count_ % 8) PutBit(1);
  }
  void PutByte(unsigned char byte) { Put(byte, 8); }
  Bytes Finish() const { return bytes_; }

 private:
  void PutBit(uint32_t bit) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= (unsigned char)(bit << (count_ % 8));
    count_++;
  }
  Bytes bytes_;
  size_t count_ = 0;
};

// Canonical codes of RFC 1951, 3.2.2, from code lengths.
std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
  int counts[17] = {0};
  for (int length : lengths) counts[length]++;
  counts[0] = 0;
  uint32_t next[17] = {0};
  uint32_t code = 0;
  for (int bits = 1; bits <= 16; bits++) {
    code = (code + counts[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t i = 0; i < lengths.size(); i++)
    if (lengths[i]) codes[i] = next[lengths[i]]++;
  return codes;
}

struct Code {
  std::vector<int> lengths;
  std::vector<uint32_t> codes;
  explicit Code(const std::vector<int>& l) : lengths(l), codes(CanonicalCodes(l)) {}
  void Put(BitWriter& out, int symbol) const { out.PutCode(codes[symbol], lengths[symbol]); }
};

Code FixedLiterals() {
  std::vector<int> lengths(288);
  for (int i = 0; i < 288; i++) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  return Code(lengths);
}
Code FixedDistances() { return Code(std::vector<int>(32, 5)); }

// A dynamic block header: HLIT, HDIST, all 19 code-length code lengths
// (given by symbol), then the code-length symbols with their extra bits.
struct LengthSymbol {
  int symbol;
  int extra;  // value of the extra bits of 16, 17 and 18
};
void PutDynamicHeader(BitWriter& out, bool last, int hlit, int hdist,
                      const std::vector<int>& codeLengthLengths,
                      const std::vector<LengthSymbol>& sequence) {
  out.Put(last, 1);
  out.Put(2, 2);
  out.Put(hlit - 257, 5);
  out.Put(hdist - 1, 5);
  out.Put(19 - 4, 4);
  for (int j = 0; j < 19; j++) out.Put(codeLengthLengths[CodeLengthOrder[j]], 3);
  Code lengthCode(codeLengthLengths);
  for (const LengthSymbol& s : sequence) {
    lengthCode.Put(out, s.symbol);
    if (s.symbol == 16) out.Put(s.extra, 2);
    if (s.symbol == 17) out.Put(s.extra, 3);
    if (s.symbol == 18) out.Put(s.extra, 7);
  }
}

// A code-length code in which 0..15 have 4-bit codes (a complete set).
std::vector<int> PlainLengthCode() {
  std::vector<int> l(19, 0);
  for (int i = 0; i < 16; i++) l[i] = 4;
  return l;
}
// 0..13 with 4 bits, 14..18 (with 16, 17, 18) with 5 bits... complete:
// 14 * 1/16 + 4 * 1/32 = 1. Symbol 15 is left out.
std::vector<int> RepeatLengthCode() {
  std::vector<int> l(19, 0);
  for (int i = 0; i < 14; i++) l[i] = 4;
  l[14] = 5;
  l[16] = 5;
  l[17] = 5;
  l[18] = 5;
  return l;
}

// The code lengths as plain code-length symbols.
std::vector<LengthSymbol> Plain(const std::vector<int>& lengths) {
  std::vector<LengthSymbol> s;
  for (int length : lengths) s.push_back({length, 0});
  return s;
}

// A dynamic block with the given literal/length and distance lengths, coded
// plainly, followed by `body` (symbols written through the two codes).
struct Symbol {
  bool distance;
  int symbol;
  int extraBits;
  int extra;
};
Bytes DynamicBlock(const std::vector<int>& lit, const std::vector<int>& dist,
                   const std::vector<Symbol>& body) {
  BitWriter out;
  std::vector<int> all(lit);
  all.insert(all.end(), dist.begin(), dist.end());
  PutDynamicHeader(out, true, (int)lit.size(), (int)dist.size(), PlainLengthCode(), Plain(all));
  Code litCode(lit), distCode(dist);
  for (const Symbol& s : body) {
    (s.distance ? distCode : litCode).Put(out, s.symbol);
    out.Put(s.extra, s.extraBits);
  }
  return out.Finish();
}

// Literal/length lengths: 0..255 with 9 bits... here a small complete set:
// 'a' (97), 'b' (98), end of block and length code 257 (length 3), 2 bits each.
std::vector<int> SmallLiterals() {
  std::vector<int> l(258, 0);
  l[97] = l[98] = l[256] = l[257] = 2;
  return l;
}

Bytes Stream(std::initializer_list<std::pair<uint32_t, int>> fields) {
  BitWriter out;
  for (auto& f : fields) out.Put(f.first, f.second);
  return out.Finish();
}

struct BadCase {
  const char* name;
  Bytes stream;
  int result;
};

std::vector<BadCase> BadCases() {
  std::vector<BadCase> cases;
  Code fixedLit = FixedLiterals(), fixedDist = FixedDistances();

  {  // stored block whose NLEN is not the complement of LEN
    BitWriter out;
    out.Put(1, 1);
    out.Put(0, 2);
    out.AlignToByte();
    out.Put(5, 16);
    out.Put(0xFFFF, 16);
    cases.push_back({"stored LEN/NLEN disagree", out.Finish(), 1});
  }
  cases.push_back({"block type 3", Stream({{1, 1}, {3, 2}, {0, 8}}), 2});
  for (int hlit : {287, 288}) {
    BitWriter out;
    out.Put(1, 1);
    out.Put(2, 2);
    out.Put(hlit - 257, 5);
    out.Put(0, 5);
    out.Put(0, 4);
    out.Put(0, 16);
    cases.push_back({hlit == 287 ? "HLIT 287" : "HLIT 288", out.Finish(), 1});
  }
  for (int hdist : {31, 32}) {
    BitWriter out;
    out.Put(1, 1);
    out.Put(2, 2);
    out.Put(0, 5);
    out.Put(hdist - 1, 5);
    out.Put(0, 4);
    out.Put(0, 16);
    cases.push_back({hdist == 31 ? "HDIST 31" : "HDIST 32", out.Finish(), 1});
  }
  for (int symbol : {286, 287}) {
    BitWriter out;
    out.Put(1, 1);
    out.Put(1, 2);
    fixedLit.Put(out, 'x');
    fixedLit.Put(out, symbol);
    out.Put(0, 16);
    cases.push_back(
        {symbol == 286 ? "fixed length code 286" : "fixed length code 287", out.Finish(), 1});
  }
  for (int symbol : {30, 31}) {
    BitWriter out;
    out.Put(1, 1);
    out.Put(1, 2);
    fixedLit.Put(out, 'x');
    fixedLit.Put(out, 257);
    fixedDist.Put(out, symbol);
    out.Put(0, 16);
    cases.push_back(
        {symbol == 30 ? "fixed distance code 30" : "fixed distance code 31", out.Finish(), 1});
  }
  {  // a repeat of zeros that runs past HLIT + HDIST
    BitWriter out;
    PutDynamicHeader(out, true, 257, 1, RepeatLengthCode(), {{18, 127}, {18, 127}, {17, 7}});
    out.Put(0, 16);
    cases.push_back({"code-length repeat past the end", out.Finish(), 1});
  }
  {  // a 16 repeating the previous length past the end
    BitWriter out;
    std::vector<LengthSymbol> seq = {{18, 127}, {18, 106}, {2, 0}, {16, 3}};  // 138+117+1+6 > 258
    PutDynamicHeader(out, true, 257, 1, RepeatLengthCode(), seq);
    out.Put(0, 16);
    cases.push_back({"previous-length repeat past the end", out.Finish(), 1});
  }
  {  // over-subscribed code-length code: three 1-bit codes
    BitWriter out;
    out.Put(1, 1);
    out.Put(2, 2);
    out.Put(0, 5);
    out.Put(0, 5);
    out.Put(0, 4);  // 4 code-length lengths: symbols 16, 17, 18, 0
    out.Put(1, 3);
    out.Put(1, 3);
    out.Put(1, 3);
    out.Put(0, 3);
    out.Put(0, 16);
    cases.push_back({"over-subscribed code-length code", out.Finish(), 2});
  }
  {  // incomplete code-length code: three 2-bit codes
    BitWriter out;
    out.Put(1, 1);
    out.Put(2, 2);
    out.Put(0, 5);
    out.Put(0, 5);
    out.Put(0, 4);
    out.Put(2, 3);
    out.Put(2, 3);
    out.Put(2, 3);
    out.Put(0, 3);
    out.Put(0, 16);
    cases.push_back({"incomplete code-length code", out.Finish(), 1});
  }
  {  // no code-length code at all
    BitWriter out;
    out.Put(1, 1);
    out.Put(2, 2);
    out.Put(0, 5);
    out.Put(0, 5);
    out.Put(0, 4);
    out.Put(0, 12);
    out.Put(0, 16);
    cases.push_back({"empty code-length code", out.Finish(), 1});
  }
  {  // code-length code of a single 1-bit code (for 0): its other pattern
    BitWriter out;
    out.Put(1, 1);
    out.Put(2, 2);
    out.Put(0, 5);
    out.Put(0, 5);
    out.Put(0, 4);  // symbols 16, 17, 18, 0
    out.Put(0, 3);
    out.Put(0, 3);
    out.Put(0, 3);
    out.Put(1, 3);
    out.Put(1, 1);  // the pattern that has no code
    out.Put(0, 16);
    cases.push_back({"code-length slot without a code", out.Finish(), 1});
  }
  {  // over-subscribed literal/length code
    std::vector<int> lit(258, 0);
    lit[0] = lit[1] = lit[2] = lit[256] = 1;
    cases.push_back({"over-subscribed literal/length code", DynamicBlock(lit, {1}, {}), 2});
  }
  {  // incomplete literal/length code
    std::vector<int> lit(258, 0);
    lit[0] = lit[1] = lit[256] = 2;
    cases.push_back({"incomplete literal/length code", DynamicBlock(lit, {1}, {}), 1});
  }
  {  // no literal/length code at all
    std::vector<int> lit(257, 0);
    cases.push_back({"missing literal/length code", DynamicBlock(lit, {1}, {}), 1});
  }
  cases.push_back({"over-subscribed distance code",
                   DynamicBlock(SmallLiterals(), {1, 1, 1}, {{false, 97, 0, 0}}), 2});
  cases.push_back({"incomplete distance code",
                   DynamicBlock(SmallLiterals(), {2, 2, 2}, {{false, 97, 0, 0}}), 1});
  {  // a length code with no distance code at all
    Bytes s = DynamicBlock(SmallLiterals(), {0},
                           {{false, 97, 0, 0}, {false, 257, 0, 0}, {false, 256, 0, 0}});
    cases.push_back({"length code without distance codes", s, 1});
  }
  {  // single one-bit distance code (for distance 1): the other pattern
    BitWriter out;
    std::vector<int> all(SmallLiterals());
    all.push_back(1);
    PutDynamicHeader(out, true, 258, 1, PlainLengthCode(), Plain(all));
    Code lit(SmallLiterals());
    lit.Put(out, 97);
    lit.Put(out, 257);
    out.Put(1, 1);  // no code
    lit.Put(out, 256);
    cases.push_back({"one-bit distance code, other pattern", out.Finish(), 1});
  }
  {  // the data ends before the end of block
    BitWriter out;
    out.Put(1, 1);
    out.Put(1, 2);
    for (int i = 0; i < 20; i++) fixedLit.Put(out, 'a' + i % 26);
    out.PadWithOnes();  // no run of seven zeros: nothing reads as end of block
    cases.push_back({"data ends inside a fixed block", out.Finish(), 1});
  }
  {  // the data ends inside a stored block
    BitWriter out;
    out.Put(1, 1);
    out.Put(0, 2);
    out.AlignToByte();
    out.Put(100, 16);
    out.Put(0xFFFF ^ 100, 16);
    for (int i = 0; i < 10; i++) out.PutByte('s');
    cases.push_back({"data ends inside a stored block", out.Finish(), 1});
  }
  // The bytes a stream may ask for past its end (a lookup wider than its
  // last code) never complete the data: seven fixed-code literals in 59
  // bits, then the seven zero bits of the end-of-block code, of which the
  // data holds five; and a stored block two bytes short, also where the
  // bytes before were copied in one piece.
  cases.push_back(
      {"end-of-block code cut short", Bytes{0x4b, 0x54, 0xc8, 0xc9, 0x73, 0xcc, 0x4b, 0x00}, 1});
  {
    const char* text = "abcdefghijklmnopqr";
    Bytes stream = {0x01, 20, 0, 0xFF - 20, 0xFF};
    stream.insert(stream.end(), text, text + 18);
    cases.push_back({"stored block two bytes short", stream, 1});
  }
  cases.push_back({"no data at all", Bytes(), 1});
  {  // a block that is not the last, then nothing
    BitWriter out;
    out.Put(0, 1);
    out.Put(1, 2);
    fixedLit.Put(out, 256);
    cases.push_back({"data ends after a block that is not the last", out.Finish(), 1});
  }
  return cases;
}

TEST(InflateResults, BadStreamsGiveTheirResultCodes) {
  for (const BadCase& c : BadCases()) {
    SCOPED_TRACE(c.name);
    Decoded d = Decode(c.stream, 1 << 16);
    EXPECT_EQ(d.result, c.result);
    // zlib refuses them all too.
    z_stream z;
    memset(&z, 0, sizeof z);
    ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
    Bytes out(1 << 16);
    z.next_in = const_cast<unsigned char*>(c.stream.data());
    z.avail_in = (uInt)c.stream.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    EXPECT_NE(inflate(&z, Z_FINISH), Z_STREAM_END);
    inflateEnd(&z);
  }
}

// A distance reaches back to the stream's first byte, never before it: the
// window there still holds an earlier stream's bytes (another entry's, a
// decrypted one's). Whichever path meets the distance refuses it: the exact
// path, the fast loop over a linear block (memory mode with room to spare)
// and the fast loop over the ring (a block too small for that). One block of
// the fixed codes: literals, a match of 10, more literals.
TEST(InflateResults, DistanceBeforeTheStreamIsBadData) {
  Code fixedLit = FixedLiterals(), fixedDist = FixedDistances();
  struct Case {
    const char* name;
    int before;  // literals in front of the match
    int distanceCode, extraBits, extra, distance;
    int after;  // literals behind it, input for the fast loop to go on with
    size_t capacity;
    int result;
  } cases[] = {
      {"exact path", 1, 4, 1, 0, 5, 0, 1 << 16, 1},
      {"fast loop, linear block", 100, 14, 6, 21, 150, 40, 1 << 16, 1},
      {"fast loop, ring", 100, 14, 6, 21, 150, 40, 200, 1},
      {"exact path, back to the first byte", 4, 3, 0, 0, 4, 0, 1 << 16, 0},
      {"fast loop, linear block, back to the first byte", 100, 13, 5, 3, 100, 40, 1 << 16, 0},
      {"fast loop, ring, back to the first byte", 100, 13, 5, 3, 100, 40, 200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitWriter out;
    out.Put(1, 1);
    out.Put(1, 2);
    Bytes expected;
    auto literals = [&](int count) {
      for (int i = 0; i < count; i++) {
        unsigned char literal = (unsigned char)('a' + expected.size() % 26);
        fixedLit.Put(out, literal);
        expected.push_back(literal);
      }
    };
    literals(c.before);
    fixedLit.Put(out, 264);  // length 10
    fixedDist.Put(out, c.distanceCode);
    out.Put(c.extra, c.extraBits);
    for (int j = 0; j < 10 && c.result == 0; j++)
      expected.push_back(expected[expected.size() - c.distance]);
    literals(c.after);
    fixedLit.Put(out, 256);
    Bytes stream = out.Finish();

    memset(Window, 'W', sizeof Window);  // an earlier stream's bytes
    Decoded d = DecodeKeepingCursor(stream, c.capacity);
    EXPECT_EQ(d.result, c.result);
    if (c.result == 0) { EXPECT_TRUE(d.output == expected); }
    z_stream z;
    memset(&z, 0, sizeof z);
    ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
    Bytes check(c.capacity);
    z.next_in = stream.data();
    z.avail_in = (uInt)stream.size();
    z.next_out = check.data();
    z.avail_out = (uInt)check.size();
    EXPECT_EQ(inflate(&z, Z_FINISH) == Z_STREAM_END, c.result == 0);  // zlib agrees
    inflateEnd(&z);
  }
}

TEST(InflateResults, OutputBeyondTheMemoryBlockIsRefused) {
  Bytes data = MakeText(100000, 1);
  Bytes stream = RawDeflate(data, 6, Z_DEFAULT_STRATEGY);
  for (size_t capacity : {size_t(0), size_t(1), size_t(32767), size_t(32768), size_t(99999)}) {
    SCOPED_TRACE(capacity);
    Decoded d = Decode(stream, capacity);  // checks the guard bytes
    EXPECT_EQ(d.result, 1);
  }
  EXPECT_EQ(Decode(stream, 100000).result, 0);
}

// ---- valid boundary streams ----

struct GoodCase {
  const char* name;
  Bytes stream;
  Bytes expected;
};

std::vector<GoodCase> GoodCases() {
  std::vector<GoodCase> cases;
  Code fixedLit = FixedLiterals(), fixedDist = FixedDistances();
  {
    BitWriter out;
    out.Put(1, 1);
    out.Put(0, 2);
    out.AlignToByte();
    out.Put(0, 16);
    out.Put(0xFFFF, 16);
    cases.push_back({"empty stored block", out.Finish(), Bytes()});
  }
  cases.push_back(
      {"fixed block with only end of block", Stream({{1, 1}, {1, 2}, {0, 7}}), Bytes()});
  {  // 'z' then length 258 (code 285) at distance 1 (code 0)
    BitWriter out;
    out.Put(1, 1);
    out.Put(1, 2);
    fixedLit.Put(out, 'z');
    fixedLit.Put(out, 285);
    fixedDist.Put(out, 0);
    fixedLit.Put(out, 256);
    cases.push_back({"length 258 at distance 1", out.Finish(), Bytes(259, 'z')});
  }
  {  // 32768 stored bytes, then a match at distance 32768 (code 29, extra 8191)
    Bytes data = MakeRandom(32768, 5);
    BitWriter out;
    out.Put(0, 1);
    out.Put(0, 2);
    out.AlignToByte();
    out.Put(32768 & 0xFFFF, 16);
    out.Put(~32768 & 0xFFFF, 16);
    for (unsigned char byte : data) out.PutByte(byte);
    out.Put(1, 1);
    out.Put(1, 2);
    fixedLit.Put(out, 284);  // length 227 + 5 extra bits
    out.Put(30, 5);          // 257
    fixedDist.Put(out, 29);
    out.Put(8191, 13);
    fixedLit.Put(out, 256);
    Bytes expected(data);
    expected.insert(expected.end(), data.begin(), data.begin() + 257);
    cases.push_back({"distance 32768", out.Finish(), expected});
  }
  {  // a match that crosses the window's end: 32700 stored, then 200 at distance 100
    Bytes data = MakeText(32700, 9);
    BitWriter out;
    out.Put(0, 1);
    out.Put(0, 2);
    out.AlignToByte();
    out.Put(32700, 16);
    out.Put(~32700 & 0xFFFF, 16);
    for (unsigned char byte : data) out.PutByte(byte);
    out.Put(0, 1);
    out.Put(1, 2);
    fixedLit.Put(out, 280);  // lengths 115..130
    out.Put(15, 4);          // 130
    fixedDist.Put(out, 13);  // distances 97..128
    out.Put(3, 5);           // 100
    fixedLit.Put(out, 280);
    out.Put(15, 4);  // 130 more, source crosses the end too
    fixedDist.Put(out, 13);
    out.Put(3, 5);
    fixedLit.Put(out, 256);
    out.Put(1, 1);  // an empty last stored block after it
    out.Put(0, 2);
    out.AlignToByte();
    out.Put(0, 16);
    out.Put(0xFFFF, 16);
    Bytes expected(data);
    for (int i = 0; i < 260; i++) expected.push_back(expected[expected.size() - 100]);
    cases.push_back({"match across the window's end", out.Finish(), expected});
  }
  {  // a match that ends exactly at the window's end, with input to spare
    Bytes data = MakeText(WINDOW_SIZE - MAX_MATCH, 11);
    BitWriter out;
    out.Put(0, 1);
    out.Put(0, 2);
    out.AlignToByte();
    out.Put((uint32_t)data.size(), 16);
    out.Put(~(uint32_t)data.size() & 0xFFFF, 16);
    for (unsigned char byte : data) out.PutByte(byte);
    out.Put(1, 1);
    out.Put(1, 2);
    fixedLit.Put(out, 285);  // length 258
    fixedDist.Put(out, 0);   // distance 1
    Bytes expected(data);
    expected.insert(expected.end(), MAX_MATCH, data.back());
    for (int i = 0; i < 40; i++) {
      fixedLit.Put(out, 'k');
      expected.push_back('k');
    }
    fixedLit.Put(out, 256);
    cases.push_back({"match ending at the window's end", out.Finish(), expected});
  }
  {  // the lengths start with 16: three to six times length 0
    BitWriter out;
    std::vector<LengthSymbol> seq = {{16, 3}};  // symbols 0..5 get length 0
    std::vector<int> lit = SmallLiterals();
    for (size_t i = 6; i < lit.size(); i++) seq.push_back({lit[i], 0});
    seq.push_back({1, 0});  // one distance code
    PutDynamicHeader(out, true, 258, 1, RepeatLengthCode(), seq);
    Code litCode(lit);
    litCode.Put(out, 'a');
    litCode.Put(out, 'b');
    litCode.Put(out, 256);
    cases.push_back({"lengths starting with a repeat", out.Finish(), Bytes{'a', 'b'}});
  }
  {  // single one-bit distance code used properly
    BitWriter out;
    std::vector<int> all(SmallLiterals());
    all.push_back(1);
    PutDynamicHeader(out, true, 258, 1, PlainLengthCode(), Plain(all));
    Code lit(SmallLiterals());
    lit.Put(out, 98);
    lit.Put(out, 257);
    out.Put(0, 1);
    lit.Put(out, 256);
    cases.push_back({"one-bit distance code", out.Finish(), Bytes(4, 'b')});
  }
  return cases;
}

TEST(InflateResults, BoundaryStreamsDecode) {
  memset(Window, 0, sizeof Window);
  for (const GoodCase& c : GoodCases()) {
    SCOPED_TRACE(c.name);
    Decoded d = DecodeKeepingCursor(c.stream, c.expected.size() + 1000);
    EXPECT_EQ(d.result, 0);
    EXPECT_TRUE(d.output == c.expected);
    EXPECT_LE(d.consumed, c.stream.size());
  }
}

}  // namespace
