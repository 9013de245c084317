// The entry points of a fuzz target, called by libFuzzer or by the replay
// driver over a saved corpus.
#ifndef SFX_FUZZ_TARGET_H
#define SFX_FUZZ_TARGET_H

#include <stddef.h>
#include <stdint.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);  // optional

#endif
