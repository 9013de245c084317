// The compressed message pool: every text of the program, the two command
// line keywords and the main dialog template, decompressed once at start-up.
#ifndef SFX_STARTUP_MESSAGE_POOL_H
#define SFX_STARTUP_MESSAGE_POOL_H

#include <stdint.h>

enum {
  POOL_ENTRIES = 53,           // entries 0 to 52; the table has 54 values
  POOL_BLOCK_SIZE = 5619,      // working and lasting block
  POOL_GUARD_OFFSET = 5617,    // two guard bytes: 0xDE 0xAD
  POOL_TEMPLATE_ENTRY = 52,    // the main dialog template
  DIALOG_BLOCK_SIZE = 1024,    // bytes copied from entry 52 for the dialog
  PASSWORD_TEMPLATE_BLOCK_SIZE = 600,
};

// Generated at build time from the texts and templates of the project.
extern const uint32_t PoolOffsets[POOL_ENTRIES + 1];
extern const unsigned char PoolStream[];
extern const uint32_t PoolStreamSize;
extern const unsigned char PasswordTemplateStream[];
extern const uint32_t PasswordTemplateStreamSize;

extern char* MessagePool;  // the decompressed pool, or none before loading

void LoadMessagePool();
// LoadMessagePool on another stream; failures are FatalHeaderCorrupt.
void LoadMessagePoolFrom(const unsigned char* stream, uint32_t size);
char* PoolText(int entry);  // valid once the pool is loaded
void ReleaseMessagePool();  // and forgets it

#endif
