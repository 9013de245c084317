// The codec's kernels built for the release stub's processor (or for x86-64,
// as the yardstick) and run beside zlib built for the same target, for
// bench/i686-codec.sh, which builds it and runs it under an emulator. The
// inputs come prepared by the script: for each NAME, NAME.raw (the plain
// bytes), NAME.deflate (raw Deflate: one stream, or many with NAME.pieces
// listing the end of each stream and of its output), NAME.lzma (method-14
// entry data with the end marker) where there is one.
//
//   i686_codec DIR time ROUNDS   every case, ROUNDS interleaved rounds after a
//                                warm-up; median MB/s of output (CPU time)
//   i686_codec DIR run CASE N    CASE N times, nothing timed (the script
//                                counts the instructions of N = 1 and 2)
//   i686_codec DIR cases         the case names
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/buffering.h"
#include "codec/crc32.h"
#include "codec/inflate.h"
#include "decoder_host.h"
#include "codec/lzma.h"

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes ReadFile(const std::string& path, bool required) {
  Bytes b;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    if (!required) return b;
    fprintf(stderr, "i686_codec: cannot open %s\n", path.c_str());
    exit(2);
  }
  unsigned char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + got);
  fclose(f);
  return b;
}

// One input; pieces[i] is the end of stream i in `deflate` and of its output
// in `plain` (a single stream when empty).
struct Corpus {
  std::string name;
  Bytes plain, deflate, lzma;
  std::vector<std::pair<size_t, size_t>> pieces;
};

Corpus LoadCorpus(const std::string& dir, const std::string& name) {
  Corpus c;
  c.name = name;
  c.plain = ReadFile(dir + "/" + name + ".raw", true);
  c.deflate = ReadFile(dir + "/" + name + ".deflate", true);
  c.lzma = ReadFile(dir + "/" + name + ".lzma", false);
  if (FILE* f = fopen((dir + "/" + name + ".pieces").c_str(), "r")) {
    unsigned long streamEnd, plainEnd;
    while (fscanf(f, "%lu %lu", &streamEnd, &plainEnd) == 2)
      c.pieces.push_back({streamEnd, plainEnd});
    fclose(f);
  }
  return c;
}

// Calls decode(stream, streamSize, out, outSize) for every stream of `c`.
template <typename Decode>
bool DecodeAll(const Corpus& c, Bytes& out, Decode decode) {
  return DecodeStreams(c.deflate, c.pieces, out, decode);
}

unsigned char Window[WINDOW_ALLOC];

bool InflateSfxMemory(const Corpus& c, Bytes& out) {
  return DecodeAll(c, out,
                   [](const unsigned char* in, size_t inSize, unsigned char* to, size_t toSize) {
                     return InflateInMemory(in, (uint32_t)inSize, to, (uint32_t)toSize) == 0;
                   });
}

bool InflateSfxFile(const Corpus& c, Bytes& out) { return DecodeAll(c, out, InflateFileStream); }

bool InflateZlib(const Corpus& c, Bytes& out) {
  static z_stream z;
  static bool ready;
  if (!ready) {
    ready = true;
    inflateInit2(&z, -15);
  }
  return DecodeAll(c, out,
                   [](const unsigned char* in, size_t inSize, unsigned char* to, size_t toSize) {
                     inflateReset(&z);
                     z.next_in = const_cast<unsigned char*>(in);
                     z.avail_in = (uInt)inSize;
                     z.next_out = to;
                     z.avail_out = (uInt)toSize;
                     return inflate(&z, Z_FINISH) == Z_STREAM_END;
                   });
}

bool LzmaSfxMemory(const Corpus& c, Bytes& out) {
  return LzmaInMemory(c.lzma.data(), (uint32_t)c.lzma.size(), out.data(), (uint32_t)out.size(),
                      (uint32_t)c.plain.size(), 1) == 0;
}

const Bytes* LzmaEntry;
size_t LzmaAt;
unsigned char* LzmaSink;

uint32_t LzmaRead(const unsigned char** piece) {
  size_t size = std::min<size_t>(IO_PIECE_SIZE, LzmaEntry->size() - LzmaAt);
  *piece = LzmaEntry->data() + LzmaAt;
  LzmaAt += size;
  return (uint32_t)size;
}
void LzmaWrite(const unsigned char* data, uint32_t count) {
  memcpy(LzmaSink, data, count);
  LzmaSink += count;
}
unsigned char* LzmaTake(uint32_t size) { return (unsigned char*)malloc(size); }
void LzmaRelease(unsigned char* block) { free(block); }
const LzmaIo DriverLzmaIo = {LzmaRead, LzmaWrite, LzmaTake, LzmaRelease};

bool LzmaSfxFile(const Corpus& c, Bytes& out) {
  LzmaEntry = &c.lzma;
  LzmaAt = 0;
  LzmaSink = out.data();
  return LzmaDecode(&DriverLzmaIo, (uint32_t)c.plain.size(), 1) == 0 &&
         LzmaSink == out.data() + out.size();
}

// CRC-32 of the plain bytes in blocks of IO_BLOCK_SIZE, as the output sink
// folds them; the "output" is the plain bytes themselves.
uint32_t CrcResult;

