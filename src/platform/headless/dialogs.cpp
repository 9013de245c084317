// The headless dialog manager: dialogs built from their in-memory templates,
// the standard button, edit and static controls, registered window classes,
// the posted-message queue, timers on a virtual clock, PeekMessageA and the
// scripted dialog user. Drawing calls are recorded by dialogs_paint.cpp.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/dialogs_control.h"
#include "platform/headless/dialogs_internal.h"
#include "platform/headless/headless_control.h"
#include "platform/headless/headless_internal.h"
#include "ui/dialog_ids.h"

namespace headless {

namespace {

// A class registered through RegisterClassA. FindClass matches its name without regard to case,
// and extraBytes sets the size of each window's extra bytes, which GetWindowWord and SetWindowWord
// read and write.
struct WindowClass {
  std::string name;
  WNDPROC proc = nullptr;
  int extraBytes = 0;
};

// One timer per window and id. `due` is the Clock value at which its next tick may be taken, and
// DueTimer skips a timer whose tickQueued is set.
struct Timer {
  Window* window;
  UINT_PTR id;
  uint32_t interval;
  uint32_t due;
  bool tickQueued;
};

// A scripted user action parsed by HeadlessQueueDialogStep. A step written with "@bytes" has
// duringRun set and waits in RunSteps until the probe reports at least `bytes`. Any other step
// waits in IdleSteps until a modal loop finds no message to handle.
struct Step {
  std::string action;
  std::string item;
  std::string text;
  bool duringRun = false;
  uint32_t bytes = 0;
};

// The state of the last dialog to end. It is taken before that dialog's windows are destroyed, so
// the HeadlessDialog* queries can still answer once no modal dialog is live.
struct Snapshot {
  std::string title;
  int defId = 0;
  struct Item {
    int id;
    std::string text;
    bool visible, enabled;
    int check;
    long style;
  };
  std::vector<Item> items;
};

// Destroyed windows stay in this vector until ResetDialogs. Their addresses therefore stay
// allocated, and FromHandle answers null for them instead of matching a reused address.
std::vector<std::unique_ptr<Window>> Windows;  // live windows
std::vector<WindowClass> Classes;
// Messages are taken first in, first out; PeekMessageA without PM_REMOVE puts the peeked message
// back at the front.
std::deque<MSG> Posted;
std::vector<Timer> Timers;
std::deque<Step> IdleSteps;
std::deque<Step> RunSteps;
// A dialog stays here from its setup until DialogBoxIndirectParamA returns, so a nested dialog
// sits after its owner.
std::vector<Window*> Modal;  // running modal dialogs, innermost last
int BoxesOpen = 0;           // message boxes being shown
// Virtual milliseconds. Only HeadlessAdvanceClock, PeekMessageA's PollAdvance and the message box
// loop move it, so timers fire only when a test lets time pass.
uint32_t Clock = 0;
// Milliseconds added by every PeekMessageA call, set by a "pollms:N" step.
uint32_t PollAdvance = 0;
// How long HeadlessMessageBoxLoop keeps a box up, set by a "boxms:N" step.
uint32_t BoxAdvance = 0;
// Set by a "notimer" step; SetTimer then answers 0 for every window.
bool TimersFail = false;
// Reports the bytes done so far, which ReleaseRunSteps compares with each run step's byte count;
// with no probe the count is taken as 0.
uint32_t (*Probe)() = nullptr;
// When set, DialogBoxIndirectParamA hands every call to this hook and builds nothing itself.
HeadlessDialogHook DialogHook = nullptr;
// Called with the new dialog after WM_INITDIALOG, unless the dialog has already ended.
HeadlessDialogOpenHook DialogOpenHook = nullptr;
Snapshot LastDialog;
bool HaveLastDialog = false;

// Items of a dialog that was never made (calls aimed at no dialog): one
// stand-in per id, whose calls go into the event log.
std::vector<std::unique_ptr<Window>> Detached;
// What calls aimed at a detached item or an unknown dialog left for one id: the last text set, and
// every message in the order sent.
struct ItemRecord {
  int id;
  std::string text;
  bool hasText = false;
  std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> messages;
};
std::vector<ItemRecord> ItemRecords;

// "MS Sans Serif" 8: average character 6 by 13 pixels.
const int BASE_X = 6;
// Vertical pixels per eight dialog units, as BASE_X gives the horizontal pixels per four units.
const int BASE_Y = 13;
const int FRAME_X = 3;     // dialog frame, each side
// Caption and frame together: GetSystemMetrics derives the caption height alone from this as 22 -
// 3 = 19.
const int CAPTION_Y = 22;  // caption and frame above the client area
const int SCREEN_WIDTH = 1024;
const int SCREEN_HEIGHT = 768;

// Dialog units to pixels, a quarter of the average character width per unit, truncated: 100 units
// give 100 * 6 / 4 = 150 pixels, and 5 units give 30 / 4 = 7.
int UnitsX(int x) { return x * BASE_X / 4; }
// An eighth of the character height per unit: 8 units give 13 pixels, and 20 units give 260 / 8 =
// 32.
int UnitsY(int y) { return y * BASE_Y / 8; }

// Finds or appends the record of an id, so each id has at most one record. The reference stays
// valid only until the next append, since the vector may reallocate.
ItemRecord& Record(int id) {
  for (auto& r : ItemRecords)
    if (r.id == id) return r;
  ItemRecords.push_back(ItemRecord{id, std::string(), false, {}});
  return ItemRecords.back();
}

// A top-level window is named "dialog", the same name ItemId maps to 0; an item is named by its
// numeric id.
std::string IdName(Window* w) {
  if (!w->parent) return "dialog";
  return std::to_string(w->id);
}

const WindowClass* FindClass(const std::string& name) {
  for (auto& c : Classes)
    if (strcasecmp(c.name.c_str(), name.c_str()) == 0) return &c;
  return nullptr;
}

// The last live entry of Modal, skipping destroyed dialogs; null when no modal dialog is live.
Window* Innermost() {
  for (auto it = Modal.rbegin(); it != Modal.rend(); ++it)
    if (!(*it)->destroyed) return *it;
  return nullptr;
}

}  // namespace

// A handle is the Window's address, but it is only accepted when it matches an entry in Windows or
// Detached, so an unknown HWND gives null. Destroyed windows also give null. Detached windows are
// never marked destroyed.
Window* FromHandle(HWND handle) {
  if (!handle) return nullptr;
  for (auto& w : Windows)
    if (w.get() == reinterpret_cast<Window*>(handle)) return w->destroyed ? nullptr : w.get();
  for (auto& w : Detached)
    if (w.get() == reinterpret_cast<Window*>(handle)) return w.get();
  return nullptr;
}

HWND ToHandle(Window* window) { return reinterpret_cast<HWND>(window); }

// A window counts as shown only when it and every ancestor are visible.
bool IsShown(Window* w) {
  for (; w; w = w->parent)
    if (!w->visible) return false;
  return true;
}

static void MarkInvalid(Window* w) { w->invalid = true; }

namespace {

// ---------------------------------------------------------------------------
// The dialog template.

struct TemplateReader {
  // Reads little-endian fields no further than `limit`. A read past it sets `bad` and yields 0, so
  // parsing can run on and the fault is checked once per section.
  const unsigned char* base;
  size_t at = 0;
  size_t limit;
  bool bad = false;

