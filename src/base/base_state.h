// The base layer's process-wide record: the abort point and the window
// that owns every message box (abort.cpp), the installed message pool and
// the message buffer (texts.cpp). Defined in abort.cpp; each field is
// written only by the routines of the file named beside it.
#ifndef SFX_BASE_BASE_STATE_H
#define SFX_BASE_BASE_STATE_H

#include <stdint.h>

#include "platform/platform.h"

struct BaseStateRecord {
  // abort.cpp. AbortCode is the code of the last jump to the abort point
  // (JumpToAbortPoint and the fatal helpers). MainDialog is the main dialog
  // once it exists, the owner of every message box; none before. Set by the
  // dialog itself when it opens (SetMainDialog).
  int AbortCode;
  HWND MainDialog;

  // texts.cpp. The decompressed pool, or none before loading
  // (InstallMessagePool, ReleaseMessagePool), and the offsets of its
  // entries.
  char* MessagePool;
  const uint32_t* PoolEntryOffsets;
  // MESSAGE_BUFFER_SIZE bytes for formatted messages, or none before
  // TakeMessageBuffer and after ReleaseMessageBuffer (the text in it: any
  // layer that formats a message).
  char* MessageBuffer;

  // message_box.cpp (SetMessageMode, from the command line). Silent: no
  // message box is shown; LogPath: the deployment log, or none.
  int Silent;
  const char* LogPath;

  // abort.cpp. The most recent arming place: armed (by SFX_SETJMP) in the
  // arming routine's own frame, saved and restored by SaveAbortPoint and
  // RestoreAbortPoint. Last, so that the small fields above lie near the
  // record's start.
  SfxJmpBuf AbortPoint;
};
extern BaseStateRecord BaseState;

#endif
