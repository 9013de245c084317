// Decoder and CRC-32 throughput: the stub's decoder against zlib's raw
// inflate and libdeflate on the same streams, and CrcBlock (both kernels)
// against zlib's and libdeflate's crc32. After the runs, the ratios of the
// same run are printed (medians with --benchmark_repetitions).
//
// The stub's decoder runs in memory mode (Inflate/sfx, its loop over a
// linear block) and in file mode (Inflate/sfx-file, its loop over the ring
// window, as when an entry is extracted: the stream arrives in refills of
// IO_PIECE_SIZE bytes and the output leaves through the sink, which here
// only copies it on).
//
// Inputs, built at start-up from what the machine has:
//   text    man pages (decompressed) and text documents, up to 24 MiB, level 9
//   binary  ELF files from /usr/bin, up to 24 MiB, level 9
//   stored  the binary input as stored blocks (level 0)
//   small   8 MiB of the text and binary inputs cut into pieces of 200 bytes
//           to 32 KiB (most of them small, as in a tree of files), each
//           piece its own stream at level 6: the cost of every stream's
//           block setup
//
// Each input is built when a benchmark first asks for it, so a filtered run
// (--benchmark_filter=small) prepares only what it needs.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/buffering.h"
#include "codec/crc32.h"
#include "codec/inflate.h"
#include "decoder_host.h"
#include "bench_files.h"

namespace {

typedef std::vector<unsigned char> Bytes;
const size_t InputLimit = 24u << 20;

unsigned char Window[WINDOW_ALLOC];

Bytes Gunzip(const Bytes& gz) {
  Bytes out;
  z_stream z;
  memset(&z, 0, sizeof z);
  if (inflateInit2(&z, 16 + 15) != Z_OK) return out;
  z.next_in = const_cast<unsigned char*>(gz.data());
  z.avail_in = (uInt)gz.size();
  unsigned char chunk[65536];
  int result;
  do {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    result = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
  } while (result == Z_OK);
  inflateEnd(&z);
  return out;
}

Bytes TextInput() {
  std::vector<std::string> files;
  ListFiles("/usr/share/man/man1", &files);
  ListFiles("/usr/share/man/man8", &files);
  ListFiles("/usr/share/common-licenses", &files);
  std::sort(files.begin(), files.end());
  Bytes text;
  for (const std::string& path : files) {
    Bytes raw;
    if (!ReadWhole(path, &raw)) continue;
    if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0) raw = Gunzip(raw);
    text.insert(text.end(), raw.begin(), raw.end());
    if (text.size() >= InputLimit) break;
  }
  if (text.size() > InputLimit) text.resize(InputLimit);
  return text;
}

Bytes BinaryInput() {
  std::vector<std::string> files;
  ListFiles("/usr/bin", &files);
  std::sort(files.begin(), files.end());
  Bytes binary;
  for (const std::string& path : files) {
    Bytes raw;
    if (!ReadWhole(path, &raw) || raw.size() < 4 ||
        memcmp(raw.data(),
               "\x7f"
               "ELF",
               4) != 0)
      continue;
    binary.insert(binary.end(), raw.begin(), raw.end());
    if (binary.size() >= InputLimit) break;
  }
  if (binary.size() > InputLimit) binary.resize(InputLimit);
  return binary;
}

Bytes RawDeflate(const Bytes& data, int level) {
  z_stream z;
  memset(&z, 0, sizeof z);
  deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, data.size()));
  z.next_in = const_cast<unsigned char*>(data.data());
  z.avail_in = (uInt)data.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// One input: the plain bytes and their compressed form, as one stream or as
// many (pieces[i] is the end of stream i in `stream` and of its output in
// `plain`; one stream when `pieces` is empty).
struct Corpus {
  Bytes plain;
  Bytes stream;
  std::vector<std::pair<size_t, size_t>> pieces;
};

// The plain ends of the small pieces: sizes from 200 bytes to 32 KiB, drawn
// with a fixed seed, about as many below 2 KiB as above.
Corpus SmallPieces(const Bytes& text, const Bytes& binary) {
  Corpus c;
  const size_t total = 8u << 20;
  uint32_t seed = 12345;
  size_t textAt = 0, binaryAt = 0;
  while (c.plain.size() < total) {
    seed = seed * 1103515245u + 12345u;
    unsigned shift = 8 + (seed >> 16) % 8;  // 256 .. 32768
    seed = seed * 1103515245u + 12345u;
    size_t size =
        std::max<size_t>(200, ((size_t)1 << shift) - (seed >> 16) % ((size_t)1 << (shift - 1)));
    const Bytes& from = (c.pieces.size() & 1) ? binary : text;
    size_t& at = (c.pieces.size() & 1) ? binaryAt : textAt;
    if (at + size > from.size()) at = 0;
    Bytes piece(from.begin() + at, from.begin() + at + size);
    at += size;
    Bytes stream = RawDeflate(piece, 6);
    c.plain.insert(c.plain.end(), piece.begin(), piece.end());
    c.stream.insert(c.stream.end(), stream.begin(), stream.end());
    c.pieces.push_back({c.stream.size(), c.plain.size()});
  }
  return c;
}