  uint16_t Word() {
    if (at + 2 > limit) {
      bad = true;
      return 0;
    }
    uint16_t v = (uint16_t)(base[at] | base[at + 1] << 8);
    at += 2;
    return v;
  }
  uint32_t Dword() {
    uint32_t low = Word();
    return low | (uint32_t)Word() << 16;
  }
  // Rounds the offset up to a multiple of four: 6 becomes 8, and 8 stays 8.
  void AlignDword() { at = (at + 3) & ~(size_t)3; }
  // A zero-terminated UTF-16 string; characters above 0xFF become '?'.
  std::string String() {
    std::string s;
    for (;;) {
      uint16_t c = Word();
      if (bad || c == 0) return s;
      s.push_back(c < 0x100 ? (char)c : '?');
    }
  }
  // Either 0xFFFF and an ordinal, or a string (empty: none).
  std::string NameOrOrdinal(int* ordinal) {
    *ordinal = -1;
    // Peeks at both bytes before reading anything, so a string is left unread when there is no
    // 0xFFFF marker.
    if (at + 2 <= limit && base[at] == 0xFF && base[at + 1] == 0xFF) {
      // Skips the 0xFFFF marker; the next word is the ordinal.
      Word();
      *ordinal = Word();
      return std::string();
    }
    return String();
  }
};

// The standard template of DIALOG (not DIALOGEX); anything else, or a
// template that runs past its block, makes the dialog fail.
const size_t TEMPLATE_LIMIT = 4096;

Window* NewWindow() {
  Windows.push_back(std::make_unique<Window>());
  return Windows.back().get();
}

// Parses the header into `dialog` and the items into its pendingItems without creating item
// windows. On failure `why` names the part that was refused, and false is returned.
bool BuildDialog(const void* dialogTemplate, Window* dialog, std::string* why) {
  // The template's length is not passed in, so every read is bounded by TEMPLATE_LIMIT bytes from
  // its start.
  TemplateReader r{static_cast<const unsigned char*>(dialogTemplate), 0, TEMPLATE_LIMIT};
  dialog->style = r.Dword();
  r.Dword();  // extended style
  int count = r.Word();
  int x = (int16_t)r.Word(), y = (int16_t)r.Word();
  int cx = (int16_t)r.Word(), cy = (int16_t)r.Word();
  // An extended template begins with version 1 and signature 0xFFFF, which read together as a
  // little-endian dword give 0xFFFF0001.
  if (dialog->style == 0xFFFF0001u) {
    *why = "extended template";
    return false;
  }
  int ordinal;
  std::string menu = r.NameOrOrdinal(&ordinal);
  // A menu is refused whether it is given by name or by ordinal; "none" is an empty string with
  // ordinal -1.
  if (!menu.empty() || ordinal != -1) {
    *why = "menu";
    return false;
  }
  std::string cls = r.NameOrOrdinal(&ordinal);
  if (!cls.empty() || ordinal != -1) {
    *why = "dialog class";
    return false;
  }
  dialog->text = r.String();
  // Only with DS_SETFONT does the header carry a point size and a face name.
  if (dialog->style & DS_SETFONT) {
    dialog->fontPoints = r.Word();
    dialog->fontFace = r.String();
  }
  if (r.bad) {
    *why = "header";
    return false;
  }
  // A dialog must have between 1 and 64 controls.
  if (count == 0 || count > 64) {
    *why = "control count";
    return false;
  }
  dialog->kind = KIND_DIALOG;
  dialog->visible = (dialog->style & WS_VISIBLE) != 0;
  // The window adds a frame on both sides and caption plus frame above and below. Units 200 by 100
  // give a client area of 300 by 162 and a window of 306 by 187 (162 + 22 + 3).
  int width = UnitsX(cx) + 2 * FRAME_X, height = UnitsY(cy) + CAPTION_Y + FRAME_X;
  dialog->rect = RECT{UnitsX(x), UnitsY(y), UnitsX(x) + width, UnitsY(y) + height};
  dialog->clientWidth = UnitsX(cx);
  dialog->clientHeight = UnitsY(cy);

  for (int i = 0; i < count; ++i) {
    // Each item template starts at a dword boundary.
    r.AlignDword();
    Window item;
    item.style = r.Dword();
    // The item's extended style is read and discarded.
    r.Dword();
    int ix = (int16_t)r.Word(), iy = (int16_t)r.Word();
    int icx = (int16_t)r.Word(), icy = (int16_t)r.Word();
    item.id = r.Word();
    std::string className = r.NameOrOrdinal(&ordinal);
    int textOrdinal;
    item.text = r.NameOrOrdinal(&textOrdinal);
    // Creation data is skipped by its byte count. The offset may then pass the limit, which the
    // next check catches.
    int extra = r.Word();
    r.at += extra;
    if (r.bad || r.at > r.limit) {
      *why = "control " + std::to_string(i);
      return false;
    }
    if (!(item.style & WS_CHILD)) {
      *why = "control without WS_CHILD";
      return false;
    }
    // The predefined class ordinals 0x80, 0x81 and 0x82 map to button, edit and static. Other
    // ordinals are refused. A named class must already be registered when the dialog is built.
    if (ordinal == 0x80)
      item.kind = KIND_BUTTON, item.className = "Button";
    else if (ordinal == 0x81)
      item.kind = KIND_EDIT, item.className = "Edit";
    else if (ordinal == 0x82)
      item.kind = KIND_STATIC, item.className = "Static";
    else if (ordinal == -1 && FindClass(className))
      item.kind = KIND_CUSTOM, item.className = className;
    else {
      *why = "unknown class " + (ordinal == -1 ? className : std::to_string(ordinal));
      return false;
    }
    item.visible = (item.style & WS_VISIBLE) != 0;
    item.enabled = !(item.style & WS_DISABLED);
    // Kept in dialog units; GetWindowRect converts it on each call against the dialog's current
    // position.
    item.unitRect = RECT{ix, iy, ix + icx, iy + icy};
    // WS_BORDER takes one pixel from each side of the client area.
    item.clientWidth = UnitsX(icx) - ((item.style & WS_BORDER) ? 2 : 0);
    item.clientHeight = UnitsY(icy) - ((item.style & WS_BORDER) ? 2 : 0);
    dialog->pendingItems.push_back(item);
  }
  return true;
}

// Children are created in template order; a registered class gets its
// WM_CREATE as on Windows.
void CreateItems(Window* dialog) {
  // Swapping the prototypes out leaves pendingItems empty. Each prototype is then copied into a
  // window that Windows owns.
  std::vector<Window> pending;
  pending.swap(dialog->pendingItems);
  for (auto& proto : pending) {
    Window* w = NewWindow();
    *w = proto;
    w->parent = dialog;
    // Kept so that the end of the dialog lists only the items whose text has changed.
    w->originalText = w->text;
    if (w->kind == KIND_CUSTOM) {
      // BuildDialog gave KIND_CUSTOM only to items whose class it found registered.
      const WindowClass* c = FindClass(w->className);
      w->wndProc = c->proc;
      w->extra.assign(c->extraBytes, 0);
    }
    dialog->children.push_back(w);
    // WM_CREATE comes after the window joins the dialog's children, so the class procedure can
    // reach the siblings made before it but not those after it.
    if (w->kind == KIND_CUSTOM) w->wndProc(ToHandle(w), WM_CREATE, 0, 0);
  }
}

// Children first, then the window itself. Its timers and posted messages are dropped so none reach
// it later. The Window objects are not freed.
void DestroyTree(Window* w) {
  for (Window* child : w->children)
    if (!child->destroyed) DestroyTree(child);
  w->destroyed = true;
  for (size_t i = 0; i < Timers.size();)
    if (Timers[i].window == w)
      Timers.erase(Timers.begin() + i);
    else
      ++i;
  for (size_t i = 0; i < Posted.size();)
    if (Posted[i].hwnd == ToHandle(w))
      Posted.erase(Posted.begin() + i);
    else
      ++i;
}

// Looks only at the direct, live children, taking the first one with the id; a null dialog gives
// null.
Window* ItemOf(Window* dialog, int id) {
  if (!dialog) return nullptr;
  for (Window* child : dialog->children)
    if (!child->destroyed && child->id == id) return child;
  return nullptr;
}

void TakeSnapshot(Window* dialog) {
  LastDialog = Snapshot();
  LastDialog.title = dialog->text;
  LastDialog.defId = dialog->defId;
  for (Window* child : dialog->children) {
    if (child->destroyed) continue;
    LastDialog.items.push_back(Snapshot::Item{child->id, child->text, child->visible,
                                              child->enabled, child->check, (long)child->style});
  }
  HaveLastDialog = true;
}

// ---------------------------------------------------------------------------
// The built-in window procedures.

LRESULT ControlProc(Window* w, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DialogDefault(Window* w, UINT message, WPARAM wParam, LPARAM lParam);

// A dialog's procedure sees each message first. If it destroyed the dialog, the answer is 0 with
// no default handling. WM_INITDIALOG returns the procedure's answer as it is, and other messages
// the procedure leaves unhandled go to DialogDefault.
LRESULT Deliver(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (w->kind == KIND_DIALOG) {
    INT_PTR handled = w->dlgProc ? w->dlgProc(ToHandle(w), message, wParam, lParam) : FALSE;
    if (w->destroyed) return 0;
    if (message == WM_INITDIALOG) return handled;
    if (handled) return handled;
    return DialogDefault(w, message, wParam, lParam);
  }
  if (w->kind == KIND_CUSTOM) return w->wndProc(ToHandle(w), message, wParam, lParam);
  return ControlProc(w, message, wParam, lParam);
}

// An auto check box flips its state before the parent is told, so the dialog procedure reads the
// new state. Other button types keep theirs. The notification is sent at once, with BN_CLICKED in
// the high word of wParam.
void Click(Window* button) {
  int type = button->style & BS_TYPEMASK;
  if (type == BS_AUTOCHECKBOX) button->check = button->check ? BST_UNCHECKED : BST_CHECKED;
  if (button->parent)
    Deliver(button->parent, WM_COMMAND, MAKEWPARAM(button->id, BN_CLICKED),
            (LPARAM)ToHandle(button));
}

// Serves the built-in buttons, edits and statics; a registered class gets its own procedure
// through Deliver.
LRESULT ControlProc(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      // A null lParam empties the text. The edit's limit is applied only in PerformIdleStep, not
      // here.
      w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      MarkInvalid(w);
      return TRUE;
    case WM_GETTEXT: {
      // wParam is the buffer size with its terminator. "Hello" into a 4-byte buffer copies "Hel"
      // and answers 3. A size of 0 writes nothing.
      if (wParam == 0) return 0;
      size_t n = w->text.size() < wParam - 1 ? w->text.size() : wParam - 1;
      memcpy(reinterpret_cast<char*>(lParam), w->text.data(), n);
      reinterpret_cast<char*>(lParam)[n] = 0;
      return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH: return (LRESULT)w->text.size();
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) MarkInvalid(w);
      return 0;
    case WM_GETFONT: return (LRESULT)w->font;
    case WM_PAINT:
    case WM_NCPAINT: w->invalid = false; return 0;
    // An edit gets only its fixed set of codes. A button answers DLGC_BUTTON, plus
    // DLGC_DEFPUSHBUTTON when its type is BS_DEFPUSHBUTTON.
    case WM_GETDLGCODE:
      if (w->kind == KIND_STATIC) return DLGC_STATIC;
      if (w->kind == KIND_EDIT) return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      return (w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON | DLGC_BUTTON
                                                          : DLGC_BUTTON;
  }
  if (w->kind == KIND_BUTTON) {
    switch (message) {
      case BM_GETCHECK: return w->check;
      case BM_SETCHECK:
        w->check = (int)wParam;
        MarkInvalid(w);
        return 0;
      case BM_SETSTYLE:
        // Replaces only the low 16 bits, the button type and style, and keeps the window style
        // bits above them.
        w->style = (w->style & ~0xFFFFu) | (DWORD)(wParam & 0xFFFF);
        if (lParam) MarkInvalid(w);
        return 0;
      case BM_CLICK:
        // A disabled button ignores BM_CLICK.
        if (w->enabled) Click(w);
        return 0;
    }
  }
  if (w->kind == KIND_EDIT && message == EM_LIMITTEXT) {
    // 0 asks for the largest limit, 0x7FFFFFFE.
    w->limit = wParam ? (int)wParam : 0x7FFFFFFE;
    return 0;
  }
  return DefWindowProcA(ToHandle(w), message, wParam, lParam);
}

LRESULT DialogDefault(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFONT: w->font = reinterpret_cast<HFONT>(wParam); return 0;
    case DM_SETDEFID: w->defId = (int)wParam; return TRUE;
    // The default id in the low word, DC_HASDEFID in the high word.
    case DM_GETDEFID: return MAKELRESULT(w->defId, DC_HASDEFID);
    // Closing a dialog becomes an IDCANCEL command through its own procedure.
    case WM_CLOSE: Deliver(w, WM_COMMAND, IDCANCEL, 0); return 0;
    case WM_PAINT: w->invalid = false; return 0;
  }
  return DefWindowProcA(ToHandle(w), message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Messages, timers and the scripted user.

void Transcript(const std::string& line) { HeadlessTranscriptAdd(line.c_str()); }

Window* TopLevel(Window* w) {
  while (w && w->parent) w = w->parent;
  return w;
}

// The names a script gives the stub's controls, with the ids the dialog
// code and the templates use (ui/dialog_ids.h).
int ItemId(const std::string& name) {
  // clang-format off
  static const struct { const char* name; int id; } names[] = {
      {"prompt", IDC_PROMPT},         {"overwrite", IDC_OVERWRITE},
      {"runaftertext", IDC_RUN_AFTER_TEXT}, {"help", IDC_HELP_BUTTON},
      {"folderlabel", IDC_FOLDER_LABEL}, {"folder", IDC_FOLDER},
      {"status", IDC_STATUS},         {"runafter", IDC_RUN_AFTER},
      {"about", IDC_ABOUT},           {"archiver", IDC_RUN_ARCHIVER},
      {"browse", IDC_BROWSE},         {"meter", IDC_METER},
      {"passwordprompt", IDC_PASSWORD_PROMPT}, {"password", IDC_PASSWORD},
      {"ok", IDOK},                   {"unzip", IDOK},
      {"cancel", IDCANCEL},           {"close", IDCANCEL},
      {"dialog", 0},                  {"caption", -1},
  };
  // clang-format on
  for (auto& n : names)
    if (strcasecmp(n.name, name.c_str()) == 0) return n.id;
  // Names in the table come first. Otherwise a decimal number is accepted: "1005" gives 1005,
  // while "12x" and "" give -2, which the queue treats as unknown. The empty check is needed
  // because strtol stops at once on "".
  char* end;
  long id = strtol(name.c_str(), &end, 10);
  if (name.empty() || *end) return -2;
  return (int)id;
}

// A password edit shows only its length, never its text.
std::string ItemState(Window* w) {
  std::string text = (w->style & ES_PASSWORD) && w->kind == KIND_EDIT
                         ? "(" + std::to_string(w->text.size()) + " characters)"
                         : QuoteText(w->text.c_str());
  return "item id=" + IdName(w) + " text=" + text + " visible=" + (IsShown(w) ? "1" : "0") +
         " enabled=" + (w->enabled ? "1" : "0") + " checked=" + std::to_string(w->check);
}

// Every posted message carries the current virtual time.
void Post(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
  Posted.push_back(MSG{ToHandle(w), message, wParam, lParam, Clock, POINT{0, 0}});
}

// Turns the run step at the head of the queue into posted input once the
// probe has reached its byte count.
void ReleaseRunSteps(Window* dialog) {
  // Steps leave strictly in queue order, so a later step with a smaller byte count still waits
  // behind the one before it.
  while (!RunSteps.empty()) {
    Step& s = RunSteps.front();
    uint32_t done = Probe ? Probe() : 0;
    if (done < s.bytes) return;
    Step step = s;
    RunSteps.pop_front();
    Transcript("do " + step.action + (step.item.empty() ? "" : ":" + step.item) + "@" +
               std::to_string(step.bytes) + " at=" + std::to_string(done));
    // A wait step moves the clock even when no dialog is up.
    if (step.action == "wait") {
      HeadlessAdvanceClock((uint32_t)atoi(step.text.c_str()));
      continue;
    }
    // With no live modal dialog, every other step is dropped.
    if (!dialog) continue;
    int id = ItemId(step.item);
    // Id 0 ("dialog"), -1 ("caption") and -2 all aim at the dialog itself. An altf4 step names no
    // item, so its id is -2.
    Window* target = id <= 0 ? dialog : ItemOf(dialog, id);
    if (!target) {
      Transcript("do " + step.action + ":" + step.item + " no-such-item");
      continue;
    }
    if (step.action == "show")
      Transcript(id == 0 ? "dialog title=" + QuoteText(dialog->text.c_str()) : ItemState(target));
    else if (step.action == "click")
      Post(target, id == -1 ? WM_NCLBUTTONDOWN : WM_LBUTTONDOWN, id == -1 ? 2 : MK_LBUTTON, 0);
    else if (step.action == "rclick")
      Post(target, id == -1 ? WM_NCRBUTTONDOWN : WM_RBUTTONDOWN, id == -1 ? 2 : MK_RBUTTON, 0);
    else if (step.action == "key")
      Post(target, WM_KEYDOWN, VK_RETURN, 1);
    else if (step.action == "move")
      Post(target, WM_MOUSEMOVE, 0, 0);
    else if (step.action == "altf4")
      Post(dialog, WM_SYSKEYDOWN, 0x73, (LPARAM)(1u << 29) | 1);
  }
}

// Takes the first due timer in Timers order and sets its next due time from now. A timer several
// intervals late therefore gives one tick, not one per missed interval.
bool DueTimer(MSG* msg) {
  for (auto& t : Timers) {
    if (t.due <= Clock && !t.tickQueued) {
      // One tick waits at a time, as the system coalesces them.
      *msg = MSG{ToHandle(t.window), WM_TIMER, t.id, 0, Clock, POINT{0, 0}};
      t.due = Clock + t.interval;
      return true;
    }
  }
  return false;
}

// The first live, shown and invalid window in creation order, so a dialog paints before its items.
bool InvalidWindow(MSG* msg) {
  for (auto& w : Windows) {
    if (!w->destroyed && w->invalid && IsShown(w.get())) {
      *msg = MSG{ToHandle(w.get()), WM_PAINT, 0, 0, Clock, POINT{0, 0}};
      return true;
    }
  }
  return false;
}

// Run steps belong to the polling during a run (PeekMessageA), never to a
// dialog's own loop.
bool NextMessage(MSG* msg, bool polling) {
  // Posted messages come before timer ticks, and ticks before painting, so WM_TIMER and WM_PAINT
  // appear only when the queue is empty.
  if (polling) ReleaseRunSteps(Innermost());
  if (!Posted.empty()) {
    *msg = Posted.front();
    Posted.pop_front();
    return true;
  }
  return DueTimer(msg) || InvalidWindow(msg);
}

// Unknown, destroyed and detached windows swallow the message and answer 0.
LRESULT Dispatch(const MSG* msg) {
  Window* w = FromHandle(msg->hwnd);
  if (!w || w->detached) return 0;
  // BeginPaint validates on Windows; here the manager does it, so that a
  // window procedure that paints nothing does not get WM_PAINT forever.
  if (msg->message == WM_PAINT) w->invalid = false;
  return Deliver(w, msg->message, msg->wParam, msg->lParam);
}

// Validating before delivery keeps any new invalidation that the window's WM_PAINT handling makes.
void PaintNow(Window* w) {
  w->invalid = false;
  Deliver(w, WM_PAINT, 0, 0);
}

// What the dialog manager makes of keys in a modal dialog's loop.
bool DialogKey(Window* dialog, const MSG* msg) {
  if (msg->message != WM_KEYDOWN) return false;
  if (msg->wParam == VK_RETURN) {
    Deliver(dialog, WM_COMMAND, dialog->defId ? dialog->defId : IDOK, 0);
    return true;
  }
  if (msg->wParam == VK_ESCAPE) {
    Deliver(dialog, WM_COMMAND, IDCANCEL, 0);
    return true;
  }
  return false;
}

void PerformIdleStep(Window* dialog, const Step& step) {
  std::string label = "do " + step.action + (step.item.empty() ? "" : ":" + step.item);
  if (step.action == "enter" || step.action == "esc") {
    Transcript(label);
    Post(dialog, WM_KEYDOWN, step.action == "enter" ? VK_RETURN : VK_ESCAPE, 1);
    return;
  }
  if (step.action == "wait") {
    Transcript(label + " ms=" + step.text);
    HeadlessAdvanceClock((uint32_t)atoi(step.text.c_str()));
    return;
  }
  int id = ItemId(step.item);
  // Only id 0 aims at the dialog here. Item ids are 16-bit words, so "caption" (-1) finds no item.
  Window* target = id == 0 ? dialog : ItemOf(dialog, id);
  if (!target) {
    Transcript(label + " no-such-item");
    return;
  }
  if (step.action == "show") {
    Transcript(id == 0 ? "dialog title=" + QuoteText(dialog->text.c_str()) +
                             " default=" + std::to_string(dialog->defId)
                       : ItemState(target));
    return;
  }
  // As a real user could not reach them, hidden or disabled targets refuse; a target that is both
  // is reported as disabled.
  if (!IsShown(target) || !target->enabled) {
    Transcript(label + " refused (" + (target->enabled ? "hidden" : "disabled") + ")");
    return;
  }
  if (step.action == "set") {
    bool hidden = target->kind == KIND_EDIT && (target->style & ES_PASSWORD);
    std::string typed = step.text;
    // What is typed is cut to the edit's limit when that limit is not negative: with a limit of 4,
    // "secret" becomes "secr".
    if (target->limit >= 0 && typed.size() > (size_t)target->limit) typed.resize(target->limit);
    Transcript(
        label + " text=" +
        (hidden ? "(" + std::to_string(typed.size()) + " characters)" : QuoteText(typed.c_str())));
    // The text is set directly, with no notification sent to the dialog.
    Deliver(target, WM_SETTEXT, 0, (LPARAM)typed.c_str());
  } else if (step.action == "check" || step.action == "uncheck") {
    Transcript(label);
    // Clicks only when the state differs from the one asked for. On an auto check box this reaches
    // that state; other buttons get the click but keep their check.
    if ((target->check != 0) != (step.action == "check")) Click(target);
  } else if (step.action == "press") {
    Transcript(label);
    Click(target);
  }
}

}  // namespace

// Runs until EndDialog marks the dialog or it is destroyed. Messages come first, then idle steps.
// When both are spent, IDCANCEL is sent. If that does not end the dialog, the loop stops anyway
// instead of spinning.
static void RunModalLoop(Window* dialog) {
  while (!dialog->ending && !dialog->destroyed) {
    MSG msg;
    if (NextMessage(&msg, false)) {
      if (!DialogKey(dialog, &msg)) Dispatch(&msg);
      continue;
    }
    if (!IdleSteps.empty()) {
      Step step = IdleSteps.front();
      IdleSteps.pop_front();
      PerformIdleStep(dialog, step);
      continue;
    }
    // Nobody scripted what the user does next: the dialog is closed, as
    // an unscripted message box takes its default button.
    Transcript("do close unscripted");
    Deliver(dialog, WM_COMMAND, IDCANCEL, 0);
    if (!dialog->ending) break;
  }
}

// Puts every piece of manager state back to its start for the next test. Windows are freed, so old
// handles no longer match.
void ResetDialogs() {
  Windows.clear();
  Detached.clear();
  ItemRecords.clear();
  Classes.clear();
  Posted.clear();
  Timers.clear();
  IdleSteps.clear();
  RunSteps.clear();
  Modal.clear();
  BoxesOpen = 0;
  Clock = 0;
  PollAdvance = 0;
  BoxAdvance = 0;
  TimersFail = false;
  Probe = nullptr;
  DialogHook = nullptr;
  DialogOpenHook = nullptr;
  LastDialog = Snapshot();
  HaveLastDialog = false;
  ResetPaint();
}

// One detached window per id, made on first use and reused afterwards.
static Window* DetachedItem(int id) {
  for (auto& w : Detached)
    if (w->id == id) return w.get();
  Detached.push_back(std::make_unique<Window>());
  Window* w = Detached.back().get();
  w->id = id;
  w->detached = true;
  return w;
}

static void LogDetached(const std::string& line) { LogEvent(line); }

}  // namespace headless

using namespace headless;

// ---------------------------------------------------------------------------
// Test controls.

void HeadlessDialogsReset() { ResetDialogs(); }

// Parses "action:rest" with an optional "@bytes", answering 1 when accepted and 0 when refused.
// "click:ok@4096" becomes a run step on IDOK waiting for 4096 bytes. "set:password=abc" becomes an
// idle step. "pollms:10" changes a setting at once and queues nothing.
int HeadlessQueueDialogStep(const char* text) {
  std::string s = text ? text : "";
  Step step;
  size_t at = s.find('@');
  std::string head = s.substr(0, at);
  if (at != std::string::npos) {
    char* end;
    step.bytes = (uint32_t)strtoul(s.c_str() + at + 1, &end, 10);
    // An "@" with nothing or non-digits after it refuses the step.
    if (*end || at + 1 == s.size()) return 0;
    step.duringRun = true;
  }
  size_t colon = head.find(':');
  step.action = head.substr(0, colon);
  std::string rest = colon == std::string::npos ? "" : head.substr(colon + 1);
  if (step.action == "pollms" || step.action == "boxms") {
    (step.action == "pollms" ? PollAdvance : BoxAdvance) = (uint32_t)atoi(rest.c_str());
    return 1;
  }
  if (step.action == "notimer") {
    TimersFail = true;
    return 1;
  }
  // Splits at the first '=', so the text itself may hold further '=' characters.
  if (step.action == "set") {
    size_t eq = rest.find('=');
    if (eq == std::string::npos) return 0;
    step.item = rest.substr(0, eq);
    step.text = rest.substr(eq + 1);
  } else if (step.action == "wait") {
    step.text = rest;
    if (rest.empty()) return 0;
  } else {
    step.item = rest;
  }
  // Each queue accepts its own actions: "press" with "@", or "click" without it, is refused.
  static const char* const idle[] = {"set",   "check", "uncheck", "press",
                                     "enter", "esc",   "wait",    "show"};
  static const char* const run[] = {"click", "rclick", "key", "move", "altf4", "wait", "show"};
  bool known = false;
  if (step.duringRun) {
    for (const char* a : run)
      if (step.action == a) known = true;
  } else {
    for (const char* a : idle)
      if (step.action == a) known = true;
  }
  if (!known) return 0;
  // A named item must resolve to a table name or a number. A number is not checked against any
  // dialog.
  bool needsItem = step.action != "enter" && step.action != "esc" && step.action != "wait" &&
                   step.action != "altf4";
  if (needsItem && ItemId(step.item) == -2) return 0;
  (step.duringRun ? RunSteps : IdleSteps).push_back(step);
  return 1;
}

int HeadlessPendingDialogSteps() { return (int)(IdleSteps.size() + RunSteps.size()); }

void HeadlessSetProgressProbe(uint32_t (*probe)()) { Probe = probe; }

uint32_t HeadlessClockMs() { return Clock; }

void HeadlessAdvanceClock(uint32_t ms) { Clock += ms; }

// Keeps a box up for BoxAdvance virtual milliseconds, dispatching ticks and paints and jumping the
// clock to the next due time. From 0 with a 300 ms timer and 1000 ms, ticks come at 300, 600 and
// 900, and the loop ends at 1000. Posted messages wait until it returns.
void HeadlessMessageBoxLoop(HWND owner) {
  // Counted so that GetLastActivePopup knows a box is up, nested boxes included.
  ++BoxesOpen;
  uint32_t end = Clock + BoxAdvance;
  // The box's modal loop: time passes, ticks and painting are dispatched
  // (input is the box's own, so nothing else reaches the owner).
  for (;;) {
    MSG msg;
    if (DueTimer(&msg) || InvalidWindow(&msg)) {
      Dispatch(&msg);
      continue;
    }
    if (Clock >= end) break;
    uint32_t next = end;
    for (auto& t : Timers)
      if (t.due > Clock && t.due < next) next = t.due;
    Clock = next;
  }
  (void)owner;
  --BoxesOpen;
}

static Window* StateDialog() { return Innermost(); }

static const Snapshot::Item* SnapshotItem(int id) {
  if (!HaveLastDialog) return nullptr;
  for (auto& item : LastDialog.items)
    if (item.id == id) return &item;
  return nullptr;
}

// A live modal dialog answers first. Only when none is live does the snapshot of the last dialog
// answer. A missing id gives null.
const char* HeadlessDialogItemText(int id) {
  if (Window* d = StateDialog()) {
    Window* w = ItemOf(d, id);
    return w ? w->text.c_str() : nullptr;
  }
  const Snapshot::Item* item = SnapshotItem(id);
  return item ? item->text.c_str() : nullptr;
}

// -1 when the id is not found; visibility takes the ancestors into account for a live dialog.
int HeadlessDialogItemVisible(int id) {
  if (Window* d = StateDialog()) {
    Window* w = ItemOf(d, id);
    return w ? IsShown(w) : -1;
  }
  const Snapshot::Item* item = SnapshotItem(id);
  return item ? item->visible : -1;
}

int HeadlessDialogItemEnabled(int id) {
  if (Window* d = StateDialog()) {
    Window* w = ItemOf(d, id);
    return w ? w->enabled : -1;
  }
  const Snapshot::Item* item = SnapshotItem(id);
  return item ? item->enabled : -1;
}

int HeadlessDialogItemChecked(int id) {
  if (Window* d = StateDialog()) {
    Window* w = ItemOf(d, id);
    return w ? w->check : -1;
  }
  const Snapshot::Item* item = SnapshotItem(id);
  return item ? item->check : -1;
}

long HeadlessDialogItemStyle(int id) {
  if (Window* d = StateDialog()) {
    Window* w = ItemOf(d, id);
    return w ? (long)w->style : -1;
  }
  const Snapshot::Item* item = SnapshotItem(id);
  return item ? item->style : -1;
}

const char* HeadlessDialogTitle() {
  if (Window* d = StateDialog()) return d->text.c_str();
  return HaveLastDialog ? LastDialog.title.c_str() : nullptr;
}

// -1 when no dialog has been shown since the last reset.
int HeadlessDialogDefaultId() {
  if (Window* d = StateDialog()) return d->defId;
  return HaveLastDialog ? LastDialog.defId : -1;
}

// A visible top-level window of a registered class at the origin, with the given client size. It
// gets WM_CREATE before its handle is returned, and null comes back for an unknown class.
HWND HeadlessCreateWindow(const char* className, int id, int width, int height) {
  const WindowClass* c = FindClass(className);
  if (!c) return NULL;
  Window* w = NewWindow();
  w->kind = KIND_CUSTOM;
  w->className = c->name;
  w->wndProc = c->proc;
  w->extra.assign(c->extraBytes, 0);
  w->id = id;
  w->visible = true;
  w->clientWidth = width;
  w->clientHeight = height;
  w->rect = RECT{0, 0, width, height};
  w->wndProc(ToHandle(w), WM_CREATE, 0, 0);
  return ToHandle(w);
}

void HeadlessDestroyWindow(HWND window) {
  if (Window* w = FromHandle(window)) DestroyTree(w);
}

// ---------------------------------------------------------------------------
// The Windows operations.

void HeadlessSetDialogHook(HeadlessDialogHook hook) { DialogHook = hook; }

void HeadlessSetDialogOpenHook(HeadlessDialogOpenHook hook) { DialogOpenHook = hook; }

// Builds the dialog, sends WM_SETFONT and creates the items, then chooses the default id and the
// focus. WM_INITDIALOG follows, then the open hook and the modal loop. A bad or null template
// gives -1 with the window marked destroyed.
INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate,
                                       HWND parent, DLGPROC dialogProc, LPARAM initParam) {
  if (DialogHook) return DialogHook(instance, dialogTemplate, parent, dialogProc, initParam);
  Window* dialog = NewWindow();
  std::string why;
  if (!dialogTemplate || !BuildDialog(dialogTemplate, dialog, &why)) {
    Transcript("dialog failed template=" + why);
    dialog->destroyed = true;
    return -1;
  }
  dialog->dlgProc = dialogProc;
  dialog->owner = FromHandle(parent);
  dialog->defId = IDOK;
  // Pushed before initialisation, so Innermost and GetLastActivePopup already see the dialog
  // during WM_INITDIALOG.
  Modal.push_back(dialog);
  // The font message comes before the controls exist, as on Windows.
  if (dialog->style & DS_SETFONT) Deliver(dialog, WM_SETFONT, 0, FALSE);
  CreateItems(dialog);
  // IDOK unless a BS_DEFPUSHBUTTON exists; with several, the last in template order wins.
  for (Window* child : dialog->children)
    if (child->kind == KIND_BUTTON && (child->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      dialog->defId = child->id;
  Window* focus = nullptr;
  // The first WS_TABSTOP item in template order, or null when there is none.
  for (Window* child : dialog->children)
    if (!focus && (child->style & WS_TABSTOP)) focus = child;
  Deliver(dialog, WM_INITDIALOG, (WPARAM)ToHandle(focus), initParam);
  Transcript("dialog open title=" + QuoteText(dialog->text.c_str()));
  if (DialogOpenHook && !dialog->ending) DialogOpenHook(ToHandle(dialog));
  // Skipped when EndDialog was already called during initialisation or by the hook.
  if (!dialog->ending) RunModalLoop(dialog);

  INT_PTR result = dialog->result;
  std::string line = "dialog end title=" + QuoteText(dialog->text.c_str()) +
                     " result=" + std::to_string((long long)result);
  Transcript(line);
  for (Window* child : dialog->children)
    if (!child->destroyed && child->text != child->originalText)
      Transcript("  " + ItemState(child));
  // Taken before destruction, so the state queries can answer after this call returns.
  TakeSnapshot(dialog);
  Modal.erase(std::find(Modal.begin(), Modal.end(), dialog));
  DestroyTree(dialog);
  return result;
}

// Only marks the dialog; its loop sees the mark on its next pass. A window that is not a dialog is
// refused.
BOOL WINAPI EndDialog(HWND dialogHandle, INT_PTR result) {
  Window* w = FromHandle(dialogHandle);
  if (!w || w->kind != KIND_DIALOG) return FALSE;
  w->ending = true;
  w->result = result;
  return TRUE;
}

// An unknown or null dialog handle gives a detached item, so later calls on it are recorded
// instead of lost. A detached handle used as a dialog gives NULL.
HWND WINAPI GetDlgItem(HWND dialogHandle, int id) {
  Window* d = FromHandle(dialogHandle);
  if (!d) return ToHandle(DetachedItem(id));
  if (d->detached) return NULL;
  return ToHandle(ItemOf(d, id));
}

// A message to a detached item is recorded and logged, and answers 0.
LRESULT WINAPI SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = FromHandle(handle);
  if (!w) return 0;
  if (w->detached) {
    ItemRecord& r = Record(w->id);
    r.messages.push_back({message, {wParam, lParam}});
    char line[160];
    snprintf(line, sizeof line, "SendMessage id=%d msg=0x%x wParam=%lld lParam=%lld", w->id,
             message, (long long)wParam, (long long)lParam);
    LogDetached(line);
    return 0;
  }
  return Deliver(w, message, wParam, lParam);
}

// With an unknown dialog, the message is recorded under the id. A live dialog without that item
// answers 0.
LRESULT WINAPI SendDlgItemMessageA(HWND dialogHandle, int id, UINT message, WPARAM wParam,
                                   LPARAM lParam) {
  Window* d = FromHandle(dialogHandle);
  if (!d) {
    ItemRecord& r = Record(id);
    r.messages.push_back({message, {wParam, lParam}});
    char line[160];
    snprintf(line, sizeof line, "SendDlgItemMessage id=%d msg=0x%x wParam=%lld lParam=%lld", id,
             message, (long long)wParam, (long long)lParam);
    LogDetached(line);
    return 0;
  }
  Window* w = ItemOf(d, id);
  return w ? Deliver(w, message, wParam, lParam) : 0;
}

BOOL WINAPI PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = FromHandle(handle);
  if (!w || w->detached) return FALSE;
  Post(w, message, wParam, lParam);
  return TRUE;
}

BOOL WINAPI SetDlgItemTextA(HWND dialogHandle, int id, LPCSTR text) {
  Window* d = FromHandle(dialogHandle);
  if (!d) {
    ItemRecord& r = Record(id);
    r.text = text ? text : "";
    r.hasText = true;
    LogDetached("SetDlgItemText id=" + std::to_string(id) + " text=" + QuoteText(text ? text : ""));
    return TRUE;
  }
  Window* w = ItemOf(d, id);
  if (!w) return FALSE;
  Deliver(w, WM_SETTEXT, 0, (LPARAM)(text ? text : ""));
  return TRUE;
}

// The buffer is emptied first whenever it has room, so a missing item still leaves an empty
// string.
UINT WINAPI GetDlgItemTextA(HWND dialogHandle, int id, LPSTR buffer, int count) {
  Window* w = ItemOf(FromHandle(dialogHandle), id);
  if (count > 0) buffer[0] = 0;
  if (!w || count <= 0) return 0;
  return (UINT)Deliver(w, WM_GETTEXT, (WPARAM)count, (LPARAM)buffer);
}

// A dialog's title is set directly: its procedure gets no WM_SETTEXT, and nothing is invalidated.
BOOL WINAPI SetWindowTextA(HWND handle, LPCSTR text) {
  Window* w = FromHandle(handle);
  if (!w || w->detached) return FALSE;
  if (w->kind == KIND_DIALOG) {
    w->text = text ? text : "";
    return TRUE;
  }
  Deliver(w, WM_SETTEXT, 0, (LPARAM)(text ? text : ""));
  return TRUE;
}

// Every command but SW_HIDE shows the window, and the answer is the old visibility. Showing
// invalidates the window; hiding an item invalidates its parent instead.
BOOL WINAPI ShowWindow(HWND handle, int command) {
  Window* w = FromHandle(handle);
  if (!w) return FALSE;
  if (w->detached) {
    LogDetached("ShowWindow id=" + std::to_string(w->id) + " show=" + std::to_string(command));
    return FALSE;
  }
  BOOL was = w->visible;
  w->visible = command != SW_HIDE;
  if (w->visible && !was) MarkInvalid(w);
  if (!w->visible && was && w->parent) MarkInvalid(w->parent);
  return was;
}

// Answers whether the window was disabled before, whatever the new state.
BOOL WINAPI EnableWindow(HWND handle, BOOL enable) {
  Window* w = FromHandle(handle);
  if (!w || w->detached) return FALSE;
  BOOL wasDisabled = !w->enabled;
  w->enabled = enable != 0;
  return wasDisabled;
}

BOOL WINAPI DestroyWindow(HWND handle) {
  Window* w = FromHandle(handle);
  if (!w || w->detached) return FALSE;
  DestroyTree(w);
  return TRUE;
}

// An item's rectangle is worked out from its dialog units against the parent's current position.
// With the parent at (100, 50), unit left 10 and top 8 give 100 + 3 + 15 = 118 and 50 + 22 + 13 =
// 85.
BOOL WINAPI GetWindowRect(HWND handle, LPRECT rect) {
  Window* w = FromHandle(handle);
  if (!w || w->detached) return FALSE;
  if (w->parent) {
    RECT p = w->parent->rect;
    RECT u = w->unitRect;
    *rect = RECT{p.left + FRAME_X + UnitsX(u.left), p.top + CAPTION_Y + UnitsY(u.top),
                 p.left + FRAME_X + UnitsX(u.right), p.top + CAPTION_Y + UnitsY(u.bottom)};
  } else {
    *rect = w->rect;
  }
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND handle, LPRECT rect) {
  Window* w = FromHandle(handle);
  if (!w || w->detached) return FALSE;
  *rect = RECT{0, 0, w->clientWidth, w->clientHeight};
  return TRUE;
}

// Any index not listed answers 0.
int WINAPI GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return SCREEN_WIDTH;
    case SM_CYSCREEN: return SCREEN_HEIGHT;
    case SM_CYCAPTION: return CAPTION_Y - FRAME_X;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return FRAME_X;
  }
  return 0;
}

