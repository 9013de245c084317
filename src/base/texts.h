// The program's texts and the buffer its messages are formatted in. The
// texts live in the message pool, which start-up decompresses and hands
// over here; every layer reads them through PoolText.
#ifndef SFX_BASE_TEXTS_H
#define SFX_BASE_TEXTS_H

#include <stdint.h>

#include "base/base_state.h"

// TEXT_<name> for every text, generated from the texts' source when the
// build is configured.
#include "text_ids.h"

// The sizes the pool's generator checks the texts and templates against.
enum {
  POOL_ENTRIES = 54,         // entries 0 to 53; the table has 55 values
  POOL_BLOCK_SIZE = 5619,    // working and lasting block
  POOL_GUARD_OFFSET = 5617,  // two guard bytes: 0xDE 0xAD
  POOL_TEMPLATE_ENTRY = 53,  // the main dialog template
  DIALOG_BLOCK_SIZE = 1024,  // bytes copied from entry 53 for the dialog
  PASSWORD_TEMPLATE_BLOCK_SIZE = 600,
  MESSAGE_BUFFER_SIZE = 500,
};

// Generated at build time from the texts and templates of the project.
extern const uint32_t PoolOffsets[POOL_ENTRIES + 1];

// The decompressed pool is BaseState.MessagePool, none before loading.

// Keeps `pool` (a GlobalAlloc block of POOL_BLOCK_SIZE bytes) as the pool,
// its entries at `offsets` (POOL_ENTRIES + 1 values).
void InstallMessagePool(char* pool, const uint32_t* offsets);
char* PoolText(int entry);  // valid once the pool is installed
void ReleaseMessagePool();  // and forgets it

// MESSAGE_BUFFER_SIZE bytes for formatted messages (BaseState.MessageBuffer),
// or none before TakeMessageBuffer and after ReleaseMessageBuffer.
int TakeMessageBuffer();  // 0 when there is no memory for it
void ReleaseMessageBuffer();

#endif