const Corpus& GetCorpus(const std::string& name) {
  static std::map<std::string, Corpus> corpora;
  static Bytes text, binary;
  auto it = corpora.find(name);
  if (it != corpora.end()) return it->second;
  if (name != "text" && binary.empty()) binary = BinaryInput();
  if ((name == "text" || name == "small") && text.empty()) text = TextInput();
  Corpus& c = corpora[name];
  if (name == "text")
    c = {text, RawDeflate(text, 9), {}};
  else if (name == "binary")
    c = {binary, RawDeflate(binary, 9), {}};
  else if (name == "stored")
    c = {binary, RawDeflate(binary, 0), {}};
  else
    c = SmallPieces(text, binary);
  fprintf(stderr, "%-7s %10zu bytes -> %10zu bytes", name.c_str(), c.plain.size(), c.stream.size());
  if (!c.pieces.empty()) fprintf(stderr, " in %zu streams", c.pieces.size());
  fprintf(stderr, "\n");
  return c;
}

// Calls decode(stream, streamSize, out, outSize) for every stream of `c`.
template <typename Decode>
bool DecodeAll(const Corpus& c, Bytes& out, Decode decode) {
  return DecodeStreams(c.stream, c.pieces, out, decode);
}

void InflateSfx(benchmark::State& state, const char* name) {
  const Corpus& c = GetCorpus(name);
  Bytes out(c.plain.size());
  ResetInflateState(Window);
  for (auto _ : state) {
    bool ok = DecodeAll(
        c, out, [](const unsigned char* in, size_t inSize, unsigned char* to, size_t toSize) {
          return InflateInMemory(in, (uint32_t)inSize, to, (uint32_t)toSize) == 0;
        });
    if (!ok) state.SkipWithError("decoder failed");
    benchmark::DoNotOptimize(out.data());
  }
  if (out != c.plain) state.SkipWithError("decoder output differs");
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.plain.size());
}

void InflateSfxFile(benchmark::State& state, const char* name) {
  const Corpus& c = GetCorpus(name);
  Bytes out(c.plain.size());
  ResetInflateState(Window);
  for (auto _ : state) {
    bool ok = DecodeAll(c, out, InflateFileStream);
    if (!ok) state.SkipWithError("decoder failed");
    benchmark::DoNotOptimize(out.data());
  }
  if (out != c.plain) state.SkipWithError("decoder output differs");
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.plain.size());
}

void InflateZlib(benchmark::State& state, const char* name) {
  const Corpus& c = GetCorpus(name);
  Bytes out(c.plain.size());
  z_stream z;
  memset(&z, 0, sizeof z);
  inflateInit2(&z, -15);
  for (auto _ : state) {
    bool ok = DecodeAll(
        c, out, [&z](const unsigned char* in, size_t inSize, unsigned char* to, size_t toSize) {
          inflateReset(&z);
          z.next_in = const_cast<unsigned char*>(in);
          z.avail_in = (uInt)inSize;
          z.next_out = to;
          z.avail_out = (uInt)toSize;
          return inflate(&z, Z_FINISH) == Z_STREAM_END;
        });
    if (!ok) state.SkipWithError("zlib failed");
    benchmark::DoNotOptimize(out.data());
  }
  inflateEnd(&z);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.plain.size());
}

