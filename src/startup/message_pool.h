// The compressed message pool: every text of the program, the two command
// line keywords and the main dialog template, decompressed once at start-up.
#ifndef SFX_STARTUP_MESSAGE_POOL_H
#define SFX_STARTUP_MESSAGE_POOL_H

#include <stdint.h>

#include "base/texts.h"

// Generated at build time from the texts and templates of the project.
extern const unsigned char PoolStream[];
extern const uint32_t PoolStreamSize;
extern const unsigned char PasswordTemplateStream[];
extern const uint32_t PasswordTemplateStreamSize;

void LoadMessagePool();
// LoadMessagePool on another stream; failures are FatalHeaderCorrupt.
void LoadMessagePoolFrom(const unsigned char* stream, uint32_t size);

#endif
