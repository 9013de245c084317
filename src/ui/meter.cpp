// The progress meter: a bar filled in proportion to a position within a
// range, with "Unzipping <name>" centred across it; the part of the caption
// over the filled bar is drawn in inverted colours.
#include "ui/meter.h"

#include "archive/entry.h"

static const char MeterClassName[] = "Meter";
static const char MeterFontFace[] = "MS Sans Serif";

void RegisterMeterClass(HINSTANCE instance) {
  WNDCLASSA meterClass;
  meterClass.style = CS_HREDRAW | CS_VREDRAW;
  meterClass.lpfnWndProc = MeterWndProc;
  meterClass.cbClsExtra = 0;
  meterClass.cbWndExtra = METER_EXTRA_BYTES;
  meterClass.hInstance = instance;
  meterClass.hIcon = NULL;
  meterClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
  meterClass.hbrBackground = NULL;  // painting covers the whole client area
  meterClass.lpszMenuName = NULL;
  meterClass.lpszClassName = MeterClassName;
  RegisterClassA(&meterClass);
}

HFONT SelectMeterFont(HDC dc, HFONT oldFont, int mode) {
  if (mode == METER_FONT_RESTORE) {
    if (oldFont) DeleteObject(SelectObject(dc, oldFont));
    return NULL;
  }
  HDC display = CreateDCA("DISPLAY", NULL, NULL, NULL);
  LOGFONTA description = {};
  lstrcpyA(description.lfFaceName, MeterFontFace);
  description.lfCharSet = METER_FONT_CHARSET;
  // Negative: a character height without internal leading.
  description.lfHeight = GetDeviceCaps(display, LOGPIXELSY) * -METER_FONT_POINTS / 72;
  HFONT font = CreateFontIndirectA(&description);
  DeleteDC(display);
  if (!font) return NULL;
  return (HFONT)SelectObject(dc, font);
}

static void SwapColours(HDC dc) {
  COLORREF previousText = SetTextColor(dc, GetBkColor(dc));
  SetBkColor(dc, previousText);
}

static void PaintMeter(HWND window) {
  int range = (int)SendMessageA(window, MM_GETRANGE, 0, 0);
  int position = (int)SendMessageA(window, MM_GETPOS, 0, 0);
  if (range == 0) {
    range = 1;
    position = 0;
  }
  char caption[UNZIPPING_TEXT_SIZE];
  FormatUnzipping(caption);
  caption[METER_CAPTION_SIZE - 1] = 0;
  int length = lstrlenA(caption);

  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  HFONT oldFont = SelectMeterFont(dc, NULL, METER_FONT_CREATE);
  SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHT));
  SetTextAlign(dc, TA_CENTER | TA_TOP);
  SwapColours(dc);

  RECT client;
  GetClientRect(window, &client);
  int width = client.right;
  int height = client.bottom;
  RECT filled;
  SetRect(&filled, 0, 0, width * position / range, height);

  // The caption's top lies a quarter of the spare height down; without a
  // measurement the filled part is left alone and the rest starts at the top.
  int x = width / 2;
  int y = 0;
  SIZE letter;
  if (GetTextExtentPoint32A(dc, "X", 1, &letter)) {
    y = (height - letter.cy) >> 2;
    ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &filled, caption, length, NULL);
  }

  RECT rest;
  SetRect(&rest, filled.right, 0, width, height);
  SwapColours(dc);
  ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &rest, caption, length, NULL);

  SelectMeterFont(dc, oldFont, METER_FONT_RESTORE);
  EndPaint(window, &paint);
}

static void StoreWord(HWND window, int index, WPARAM wParam) {
  SetWindowWord(window, index, (WORD)(wParam & 0xFFFF));
  InvalidateRect(window, NULL, FALSE);
  UpdateWindow(window);
}

LRESULT CALLBACK MeterWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      SendMessageA(window, MM_SETRANGE, 100, 0);
      SendMessageA(window, MM_SETPOS, 50, 0);
      return 0;
    case WM_PAINT: PaintMeter(window); return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case MM_SETRANGE: StoreWord(window, METER_RANGE_INDEX, wParam); return 0;
    case MM_GETRANGE: return (WORD)GetWindowWord(window, METER_RANGE_INDEX);
    case MM_SETPOS: StoreWord(window, METER_POS_INDEX, wParam); return 0;
    case MM_GETPOS: return (WORD)GetWindowWord(window, METER_POS_INDEX);
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
