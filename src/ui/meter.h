// The progress meter control, window class "Meter".
#ifndef SFX_UI_METER_H
#define SFX_UI_METER_H

#include "platform/platform.h"
#include "startup/dialog_host.h"
#include "ui/dialog_ids.h"

enum {
  METER_CAPTION_SIZE = 100,  // the caption is cut to 99 characters
  METER_RANGE_INDEX = 0,     // window words: range and position
  METER_POS_INDEX = 2,
  METER_EXTRA_BYTES = 4,
  METER_FONT_POINTS = 6,
  METER_FONT_CHARSET = 128,
};

enum { METER_FONT_RESTORE = 0, METER_FONT_CREATE = 1 };  // SelectMeterFont modes

// RegisterMeterClass: see startup/dialog_host.h.
LRESULT CALLBACK MeterWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Create mode: makes the paint font, selects it and answers the font it
// displaced (none when the font could not be made). Restore mode: selects
// `oldFont` back, deletes the paint font and answers none.
HFONT SelectMeterFont(HDC dc, HFONT oldFont, int mode);

#endif