// The insert-after window and the other flags are ignored. A move keeps the size, a resize keeps
// the position, and the client size and unitRect are left as they were.
BOOL WINAPI SetWindowPos(HWND handle, HWND, int x, int y, int cx, int cy, UINT flags) {
  Window* w = FromHandle(handle);
  if (!w || w->detached) return FALSE;
  int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  if (!(flags & SWP_NOSIZE)) width = cx, height = cy;
  if (!(flags & SWP_NOMOVE)) w->rect.left = x, w->rect.top = y;
  w->rect.right = w->rect.left + width;
  w->rect.bottom = w->rect.top + height;
  return TRUE;
}

// The whole window is invalidated whatever rectangle is given; a dialog also invalidates its live
// items.
BOOL WINAPI InvalidateRect(HWND handle, const RECT*, BOOL erase) {
  Window* w = FromHandle(handle);
  if (!w) return FALSE;
  if (w->detached) {
    LogDetached("InvalidateRect id=" + std::to_string(w->id) + " erase=" + std::to_string(erase));
    return TRUE;
  }
  MarkInvalid(w);
  if (w->kind == KIND_DIALOG)
    for (Window* child : w->children)
      if (!child->destroyed) MarkInvalid(child);
  return TRUE;
}

BOOL WINAPI UpdateWindow(HWND handle) {
  Window* w = FromHandle(handle);
  if (!w) return FALSE;
  if (w->detached) {
    LogDetached("UpdateWindow id=" + std::to_string(w->id));
    return TRUE;
  }
  // Paints at once what is invalid and visible, the window and its children.
  if (w->invalid && IsShown(w)) PaintNow(w);
  if (w->kind == KIND_DIALOG)
    for (Window* child : w->children)
      if (!child->destroyed && child->invalid && IsShown(child)) PaintNow(child);
  return TRUE;
}

