// Drawing for the headless dialog manager: device contexts with their
// colours, alignment and font, a fixed character cell for text extents, and
// every text output recorded in the event log, so that painting can be
// checked line by line.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/headless/dialogs_control.h"
#include "platform/headless/dialogs_internal.h"
#include "platform/headless/headless_internal.h"

namespace headless {
namespace {

// Every character is this many pixels wide whatever the font, so a text's extent is its length
// times 6: "Unzipping a" (11 characters) measures 66 pixels.
const int CHAR_WIDTH = 6;    // pixels per character of every font
// The height GetTextExtentPoint32A reports when the selected object is not a font made here, such
// as the stock font that every new context starts with.
const int CHAR_HEIGHT = 13;  // of the dialog font; a made font: its height + 2
// GetDeviceCaps reports this for LOGPIXELSX and LOGPIXELSY only; every other index gives 0.
const int SCREEN_DPI = 96;

// One device context, either from BeginPaint (window set) or from CreateDCA("DISPLAY") (window
// null). It starts with a white background, black text, TA_LEFT | TA_TOP and the stock font.
struct Context {
  Window* window;  // none for a display context
  COLORREF back, text;
  UINT align;
  HGDIOBJ font;  // the selected font
  // EndPaint or DeleteDC clears this. The entry stays in the vector so that later handles keep
  // their numbers, and ContextOf refuses the handle from then on.
  bool live;
};

struct Font {
  LOGFONTA description;
  bool live;
};

// Handles are 1-based positions and are not reused until ResetPaint clears the vectors: the first
// NewContext gives HDC 1, the second HDC 2, even after the first has ended.
std::vector<Context> Contexts;  // HDC n is Contexts[n - 1]
std::vector<Font> Fonts;        // HFONT n is Fonts[n - 1], offset below
// The first font made gets FONT_BASE + 1 and maps to Fonts[0]. STOCK_FONT lies below the base, so
// FontOf turns it down and DeleteObject can never delete it.
const uintptr_t FONT_BASE = 0x6D00000;
const uintptr_t STOCK_FONT = 0x6CFFFFF;
bool FailExtent = false;
bool FailFonts = false;

// Answers null for 0, for a number past the last context made and for a context that has already
// ended or been deleted.
Context* ContextOf(HDC dc) {
  uintptr_t n = (uintptr_t)dc;
  if (n == 0 || n > Contexts.size() || !Contexts[n - 1].live) return nullptr;
  return &Contexts[n - 1];
}

// Maps a handle back to its record by subtracting FONT_BASE. Handles at or below the base, or past
// the last font made, give null.
Font* FontOf(HGDIOBJ object) {
  uintptr_t n = (uintptr_t)object;
  if (n <= FONT_BASE || n - FONT_BASE > Fonts.size()) return nullptr;
  return &Fonts[n - FONT_BASE - 1];
}

HDC NewContext(Window* window) {
  Contexts.push_back(Context{window, RGB(255, 255, 255), RGB(0, 0, 0), TA_LEFT | TA_TOP,
                             (HGDIOBJ)STOCK_FONT, true});
  return (HDC)(uintptr_t)Contexts.size();
}

// Prints the numeric COLORREF as six hex digits, with blue in the top byte: RGB(0, 0, 128) prints
// as 800000 and RGB(255, 255, 255) as ffffff.
std::string Colour(COLORREF colour) {
  char text[16];
  snprintf(text, sizeof text, "%06x", (unsigned)colour);
  return text;
}

}  // namespace

// Called through HeadlessDialogsReset. Afterwards both handle numberings restart at 1, so a handle
// kept from before the reset can name a new object.
void ResetPaint() {
  Contexts.clear();
  Fonts.clear();
  FailExtent = false;
  FailFonts = false;
}

}  // namespace headless

using namespace headless;

void HeadlessFailTextExtent(int fail) { FailExtent = fail != 0; }
void HeadlessFailFonts(int fail) { FailFonts = fail != 0; }

// Counts display contexts not yet deleted and fonts not yet deleted. A paint context is left out
// whether or not EndPaint was called, since it belongs to a window.
int HeadlessLiveGdiObjects() {
  int live = 0;
  for (auto& c : Contexts) live += c.live && !c.window;
  for (auto& f : Fonts) live += f.live;
  return live;
}

// Each call opens a new context for the window, marks the window valid and reports its whole
// client area as the part to paint. The log names a window with a parent by its id, and one
// without a parent as "dialog".
HDC WINAPI BeginPaint(HWND handle, LPPAINTSTRUCT paint) {
  Window* w = FromHandle(handle);
  if (!paint || !w) return NULL;
  *paint = PAINTSTRUCT();
  w->invalid = false;
  paint->hdc = NewContext(w);
  paint->rcPaint = RECT{0, 0, w->clientWidth, w->clientHeight};
  LogEvent("BeginPaint id=" + (w->parent ? std::to_string(w->id) : std::string("dialog")));
  return paint->hdc;
}

// The window argument is ignored; the context is found through the paint structure alone. A second
// EndPaint with the same structure fails because the context is no longer live.
BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* paint) {
  Context* c = paint ? ContextOf(paint->hdc) : nullptr;
  if (!c) return FALSE;
  c->live = false;
  LogEvent("EndPaint");
  return TRUE;
}

BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

