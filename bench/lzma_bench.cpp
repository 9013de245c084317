// LZMA decoding throughput: the stub's decoder (method 14) against liblzma's
// raw LZMA1 decoder on the same streams. Not part of the test suite; run
// build/<dir>/sfx_lzma_bench.
//
// The stub's decoder runs in memory mode (Lzma/sfx) and in file mode
// (Lzma/sfx-file: the stream arrives in pieces of 64 KiB, the output leaves
// through a sink that only counts it, the dictionary is taken per entry).
//
// Inputs, built when first asked for, from what the machine has, up to
// 16 MiB each, compressed by liblzma at preset 6 (lc 3, lp 0, pb 2, an
// 8 MiB dictionary, with the end marker):
//   text    the text files under /usr/share/doc and /usr/share/common-licenses
//   binary  ELF files from /usr/bin
#include <benchmark/benchmark.h>
#include <lzma.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bench_files.h"
#include "codec/lzma.h"

namespace {

typedef std::vector<unsigned char> Bytes;
const size_t InputLimit = 16u << 20;

bool LooksLikeText(const Bytes& b) {
  for (unsigned char c : b)
    if (c < 9 || (c > 13 && c < 32)) return false;
  return !b.empty();
}

Bytes Gather(const std::vector<std::string>& folders, bool text) {
  Bytes all;
  for (const std::string& folder : folders) {
    std::vector<std::string> files;
    ListFiles(folder, &files);
    std::sort(files.begin(), files.end());  // the same input on every run
    for (const std::string& path : files) {
      Bytes b;
      if (!ReadWhole(path, &b)) continue;
      bool elf = b.size() > 4 && memcmp(b.data(),
                                        "\x7f"
                                        "ELF",
                                        4) == 0;
      if (text ? !LooksLikeText(b) : !elf) continue;
      all.insert(all.end(), b.begin(), b.end());
      if (all.size() >= InputLimit) {
        all.resize(InputLimit);
        return all;
      }
    }
  }
  return all;
}

struct Input {
  Bytes data;
  Bytes entry;  // header and stream, as a method-14 entry holds them
};

const Input& GetInput(const std::string& kind) {
  static std::map<std::string, Input> inputs;
  auto found = inputs.find(kind);
  if (found != inputs.end()) return found->second;
  Input& in = inputs[kind];
  in.data = kind == "text" ? Gather({"/usr/share/doc", "/usr/share/common-licenses"}, true)
                           : Gather({"/usr/bin"}, false);
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  options.dict_size = 8u << 20;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, filters) != LZMA_OK) abort();
  unsigned char props = (unsigned char)((options.pb * 5 + options.lp) * 9 + options.lc);
  in.entry = {16, 2, 5, 0, props, 0, 0, 0x80, 0};  // dictionary 8 MiB
  size_t start = in.entry.size();
  in.entry.resize(start + in.data.size() + in.data.size() / 2 + 65536);
  stream.next_in = in.data.data();
  stream.avail_in = in.data.size();
  stream.next_out = in.entry.data() + start;
  stream.avail_out = in.entry.size() - start;
  if (lzma_code(&stream, LZMA_FINISH) != LZMA_STREAM_END) abort();
  in.entry.resize(in.entry.size() - stream.avail_out);
  lzma_end(&stream);
  return in;
}

// ---- the decoder's surroundings in file mode ----

const Bytes* FileEntry;
size_t FileAt;
uint64_t FileOut;

uint32_t ReadPiece(const unsigned char** piece) {
  size_t size = std::min<size_t>(65536, FileEntry->size() - FileAt);
  *piece = FileEntry->data() + FileAt;
  FileAt += size;
  return (uint32_t)size;
}
void CountOutput(const unsigned char*, uint32_t count) { FileOut += count; }
unsigned char* TakeDictionary(uint32_t size) { return (unsigned char*)malloc(size); }
void ReleaseDictionary(unsigned char* block) { free(block); }
const LzmaIo BenchIo = {ReadPiece, CountOutput, TakeDictionary, ReleaseDictionary};

void BM_Sfx(benchmark::State& state, const char* kind) {
  const Input& in = GetInput(kind);
  Bytes out(in.data.size());
  for (auto _ : state) {
    int result = LzmaInMemory(in.entry.data(), (uint32_t)in.entry.size(), out.data(),
                              (uint32_t)out.size(), (uint32_t)in.data.size(), 1);
    if (result) state.SkipWithError("the decoder failed");
  }
  if (out != in.data) state.SkipWithError("output differs");
  state.SetBytesProcessed(state.iterations() * in.data.size());
}

void BM_SfxFile(benchmark::State& state, const char* kind) {
  const Input& in = GetInput(kind);
  for (auto _ : state) {
    FileEntry = &in.entry;
    FileAt = 0;
    FileOut = 0;
    if (LzmaDecode(&BenchIo, (uint32_t)in.data.size(), 1) || FileOut != in.data.size())
      state.SkipWithError("the decoder failed");
  }
  state.SetBytesProcessed(state.iterations() * in.data.size());
}

void BM_Liblzma(benchmark::State& state, const char* kind) {
  const Input& in = GetInput(kind);
  Bytes out(in.data.size());
  for (auto _ : state) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.dict_size = 8u << 20;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK) state.SkipWithError("liblzma failed");
    stream.next_in = in.entry.data() + SFX_LZMA_HEADER_SIZE;
    stream.avail_in = in.entry.size() - SFX_LZMA_HEADER_SIZE;
    stream.next_out = out.data();
    stream.avail_out = out.size();
    lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
    lzma_end(&stream);
    if (ret != LZMA_STREAM_END) state.SkipWithError("liblzma failed");
  }
  state.SetBytesProcessed(state.iterations() * in.data.size());
}

}  // namespace

BENCHMARK_CAPTURE(BM_Sfx, text, "text")->Name("Lzma/sfx/text")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SfxFile, text, "text")
    ->Name("Lzma/sfx-file/text")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Liblzma, text, "text")
    ->Name("Lzma/liblzma/text")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sfx, binary, "binary")->Name("Lzma/sfx/binary")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SfxFile, binary, "binary")
    ->Name("Lzma/sfx-file/binary")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Liblzma, binary, "binary")
    ->Name("Lzma/liblzma/binary")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