BOOL WINAPI SetForegroundWindow(HWND handle) { return FromHandle(handle) != nullptr; }

HWND WINAPI SetActiveWindow(HWND handle) { return FromHandle(handle) ? handle : NULL; }

// Calling again with the same window and id restarts the timer with the new interval. At Clock
// 500, an interval of 250 gives the first tick at 750.
UINT_PTR WINAPI SetTimer(HWND handle, UINT_PTR id, UINT elapse, TIMERPROC) {
  Window* w = FromHandle(handle);
  if (!w || w->detached || TimersFail) return 0;
  for (auto& t : Timers) {
    if (t.window == w && t.id == id) {
      t.interval = elapse;
      t.due = Clock + elapse;
      return id;
    }
  }
  Timers.push_back(Timer{w, id, elapse, Clock + elapse, false});
  return id;
}

// A tick that PeekMessageA looked at without removing sits in Posted; that one goes too.
BOOL WINAPI KillTimer(HWND handle, UINT_PTR id) {
  Window* w = FromHandle(handle);
  for (size_t i = 0; i < Timers.size(); ++i) {
    if (Timers[i].window == w && Timers[i].id == id) {
      Timers.erase(Timers.begin() + i);
      // Ticks already waiting go with the timer.
      for (size_t j = 0; j < Posted.size();)
        if (Posted[j].hwnd == handle && Posted[j].message == WM_TIMER && Posted[j].wParam == id)
          Posted.erase(Posted.begin() + j);
        else
          ++j;
      return TRUE;
    }
  }
  return FALSE;
}