bool CrcSfx(const Corpus& c, Bytes&) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t at = 0; at < c.plain.size(); at += IO_BLOCK_SIZE)
    crc = CrcBlock(crc, c.plain.data() + at,
                   (uint32_t)std::min<size_t>(IO_BLOCK_SIZE, c.plain.size() - at));
  CrcResult = ~crc;
  return true;
}

bool CrcZlib(const Corpus& c, Bytes&) {
  uLong crc = 0;
  for (size_t at = 0; at < c.plain.size(); at += IO_BLOCK_SIZE)
    crc =
        crc32(crc, c.plain.data() + at, (uInt)std::min<size_t>(IO_BLOCK_SIZE, c.plain.size() - at));
  CrcResult = (uint32_t)crc;
  return true;
}

struct Kernel {
  const char* name;
  bool (*run)(const Corpus&, Bytes&);
  bool lzma;  // needs NAME.lzma
  bool crc;   // checksums the plain bytes, decodes nothing
};
const Kernel Kernels[] = {
    {"inflate/sfx", InflateSfxMemory, false, false},
    {"inflate/sfx-file", InflateSfxFile, false, false},
    {"inflate/zlib", InflateZlib, false, false},
    {"lzma/sfx", LzmaSfxMemory, true, false},
    {"lzma/sfx-file", LzmaSfxFile, true, false},
    {"crc32/sfx", CrcSfx, false, true},
    {"crc32/zlib", CrcZlib, false, true},
};

// A case is a kernel on a corpus; CRC-32 runs on the binary corpus only.
struct Case {
  const Kernel* kernel;
  Corpus* corpus;
  std::string Name() const { return std::string(kernel->name) + "/" + corpus->name; }
};

std::vector<Case> AllCases(std::vector<Corpus>& corpora) {
  std::vector<Case> cases;
  for (Corpus& c : corpora)
    for (const Kernel& k : Kernels) {
      if (k.lzma && c.lzma.empty()) continue;
      if (k.crc && c.name != "binary") continue;
      cases.push_back({&k, &c});
    }
  return cases;
}

// Runs the case once; exits when it fails.
void RunCase(const Case& k, Bytes& out) {
  out.resize(k.corpus->plain.size());
  if (!k.kernel->run(*k.corpus, out)) {
    fprintf(stderr, "i686_codec: %s failed\n", k.Name().c_str());
    exit(1);
  }
}

// Checks what the last run of the case made (or the CRC it found); exits
// when it is wrong.
void CheckCase(const Case& k, const Bytes& out) {
  const Bytes& plain = k.corpus->plain;
  if (k.kernel->crc ? CrcResult == crc32(0, plain.data(), (uInt)plain.size()) : out == plain)
    return;
  fprintf(stderr, "i686_codec: %s made other bytes\n", k.Name().c_str());
  exit(1);
}

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: i686_codec DIR time ROUNDS | DIR run CASE N | DIR cases\n");
    return 2;
  }
  const std::string dir = argv[1], mode = argv[2];
  std::vector<Corpus> corpora;
  for (const char* name : {"text", "binary", "small"}) corpora.push_back(LoadCorpus(dir, name));
  std::vector<Case> cases = AllCases(corpora);
  ResetInflateState(Window);
  BuildCrcTable();
  UseCrcFolding(0);  // the table path: the i686 stub's processors may lack the folding
  Bytes out;

  if (mode == "cases") {
    for (const Case& k : cases) printf("%s\n", k.Name().c_str());
    return 0;
  }
  if (mode == "run" && argc == 5) {
    for (const Case& k : cases) {
      if (k.Name() != argv[3]) continue;
      for (int n = atoi(argv[4]); n > 0; n--) RunCase(k, out);
      CheckCase(k, out);  // counted in every run alike: it drops out of the difference
      return 0;
    }
    fprintf(stderr, "i686_codec: no case %s\n", argv[3]);
    return 2;
  }
  if (mode != "time" || argc != 4) {
    fprintf(stderr, "i686_codec: bad arguments\n");
    return 2;
  }
  // One warm-up run of every case (the emulator translates the code then),
  // then rounds in which every case runs once, in turn.
  const int rounds = std::max(1, atoi(argv[3]));
  std::vector<std::vector<double>> seconds(cases.size());
  for (const Case& k : cases) {
    out.assign(k.corpus->plain.size(), 0);
    RunCase(k, out);
    CheckCase(k, out);
  }
  for (int round = 0; round < rounds; round++)
    for (size_t i = 0; i < cases.size(); i++) {
      double start = CpuSeconds();
      RunCase(cases[i], out);
      seconds[i].push_back(CpuSeconds() - start);
      CheckCase(cases[i], out);
    }
  printf("word size %u-bit\n", (unsigned)sizeof(void*) * 8);
  for (size_t i = 0; i < cases.size(); i++) {
    std::vector<double>& s = seconds[i];
    std::sort(s.begin(), s.end());
    double median = s[s.size() / 2];
    printf("%-26s %10zu bytes %9.1f MB/s\n", cases[i].Name().c_str(), cases[i].corpus->plain.size(),
           cases[i].corpus->plain.size() / median / 1e6);
  }
  return 0;
}
