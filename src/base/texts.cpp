// The installed message pool and the message buffer.
#include "base/texts.h"

#include "platform/platform.h"

void InstallMessagePool(char* pool, const uint32_t* offsets) {
  BaseState.MessagePool = pool;
  BaseState.PoolEntryOffsets = offsets;
}

// An entry's text starts at its offset, PoolEntryOffsets[entry] bytes into the pool block.
char* PoolText(int entry) { return BaseState.MessagePool + BaseState.PoolEntryOffsets[entry]; }

void ReleaseMessagePool() {
  if (BaseState.MessagePool) GlobalFree(BaseState.MessagePool);
  // Cleared after freeing, so a second release, or one before any install, does nothing.
  BaseState.MessagePool = 0;
}

int TakeMessageBuffer() {
  // Zero-filled, so the buffer holds an empty text until a message is formatted into it.
  BaseState.MessageBuffer =
      static_cast<char*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, MESSAGE_BUFFER_SIZE));
  return BaseState.MessageBuffer != 0;
}

void ReleaseMessageBuffer() {
  if (BaseState.MessageBuffer) GlobalFree(BaseState.MessageBuffer);
  BaseState.MessageBuffer = 0;
}
