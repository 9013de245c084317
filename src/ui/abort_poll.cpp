// Abort polling during a run: drains the message queue after every output
// write, keeps the wait cursor up, dispatches painting and timers, and turns
// a click or key press aimed at the main dialog into a question.
#include "archive/run_host.h"
#include "base/abort.h"
#include "base/message_box.h"
#include "base/texts.h"
#include "platform/platform.h"
#include "startup/driver.h"

// Whether the message's window is the main dialog or one of its controls.
static int AimedAtDialog(HWND window) {
  return window && BaseState.MainDialog &&
         (window == BaseState.MainDialog || GetParent(window) == BaseState.MainDialog);
}

int PollAbort() {
  MSG message;
  while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
    switch (message.message) {
      case WM_MOUSEMOVE:
      case WM_NCMOUSEMOVE:
        // The window under the mouse may have put its class cursor up.
        SetCursor(DriverState.WaitCursor);
        continue;
      case WM_KEYDOWN:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_NCLBUTTONDOWN:
      case WM_NCLBUTTONDBLCLK: break;
      case WM_CHAR:
        if (!(message.lParam & 0x80000000u)) continue;
        break;
      default:
        TranslateMessage(&message);
        DispatchMessageA(&message);
        continue;
    }
    if (!AimedAtDialog(message.hwnd)) continue;
    // Never silent in practice: a silent run has no window to click on.
    return ShowMessage(BaseState.MainDialog, PoolText(TEXT_ABORT_QUESTION), SfxCaption,
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO) == IDYES;
  }
  return 0;
}