// While any message box is up, the answer is a handle that FromHandle does not know, whichever
// window is asked. Otherwise each live modal dialog owned by the current answer takes its place,
// in Modal order: owner, A, then B gives B.
HWND WINAPI GetLastActivePopup(HWND handle) {
  Window* w = FromHandle(handle);
  if (!w) return NULL;
  // A message box of ours is the owner's last popup while it is up; so is
  // a modal dialog owned by it.
  if (BoxesOpen) return (HWND)&BoxesOpen;
  Window* last = w;
  for (Window* m : Modal)
    if (!m->destroyed && m->owner == last) last = m;
  return ToHandle(last);
}

// The clock moves on every call, even when nothing waits, so a polling loop sees time pass. Run
// steps are released here. The window and range filters are ignored.
BOOL WINAPI PeekMessageA(LPMSG msg, HWND, UINT, UINT, UINT remove) {
  HeadlessAdvanceClock(PollAdvance);
  MSG next;
  if (!NextMessage(&next, true)) return FALSE;
  *msg = next;
  // A tick or paint message taken without PM_REMOVE also lands in Posted; the timer's due time has
  // already moved on.
  if (!(remove & PM_REMOVE)) Posted.push_front(next);
  return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG*) { return FALSE; }

LRESULT WINAPI DispatchMessageA(const MSG* msg) { return Dispatch(msg); }

