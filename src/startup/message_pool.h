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

// The pool's data in the loaded image: the offsets table, the pool's stream
// and the password template's stream (of the sizes above). The program
// uses its own copies; a tool that runs the program of another image
// (sfxrun) hands over that image's copies before it starts the program.
struct PoolImage {
  const uint32_t* offsets;
  const unsigned char* stream;
  const unsigned char* passwordStream;
};
void UsePoolImage(const PoolImage* image);  // none: the program's own copies
const unsigned char* PasswordTemplateData();

void LoadMessagePool();
// LoadMessagePool on another stream; failures are FatalHeaderCorrupt.
void LoadMessagePoolFrom(const unsigned char* stream, uint32_t size);

#endif
