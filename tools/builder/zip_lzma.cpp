// The LZMA side of the builder, through liblzma's LZMA1 coder: the
// "extended" filter, whose encoder can leave the end marker out and whose
// decoder checks a stream against the size the archive gives.
#include "zip_lzma.h"

#include <algorithm>
#include <cstdio>
#include <lzma.h>
#include <vector>

namespace {

// 64 KiB: the size of the output buffer, and the largest input piece read per step while
// unpacking.
const size_t OUT_PIECE = 1u << 16;

// Starts from preset 9 with the extreme flag and then replaces its dictionary with the caller's
// size.
lzma_options_lzma StrongestOptions(uint32_t dictionary) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, 9 | LZMA_PRESET_EXTREME))
    throw BuildError("cannot set up the LZMA compressor");
  options.dict_size = dictionary;
  options.ext_flags = 0;  // no end marker
  options.ext_size_low = options.ext_size_high = UINT32_MAX;
  return options;
}

// The 9 bytes in front of the stream.
Bytes EntryHeader(const lzma_options_lzma& options) {
  // Two liblzma version bytes come first, then 5 as a 16-bit little-endian count of property
  // bytes; with the properties byte and the 4-byte dictionary, that makes 9.
  Bytes header{LZMA_VERSION_MAJOR, LZMA_VERSION_MINOR, 5, 0};
  // lc, lp and pb are packed into one byte; for example, pb 2, lp 0 and lc 3 give (2*5+0)*9+3 =
  // 93.
  header.push_back(uint8_t((options.pb * 5 + options.lp) * 9 + options.lc));
  PutLe32(header, options.dict_size);
  return header;
}

}  // namespace

// A small entry gets a dictionary only as large as itself, but never below LZMA_DICTIONARY_MIN; a
// large one gets the limit.
uint32_t LzmaDictionaryFor(uint64_t size, uint32_t limit) {
  uint64_t d = std::min<uint64_t>(size, limit);
  return uint32_t(std::max<uint64_t>(d, LZMA_DICTIONARY_MIN));
}

struct LzmaPacker::State {
  lzma_stream stream = LZMA_STREAM_INIT;
  Sink sink;
  std::vector<uint8_t> out = std::vector<uint8_t>(OUT_PIECE);
  // The coder is freed even when the constructor throws after the stream was set up.
  ~State() { lzma_end(&stream); }
};

LzmaPacker::LzmaPacker(uint32_t dictionary, Sink sink) : state_(new State) {
  state_->sink = std::move(sink);
  lzma_options_lzma options = StrongestOptions(dictionary);
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_ret status = lzma_raw_encoder(&state_->stream, filters);
  if (status == LZMA_MEM_ERROR)
    throw BuildError(
        "not enough memory for the LZMA compressor (about 11.5 times the dictionary, " +
        std::to_string(dictionary >> 20) + " MiB; --lzma-dict sets a smaller one)");
  if (status != LZMA_OK) throw BuildError("cannot set up the LZMA compressor");
  Bytes header = EntryHeader(options);
  // The 9-byte header reaches the sink before any compressed byte.
  state_->sink(header.data(), header.size());
}

LzmaPacker::~LzmaPacker() = default;

void LzmaPacker::Feed(const uint8_t* data, size_t n) {
  lzma_stream& s = state_->stream;
  s.next_in = data;
  s.avail_in = n;
  // An empty piece finishes the stream, so it must be fed exactly once, at the end.
  lzma_action action = n == 0 ? LZMA_FINISH : LZMA_RUN;
  for (;;) {
    s.next_out = state_->out.data();
    s.avail_out = state_->out.size();
    lzma_ret status = lzma_code(&s, action);
    if (status != LZMA_OK && status != LZMA_STREAM_END)
      throw BuildError("the LZMA compressor failed (" + std::to_string(int(status)) + ")");
    size_t made = state_->out.size() - s.avail_out;
    if (made) state_->sink(state_->out.data(), made);
    if (status == LZMA_STREAM_END) return;
    // A full output buffer may leave coded bytes pending, so the loop goes on until the input is
    // used up and the buffer is not filled.
    if (action == LZMA_RUN && s.avail_in == 0 && s.avail_out != 0) return;
  }
}