HWND WINAPI GetParent(HWND handle) {
  Window* w = FromHandle(handle);
  if (!w || w->detached) return NULL;
  // An item answers its dialog; a top-level window answers its owner, or NULL.
  return w->parent ? ToHandle(w->parent) : (w->owner ? ToHandle(w->owner) : NULL);
}

// A name already registered, compared without regard to case, is refused with 0. Atoms count up
// from 0xC001 for the first class.
ATOM WINAPI RegisterClassA(const WNDCLASSA* description) {
  if (!description || !description->lpszClassName || !description->lpfnWndProc) return 0;
  if (FindClass(description->lpszClassName)) return 0;
  Classes.push_back(
      WindowClass{description->lpszClassName, description->lpfnWndProc, description->cbWndExtra});
  return (ATOM)(0xC000 + Classes.size());
}

// WM_PAINT is validated through BeginPaint and EndPaint. WM_CLOSE on a dialog becomes IDCANCEL.
// WM_SETTEXT answers TRUE without storing any text.
LRESULT WINAPI DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM) {
  Window* w = FromHandle(handle);
  if (!w) return 0;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(handle, &paint);
      EndPaint(handle, &paint);
      return 0;
    }
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the top-level window.
      if (wParam == 0x73) Deliver(TopLevel(w), WM_CLOSE, 0, 0);
      return 0;
    case WM_CLOSE:
      if (w->kind == KIND_DIALOG) Deliver(w, WM_COMMAND, IDCANCEL, 0);
      return 0;
    case WM_SETTEXT: return TRUE;
  }
  return 0;
}

