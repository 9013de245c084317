// LZMA entries: the decoder reads through RefillInput (which changes disks
// and decrypts) and writes through WriteDecoded (meter, declared size,
// CRC, abort polling); its dictionary is taken for the entry and given back
// after it, or by DiscardOutput when the run leaves in between.
#include "archive/entry_lzma.h"

#include "archive/buffering.h"
#include "archive/extract_state.h"
#include "archive/records.h"
#include "base/fatal.h"
#include "base/texts.h"
#include "codec/lzma.h"
#include "platform/platform.h"

enum {
  FLAG_LZMA_END_MARKER = 2,  // general-purpose flag bit 1: the stream ends with a marker
};

static uint32_t ReadLzmaInput(const unsigned char** piece) {
  unsigned char* at;
  uint32_t size = RefillInput(&at);
  *piece = at;
  return size;
}

// Set when the dictionary could not be had: the decoder answers 2 then too.
static int NoDictionary;

static unsigned char* TakeLzmaDictionary(uint32_t size) {
  unsigned char* block = static_cast<unsigned char*>(GlobalAlloc(GMEM_FIXED, size));
  NoDictionary = !block;
  return block;
}

static void ReleaseLzmaDictionary(unsigned char* block) { GlobalFree(block); }

static const LzmaIo LzmaEntryIo = {ReadLzmaInput, WriteDecoded, TakeLzmaDictionary,
                                   ReleaseLzmaDictionary};

int ExtractLzma() {
  // The decoder counts its output in 32 bits: an LZMA entry of 4 GiB or
  // more (ZIP64) is one this program cannot unpack.
  if (ExtractState.UncompressedSize > 0xFFFFFFFFu) ShowFatal(PoolText(TEXT_UNSUPPORTED_METHOD));
  uint32_t declared = (uint32_t)ExtractState.UncompressedSize;
  int endMarker = (ReadLe16(ExtractState.LocalHeader + LH_FLAGS) & FLAG_LZMA_END_MARKER) != 0;
  NoDictionary = 0;
  int result = LzmaDecode(&LzmaEntryIo, declared, endMarker);
  if (result == 2)
    ShowFatal(NoDictionary ? NotEnoughMemoryText : PoolText(TEXT_UNSUPPORTED_METHOD));
  if (result && LzmaState.OutputSize == declared) {
    // All the declared output came, but the stream goes on (or does not
    // end as it must): what came is written, then the run ends.
    EndEntryOutput();
    ArchiveDamaged();
  }
  return result;
}
