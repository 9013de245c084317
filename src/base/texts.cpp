// The installed message pool and the message buffer.
#include "base/texts.h"

#include "platform/platform.h"

char* MessagePool;
char* MessageBuffer;

static const uint32_t* PoolEntryOffsets;  // the installed pool's offsets table

void InstallMessagePool(char* pool, const uint32_t* offsets) {
  MessagePool = pool;
  PoolEntryOffsets = offsets;
}

char* PoolText(int entry) { return MessagePool + PoolEntryOffsets[entry]; }

void ReleaseMessagePool() {
  if (MessagePool) GlobalFree(MessagePool);
  MessagePool = 0;
}

int TakeMessageBuffer() {
  MessageBuffer = static_cast<char*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, MESSAGE_BUFFER_SIZE));
  return MessageBuffer != 0;
}

void ReleaseMessageBuffer() {
  if (MessageBuffer) GlobalFree(MessageBuffer);
  MessageBuffer = 0;
}
