// Controls of the headless dialog manager for tests and tools: the scripted
// dialog user, the virtual clock, the run-time probe that triggers steps
// during an extraction, the recorded painting and the state of the items.
// The system itself never includes this header.
#ifndef SFX_PLATFORM_HEADLESS_DIALOGS_CONTROL_H
#define SFX_PLATFORM_HEADLESS_DIALOGS_CONTROL_H

#include <stdint.h>

#include "platform/headless/headless_api.h"

// Back to no windows, no classes, no timers, an empty posted queue, clock 0,
// no steps, no probe, timers working. (HeadlessReset does this too.)
void HeadlessDialogsReset();

// --- The scripted dialog user ----------------------------------------------
// Queues one step; answers 0 for a step it does not understand. Items are
// named by number or by name: folder, overwrite, runafter, unzip (ok),
// close (cancel), help, about, archiver, browse, prompt, status, meter,
// password, dialog.
//
// Idle steps, taken in order by the innermost modal dialog whenever its
// message queue is empty:
//   set:ITEM=TEXT   types TEXT into an edit (cut to its limit, as typing is)
//   check:ITEM      ticks a check box (a click when it is not ticked)
//   uncheck:ITEM    the opposite
//   press:ITEM      clicks a button (refused when it is disabled or hidden)
//   enter           Enter: the default button's command
//   esc             Esc: IDCANCEL
//   wait:MS         lets MS milliseconds of the virtual clock pass
//   show:ITEM       writes the item's state into the transcript
// Run steps, with "@BYTES" behind them, wait until the progress probe
// answers at least BYTES and are then posted (in order) by PeekMessageA:
//   click:ITEM@N    left button down on the item (dialog: its client area;
//                   caption: its non-client area)
//   rclick:ITEM@N   right button down
//   key:ITEM@N      a key press (Enter) aimed at the item
//   move:ITEM@N     a mouse move over the item
//   altf4@N         Alt+F4 on the dialog (a system key)
//   wait:MS@N       lets MS milliseconds pass at that point of the run
//   show:ITEM@N     writes the item's state into the transcript then
// Settings, applied when queued:
//   pollms:MS       virtual milliseconds that pass with every PeekMessageA
//   boxms:MS        virtual milliseconds that pass while a message box is open
//   notimer         SetTimer fails from now on
int HeadlessQueueDialogStep(const char* step);
int HeadlessPendingDialogSteps();

// What the run steps compare their byte counts with (for example the
// extraction's output byte counter); none answers 0.
void HeadlessSetProgressProbe(uint32_t (*probe)());

// --- Message boxes -----------------------------------------------------------
// Called by MessageBoxA while its box is up: the box becomes the owner's
// last active popup, boxms of virtual time pass and due timer ticks are
// dispatched, as the box's own modal loop would.
void HeadlessMessageBoxLoop(HWND owner);

// --- The virtual clock ------------------------------------------------------
uint32_t HeadlessClockMs();
void HeadlessAdvanceClock(uint32_t ms);

// --- Item state -------------------------------------------------------------
// Of the innermost live dialog (or of the last one that ended, as it was
// when it ended). Null or -1 when there is no such item.
const char* HeadlessDialogItemText(int id);
int HeadlessDialogItemVisible(int id);
int HeadlessDialogItemEnabled(int id);
int HeadlessDialogItemChecked(int id);
long HeadlessDialogItemStyle(int id);
const char* HeadlessDialogTitle();
int HeadlessDialogDefaultId();

// --- Painting ---------------------------------------------------------------
// Drawing calls go into the event log of headless_control.h, for example
//   ExtTextOut id=201 x=108 y=1 options=6 rect=0,0,54,10 text="Unzipping a" fg=ffffff bg=000080
//   align=6 CreateFont height=-8 charset=128 face="MS Sans Serif"
void HeadlessFailTextExtent(int fail);  // GetTextExtentPoint32A fails
void HeadlessFailFonts(int fail);       // CreateFontIndirectA fails
int HeadlessLiveGdiObjects();           // fonts and display contexts not deleted

// --- The meter window without a dialog --------------------------------------
// Creates a window of a registered class as a child of no dialog, with its
// client size in pixels; for tests of a window procedure on its own.
HWND HeadlessCreateWindow(const char* className, int id, int width, int height);
void HeadlessDestroyWindow(HWND window);

#endif