Bytes LzmaPack(const uint8_t* data, size_t size, uint32_t dictionary) {
  Bytes packed;
  packed.reserve(size / 2 + 64);
  LzmaPacker packer(dictionary,
                    [&](uint8_t* p, size_t n) { packed.insert(packed.end(), p, p + n); });
  // Empty input is skipped, since an empty Feed would finish the stream here and again on the next
  // line.
  if (size) packer.Feed(data, size);
  packer.Feed(nullptr, 0);
  return packed;
}

std::string UnpackLzma(const ByteSource& zip, uint64_t at, uint64_t size, uint16_t flags,
                       uint64_t uncompressed,
                       const std::function<void(const uint8_t*, size_t)>& take) {
  if (size < ZIP_LZMA_HEADER_SIZE) return "its LZMA data ends inside its header";
  uint8_t header[ZIP_LZMA_HEADER_SIZE];
  zip.ReadAt(at, header, sizeof header);
  if (ReadLe16(header + 2) != 5)
    return "its LZMA header gives " + std::to_string(ReadLe16(header + 2)) +
           " property bytes, not 5";
  unsigned props = header[4];
  // pb, lp and lc range over 5, 5 and 9 values, so a valid byte is below 225.
  if (props >= 9 * 5 * 5) return "its LZMA properties are invalid";
  unsigned lc = props % 9, lp = props / 9 % 5;
  if (lc + lp > LZMA_LCLP_MAX)
    return "its LZMA properties use lc + lp = " + std::to_string(lc + lp) +
           "; the self-extractor takes at most 4";
  uint32_t dictionary = ReadLe32(header + 5);

  lzma_options_lzma options{};
  options.lc = lc;
  options.lp = lp;
  options.pb = props / 45;
  options.dict_size = std::max<uint32_t>(dictionary, LZMA_DICTIONARY_MIN);
  // The stub stops at the entry's size and takes a marker right there, even
  // unpromised; a promised one must be there (the size is then compared
  // below).
  options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  // When the end-marker flag is set, the size is left unknown and the stream must end with a
  // marker; otherwise decoding stops at `uncompressed`.
  lzma_set_ext_size(options, (flags & ZIP_FLAG_LZMA_END_MARKER) ? UINT64_MAX : uncompressed);
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&s, filters) != LZMA_OK) return "the LZMA decoder cannot be set up";
  // lzma_end runs on every return path below.
  std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> done(&s, lzma_end);
  std::vector<uint8_t> in(size_t(std::min<uint64_t>(size, OUT_PIECE))), out(OUT_PIECE);
  uint64_t fed = ZIP_LZMA_HEADER_SIZE;
  lzma_ret status = LZMA_OK;
  while (status == LZMA_OK) {
    if (s.avail_in == 0 && fed < size) {
      size_t n = size_t(std::min<uint64_t>(size - fed, in.size()));
      zip.ReadAt(at + fed, in.data(), n);
      s.next_in = in.data();
      s.avail_in = n;
      fed += n;
    }
    s.next_out = out.data();
    s.avail_out = out.size();
    // LZMA_FINISH is used once every stored byte has been read, so a stream that needs more input
    // fails instead of waiting.
    status = lzma_code(&s, fed == size ? LZMA_FINISH : LZMA_RUN);
    // `take` is called on every pass, even with zero bytes.
    take(out.data(), out.size() - s.avail_out);
  }
  if (status != LZMA_STREAM_END) {
    char text[128];
    // The position counts from the start of the stored data, header included, minus the input not
    // yet consumed.
    std::snprintf(text, sizeof text, "its LZMA data is invalid at byte %llu of %llu",
                  (unsigned long long)(fed - s.avail_in), (unsigned long long)size);
    return text;
  }
  // An empty answer means success; any other text says why the entry cannot be unpacked.
  return "";
}