// Reads two of the window's extra bytes, little-endian. With four extra bytes, indexes 0 to 2 work
// and index 3 answers 0.
WORD WINAPI GetWindowWord(HWND handle, int index) {
  Window* w = FromHandle(handle);
  if (!w || index < 0 || (size_t)index + 2 > w->extra.size()) return 0;
  return (WORD)(w->extra[index] | w->extra[index + 1] << 8);
}

// Answers the old word, or 0 when the index is out of range and nothing is written.
WORD WINAPI SetWindowWord(HWND handle, int index, WORD value) {
  Window* w = FromHandle(handle);
  if (!w || index < 0 || (size_t)index + 2 > w->extra.size()) return 0;
  WORD old = (WORD)(w->extra[index] | w->extra[index + 1] << 8);
  w->extra[index] = (unsigned char)value;
  w->extra[index + 1] = (unsigned char)(value >> 8);
  return old;
}

// The records of calls aimed at no dialog, declared with the other test
// controls.
const char* HeadlessItemText(int id) {
  // Null until some SetDlgItemTextA call aimed at no dialog has set text for that id.
  for (auto& r : ItemRecords)
    if (r.id == id && r.hasText) return r.text.c_str();
  return nullptr;
}

// Finds the most recent message of that kind sent to the id. Either out pointer may be null, and 0
// comes back when there is no such message.
int HeadlessLastItemMessage(int id, UINT message, WPARAM* wParam, LPARAM* lParam) {
  for (auto& r : ItemRecords) {
    if (r.id != id) continue;
    for (auto it = r.messages.rbegin(); it != r.messages.rend(); ++it) {
      if (it->first != message) continue;
      if (wParam) *wParam = it->second.first;
      if (lParam) *lParam = it->second.second;
      return 1;
    }
  }
  return 0;
}
