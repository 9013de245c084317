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

// Another image's pool data, or none for the program's own (zero-filled,
// so that the stub carries no initialised data for it).
static const PoolImage* OtherPool;
static const PoolImage OwnPool = {PoolOffsets, PoolStream, PasswordTemplateStream};

void UsePoolImage(const PoolImage* image) { OtherPool = image; }

static const PoolImage* LoadedPool() { return OtherPool ? OtherPool : &OwnPool; }

const unsigned char* PasswordTemplateData() { return LoadedPool()->passwordStream; }

// Where the main dialog's template begins in the installed pool, once every
// entry has been found inside it; 0 when one is not. The offsets table is
// data of the image like the stream, and a lookup trusts it: the texts must
// lie in front of the template and end there (the last one with its
// terminator right before it), and the template's copy for the dialog must
// stay inside the block.
static uint32_t CheckPoolOffsets() {
  uint32_t templateAt = (uint32_t)(PoolText(POOL_TEMPLATE_ENTRY) - BaseState.MessagePool);
  if (templateAt > POOL_BLOCK_SIZE - DIALOG_BLOCK_SIZE) return 0;
  for (int entry = 0; entry < POOL_TEMPLATE_ENTRY; entry++) {
    if ((uint32_t)(PoolText(entry) - BaseState.MessagePool) >= templateAt) return 0;
  }
  return BaseState.MessagePool[templateAt - 1] ? 0 : templateAt;
}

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

  char* pool = static_cast<char*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, POOL_BLOCK_SIZE));
  if (pool) memcpy(pool, work, POOL_BLOCK_SIZE);
  LocalFree(work);
  if (!pool) FatalHeaderCorrupt();
  InstallMessagePool(pool, LoadedPool()->offsets);

  uint32_t templateAt = CheckPoolOffsets();
  if (!templateAt) {
    ReleaseMessagePool();
    FatalHeaderCorrupt();
  }
  // Only the texts are in the OEM code page; the template behind them is not.
  OemToCharBuffA(pool, pool, templateAt);
}

void LoadMessagePool() { LoadMessagePoolFrom(LoadedPool()->stream, PoolStreamSize); }