void InflateLibdeflate(benchmark::State& state, const char* name) {
  const Corpus& c = GetCorpus(name);
  Bytes out(c.plain.size());
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    bool ok = DecodeAll(
        c, out, [d](const unsigned char* in, size_t inSize, unsigned char* to, size_t toSize) {
          size_t actual = 0;
          return libdeflate_deflate_decompress(d, in, inSize, to, toSize, &actual) ==
                 LIBDEFLATE_SUCCESS;
        });
    if (!ok) state.SkipWithError("libdeflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  libdeflate_free_decompressor(d);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.plain.size());
}

// `folding` chooses the kernel: the carry-less-multiply path where the
// processor has it, or the table path.
void CrcSfx(benchmark::State& state, bool folding) {
  const Bytes& data = GetCorpus("binary").plain;
  BuildCrcTable();
  if (folding && !CrcFolding) {
    state.SkipWithError("no carry-less multiplication on this processor");
    return;
  }
  UseCrcFolding(folding);
  uint32_t crc = 0;
  for (auto _ : state) {
    crc = 0xFFFFFFFFu;
    // In blocks of WriteBuffer's size, as the output sink folds them.
    for (size_t at = 0; at < data.size(); at += IO_BLOCK_SIZE)
      crc = CrcBlock(crc, data.data() + at,
                     (uint32_t)std::min<size_t>(IO_BLOCK_SIZE, data.size() - at));
    benchmark::DoNotOptimize(crc);
  }
  BuildCrcTable();
  if (~crc != crc32(0, data.data(), (uInt)data.size())) state.SkipWithError("CRC differs");
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
}

void CrcZlib(benchmark::State& state) {
  const Bytes& data = GetCorpus("binary").plain;
  for (auto _ : state) {
    uLong crc = 0;
    for (size_t at = 0; at < data.size(); at += IO_BLOCK_SIZE)
      crc = crc32(crc, data.data() + at, (uInt)std::min<size_t>(IO_BLOCK_SIZE, data.size() - at));
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
}

void CrcLibdeflate(benchmark::State& state) {
  const Bytes& data = GetCorpus("binary").plain;
  for (auto _ : state) {
    uint32_t crc = 0;
    for (size_t at = 0; at < data.size(); at += IO_BLOCK_SIZE)
      crc = libdeflate_crc32(crc, data.data() + at,
                             std::min<size_t>(IO_BLOCK_SIZE, data.size() - at));
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
}

// Keeps each benchmark's throughput for the ratio table: the median when
// the runs are repeated (--benchmark_repetitions), else the one run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("bytes_per_second");
      if (it == run.counters.end() || run.error_occurred) continue;
      std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median" : !medians.count(name))
        rates[name] = it->second.value;
      if (run.run_type == Run::RT_Aggregate) medians.insert(name);
    }
  }
  std::set<std::string> medians;
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The decoder's fast paths depend on the register width: say which one
  // these figures are for.
  benchmark::AddCustomContext("word size", std::to_string(sizeof(void*) * 8) + "-bit");
  for (const char* name : {"text", "binary", "stored", "small"}) {
    benchmark::RegisterBenchmark((std::string("Inflate/sfx/") + name).c_str(), InflateSfx, name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Inflate/sfx-file/") + name).c_str(), InflateSfxFile,
                                 name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Inflate/zlib/") + name).c_str(), InflateZlib, name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Inflate/libdeflate/") + name).c_str(),
                                 InflateLibdeflate, name)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("Crc32/sfx", CrcSfx, true)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Crc32/sfx-table", CrcSfx, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Crc32/zlib", CrcZlib)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Crc32/libdeflate", CrcLibdeflate)->Unit(benchmark::kMillisecond);

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  printf("\n%-22s %12s %12s %12s\n", "", "MB/s", "vs zlib", "vs libdeflate");
  auto rate = [&](const std::string& n) {
    auto it = reporter.rates.find(n);
    return it == reporter.rates.end() ? 0.0 : it->second;
  };
  for (const char* name : {"text", "binary", "stored", "small"}) {
    double sfx = rate(std::string("Inflate/sfx/") + name);
    double file = rate(std::string("Inflate/sfx-file/") + name);
    double zlib = rate(std::string("Inflate/zlib/") + name);
    double lib = rate(std::string("Inflate/libdeflate/") + name);
    printf("%-22s %12.1f %11.2fx %11.2fx\n", (std::string("inflate ") + name).c_str(), sfx / 1e6,
           zlib ? sfx / zlib : 0.0, lib ? sfx / lib : 0.0);
    printf("%-22s %12.1f %11.2fx %11.2fx\n", (std::string("  file mode ") + name).c_str(),
           file / 1e6, zlib ? file / zlib : 0.0, lib ? file / lib : 0.0);
    printf("%-22s %12.1f\n", (std::string("  zlib ") + name).c_str(), zlib / 1e6);
    printf("%-22s %12.1f\n", (std::string("  libdeflate ") + name).c_str(), lib / 1e6);
  }
  double crcZlib = rate("Crc32/zlib"), crcLib = rate("Crc32/libdeflate");
  for (const char* name : {"sfx", "sfx-table"}) {
    double crc = rate(std::string("Crc32/") + name);
    printf("%-22s %12.1f %11.2fx %11.2fx\n", (std::string("crc32 ") + name).c_str(), crc / 1e6,
           crcZlib ? crc / crcZlib : 0.0, crcLib ? crc / crcLib : 0.0);
  }
  printf("%-22s %12.1f\n", "  zlib crc32", crcZlib / 1e6);
  printf("%-22s %12.1f\n", "  libdeflate crc32", crcLib / 1e6);
  benchmark::Shutdown();
  return 0;
}