// The classic Windows scheme.
DWORD WINAPI GetSysColor(int index) {
  // Any index not listed, COLOR_WINDOWTEXT and COLOR_BTNTEXT included, comes back black.
  switch (index) {
    case COLOR_HIGHLIGHT: return RGB(0, 0, 128);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_WINDOW: return RGB(255, 255, 255);
  }
  return RGB(0, 0, 0);
}

COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour) {
  Context* c = ContextOf(dc);
  // All bits set is this layer's failure answer for a handle that is 0, unknown or no longer live;
  // the same holds for GetBkColor, SetTextColor and SetTextAlign.
  if (!c) return 0xFFFFFFFF;
  COLORREF previous = c->back;
  c->back = colour;
  return previous;
}

COLORREF WINAPI GetBkColor(HDC dc) {
  Context* c = ContextOf(dc);
  return c ? c->back : 0xFFFFFFFF;
}

COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour) {
  Context* c = ContextOf(dc);
  if (!c) return 0xFFFFFFFF;
  COLORREF previous = c->text;
  c->text = colour;
  return previous;
}

UINT WINAPI SetTextAlign(HDC dc, UINT align) {
  Context* c = ContextOf(dc);
  if (!c) return 0xFFFFFFFF;
  UINT previous = c->align;
  c->align = align;
  return previous;
}

// The string is never read: the width is count times CHAR_WIDTH, and the height is the font's
// lfHeight without its sign, plus 2. A font of height -8 and a count of 5 give 30 by 10; with the
// stock font the answer would be 30 by 13. Fails for a negative count or after
// HeadlessFailTextExtent(1).
BOOL WINAPI GetTextExtentPoint32A(HDC dc, LPCSTR, int count, LPSIZE size) {
  Context* c = ContextOf(dc);
  if (!c || !size || count < 0 || FailExtent) return FALSE;
  Font* font = FontOf(c->font);
  int height = font ? (int)(font->description.lfHeight < 0 ? -font->description.lfHeight
                                                           : font->description.lfHeight) +
                          2
                    : CHAR_HEIGHT;
  size->cx = count * CHAR_WIDTH;
  size->cy = height;
  return TRUE;
}

// Recorded as:
//   ExtTextOut id=201 x=.. y=.. options=.. rect=l,t,r,b text="..." fg=rrggbb bg=rrggbb align=..
BOOL WINAPI ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text,
                        UINT count, const INT*) {
  Context* c = ContextOf(dc);
  if (!c) return FALSE;
  // The id field is the control's id for a window with a parent, "window" for one without, and
  // "none" for a display context.
  std::string line = "ExtTextOut id=" +
                     (c->window && c->window->parent ? std::to_string(c->window->id)
                                                     : std::string(c->window ? "window" : "none")) +
                     " x=" + std::to_string(x) + " y=" + std::to_string(y) +
                     " options=" + std::to_string(options);
  if (rect)
    line += " rect=" + std::to_string(rect->left) + "," + std::to_string(rect->top) + "," +
            std::to_string(rect->right) + "," + std::to_string(rect->bottom);
  // Exactly count bytes are taken, with no stop at a terminator; a null text is logged as an empty
  // quoted string.
  std::string shown = text ? std::string(text, count) : std::string();
  line += " text=" + QuoteText(shown.c_str()) + " fg=" + Colour(c->text) +
          " bg=" + Colour(c->back) + " align=" + std::to_string(c->align);
  LogEvent(line);
  return TRUE;
}

HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR, LPCSTR, const DEVMODEA*) {
  // Only the driver name "DISPLAY" is accepted; the device, port and mode are ignored.
  if (!driver || strcmp(driver, "DISPLAY") != 0) return NULL;
  return NewContext(nullptr);
}

BOOL WINAPI DeleteDC(HDC dc) {
  Context* c = ContextOf(dc);
  // Refuses a paint context from BeginPaint; only EndPaint ends one of those.
  if (!c || c->window) return FALSE;
  c->live = false;
  return TRUE;
}

int WINAPI GetDeviceCaps(HDC dc, int index) {
  if (!ContextOf(dc)) return 0;
  return index == LOGPIXELSX || index == LOGPIXELSY ? SCREEN_DPI : 0;
}

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* description) {
  if (!description) return NULL;
  // The face is read up to LF_FACESIZE bytes, so even a name that fills the array without a
  // terminator stays bounded.
  std::string face(description->lfFaceName, strnlen(description->lfFaceName, LF_FACESIZE));
  // The attempt is logged before the failure switch is checked, so a refused font still leaves its
  // line, ending in " failed".
  LogEvent("CreateFont height=" + std::to_string(description->lfHeight) +
           " charset=" + std::to_string(description->lfCharSet) +
           " face=" + QuoteText(face.c_str()) + (FailFonts ? " failed" : ""));
  if (FailFonts) return NULL;
  Fonts.push_back(Font{*description, true});
  return (HFONT)(FONT_BASE + Fonts.size());
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
  Context* c = ContextOf(dc);
  // Any non-null object is stored without checking that it is a font; GetTextExtentPoint32A then
  // falls back to CHAR_HEIGHT for it.
  if (!c || !object) return NULL;
  HGDIOBJ previous = c->font;
  c->font = object;
  return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  Font* font = FontOf(object);
  if (!font || !font->live) return FALSE;
  // A font selected into any live context, paint or display, cannot be deleted; select another
  // object into that context first.
  for (auto& c : Contexts)
    if (c.live && c.font == object) return FALSE;  // still selected somewhere
  font->live = false;
  return TRUE;
}
