// The message pool: every text of the program and the main dialog template,
// stored as one raw Deflate stream and decompressed once at start-up by the
// program's own decoder in memory mode.
#include "startup/message_pool.h"

#include <string.h>

#include "archive/buffering.h"
#include "base/fatal.h"
#include "platform/platform.h"

enum {
  GUARD_FIRST = 0xDE,
  GUARD_SECOND = 0xAD,
};
static_assert(POOL_GUARD_OFFSET + 2 == POOL_BLOCK_SIZE, "the guard bytes end the block");

void LoadMessagePoolFrom(const unsigned char* stream, uint32_t size) {
  unsigned char* work = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, POOL_BLOCK_SIZE));
  if (!work) FatalHeaderCorrupt();
  work[POOL_GUARD_OFFSET] = GUARD_FIRST;
  work[POOL_GUARD_OFFSET + 1] = GUARD_SECOND;

  // The decoder writes nothing past the pool's room in front of the guard
  // bytes: output that would reach them makes it fail. Any failure of the
  // decoder means a damaged pool, which would show damaged texts.
  int result = InflateInMemory(stream, size, work, POOL_GUARD_OFFSET);
  if (result != 0 || work[POOL_GUARD_OFFSET] != GUARD_FIRST ||
      work[POOL_GUARD_OFFSET + 1] != GUARD_SECOND) {
    LocalFree(work);
    FatalHeaderCorrupt();
  }

  // Only the texts are in the OEM code page; the template behind them is not.
  char* texts = reinterpret_cast<char*>(work);
  OemToCharBuffA(texts, texts, PoolOffsets[POOL_TEMPLATE_ENTRY]);

  char* pool = static_cast<char*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, POOL_BLOCK_SIZE));
  if (!pool) {
    LocalFree(work);
    FatalHeaderCorrupt();
  }
  memcpy(pool, work, POOL_BLOCK_SIZE);
  InstallMessagePool(pool);
  LocalFree(work);
}

void LoadMessagePool() { LoadMessagePoolFrom(PoolStream, PoolStreamSize); }
