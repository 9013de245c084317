/* The GUI test driver: starts a program under Wine, finds its top-level
 * windows, reads their captions and controls, presses buttons, types into
 * edit controls, ticks boxes and checks the exit code, following steps given
 * on its command line. It prints what it saw in a stable text form:
 *
 *   window "CAPTION" class "CLASS"
 *     icon error
 *     static #65535 "first line\nsecond line"
 *     button #2 "OK"
 *   click "OK"
 *   exit 0
 *
 * Each command-line argument is one step, a verb and its argument:
 *   run COMMANDLINE        start the program (one per driver run)
 *   timeout SECONDS        limit of the waits that follow (default 60)
 *   wait-window [CAPTION]  wait for a visible, enabled top-level window of
 *                          the program (one under a modal window is
 *                          disabled), with that caption if given; print it
 *   dump                   print the current window again
 *   expect-caption TEXT    the current window's caption
 *   expect-text TEXT       some visible control of the window shows TEXT
 *   expect-icon NAME       error, warning, information, question or none
 *   click BUTTON           press a button, by text ("OK", "&Unzip" or
 *                          "Unzip") or by id ("#2"), with BM_CLICK
 *   set-text #ID TEXT      put TEXT into a control (WM_SETTEXT)
 *   check #ID / uncheck #ID   tick or clear a check box by clicking it
 *   expect-state #ID STATE    checked, unchecked, enabled, disabled,
 *                          visible, hidden or masked (a password field)
 *   wait-state #ID STATE   wait until the control is in that state
 *   press BUTTON           a left click as the mouse gives it: button down
 *                          and up posted to the control, so that a program
 *                          that reads its queue during a long operation
 *                          meets them (BM_CLICK would act at once)
 *   type #ID TEXT          type TEXT into a control, one posted WM_CHAR
 *                          per character
 *   key NAME               press and release return or escape in the
 *                          control that has the focus (posted)
 *   expect-no-window       the program has no visible window left
 *   wait-gone              wait until the current window is destroyed
 *   expect-exit CODE       wait for the program to end with CODE
 *   expect-exit-unseen CODE   the same, looking at the program's top-level
 *                          windows every 10 ms meanwhile: fails as soon as
 *                          one of them is visible (a silent run shows none)
 *   sleep MILLISECONDS
 *   handoff FILE           create FILE and wait until someone removes it
 *                          (scripts/wine-screenshot takes its picture then)
 *   desktop                create a window of our own: fails while Wine's
 *                          desktop process is not up (no program needed)
 * On a slow machine SFX_DRIVER_PATIENCE=N (a whole number, default 1) makes
 * every time limit N times as long; expect-text and expect-caption look again
 * for up to 2 s (times N) before they fail, since a control being filled may
 * still be empty when the window has appeared.
 * The texts of wait-window, expect-caption and expect-text take \n for a
 * line feed and \" for a double quote; everything else is taken as it is.
 * Printed texts show line feeds as \n, returns as \r and quotes as \". The driver stops at the
 * first step that fails, prints "FAIL: ..." and every window of the program, ends the program and
 * answers 1; after all steps pass it answers 0 (ending the program if it still runs). */
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static PROCESS_INFORMATION Target;
static int Started;
static HWND Current;
static DWORD Patience = 1;
static DWORD TimeoutMs = 60000;

static void Fail(const char* format, const char* detail);

/* Decodes \n (line feed) and \" (double quote) in place; any other
 * backslash stands for itself, so paths need no escapes. */
static char* Unescape(char* text) {
  char* out = text;
  for (const char* in = text; *in; ++in) {
    if (in[0] == '\\' && (in[1] == 'n' || in[1] == '"')) {
      ++in;
      *out++ = *in == 'n' ? '\n' : '"';
    } else {
      *out++ = *in;
    }
  }
  *out = 0;
  return text;
}

static void PrintQuoted(const char* text) {
  putchar('"');
  for (; *text; ++text) {
    switch (*text) {
      case '\n': fputs("\\n", stdout); break;
      case '\r': fputs("\\r", stdout); break;
      case '"': fputs("\\\"", stdout); break;
      default: putchar(*text);
    }
  }
  putchar('"');
}

/* Compares a button's text with a wanted one, ignoring the '&' marks. */
static int SameLabel(const char* label, const char* wanted) {
  for (;;) {
    if (*label == '&') ++label;
    if (*wanted == '&') ++wanted;
    if (*label != *wanted) return 0;
    if (!*label) return 1;
    ++label, ++wanted;
  }
}

static void GetText(HWND window, char* text, int size) {
  DWORD_PTR length = 0;
  text[0] = 0;
  /* WM_GETTEXT with a time limit, so that a hung program cannot hang us. */
  if (!SendMessageTimeoutA(window, WM_GETTEXT, size, (LPARAM)text, SMTO_ABORTIFHUNG,
                           2000 * Patience, &length))
    GetWindowTextA(window, text, size);
  text[size - 1] = 0;
}

/* ---- icons ---- */

/* A message box's icon is a static control with SS_ICON. Which icon it shows
 * is told by comparing the pixels on screen with the system icons drawn
 * here, at the opaque pixels of each icon's mask. */
static const struct {
  const char* name;
  LPCSTR id;
} IconNames[] = {{"error", IDI_HAND},
                 {"warning", IDI_EXCLAMATION},
                 {"information", IDI_ASTERISK},
                 {"question", IDI_QUESTION}};

static int CaptureRect(HWND window, int width, int height, COLORREF* pixels) {
  RECT rect;
  if (!GetWindowRect(window, &rect)) return 0;
  HDC screen = GetDC(NULL);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[y * width + x] = GetPixel(memory, x, y);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(NULL, screen);
  return 1;
}

/* Share of the icon's opaque pixels that match the screen, in percent. */
static int IconMatch(LPCSTR id, const COLORREF* screen, int width, int height) {
  HICON icon = LoadIconA(NULL, id);
  if (!icon) return 0;
  HDC dc = CreateCompatibleDC(NULL);
  HDC screenDc = GetDC(NULL);
  HBITMAP colour = CreateCompatibleBitmap(screenDc, width, height);
  HBITMAP mask = CreateCompatibleBitmap(screenDc, width, height);
  ReleaseDC(NULL, screenDc);
  int opaque = 0, same = 0;
  HGDIOBJ old = SelectObject(dc, mask);
  DrawIconEx(dc, 0, 0, icon, width, height, 0, NULL, DI_MASK);
  static COLORREF maskPixels[64 * 64];
  for (int i = 0; i < width * height; ++i) maskPixels[i] = GetPixel(dc, i % width, i / width);
  SelectObject(dc, colour);
  DrawIconEx(dc, 0, 0, icon, width, height, 0, NULL, DI_IMAGE);
  for (int i = 0; i < width * height; ++i) {
    if (maskPixels[i] != RGB(0, 0, 0)) continue; /* transparent pixel */
    ++opaque;
    COLORREF want = GetPixel(dc, i % width, i / width), got = screen[i];
    if (abs(GetRValue(want) - GetRValue(got)) < 24 && abs(GetGValue(want) - GetGValue(got)) < 24 &&
        abs(GetBValue(want) - GetBValue(got)) < 24)
      ++same;
  }
  SelectObject(dc, old);
  DeleteObject(colour);
  DeleteObject(mask);
  DeleteDC(dc);
  return opaque ? same * 100 / opaque : 0;
}

static HWND FindIconControl(HWND window) {
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char name[64];
    GetClassNameA(child, name, sizeof name);
    LONG style = GetWindowLongA(child, GWL_STYLE);
    if (lstrcmpiA(name, "Static") || (style & SS_TYPEMASK) != SS_ICON || !IsWindowVisible(child))
      continue;
    /* A message box without an icon may keep an empty icon control. */
    DWORD_PTR icon = 0;
    SendMessageTimeoutA(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000 * Patience, &icon);
    if (icon) return child;
  }
  return NULL;
}

/* Names the icon of a window; waits a little for it to be painted. */
static const char* IconOf(HWND window) {
  HWND control = FindIconControl(window);
  if (!control) return "none";
  int width = GetSystemMetrics(SM_CXICON), height = GetSystemMetrics(SM_CYICON);
  if (width > 64 || height > 64) return "unknown";
  static COLORREF pixels[64 * 64];
  for (int attempt = 0; attempt < 20; ++attempt) {
    int best = -1, bestScore = 0;
    if (CaptureRect(control, width, height, pixels)) {
      for (int i = 0; i < 4; ++i) {
        int score = IconMatch(IconNames[i].id, pixels, width, height);
        if (score > bestScore) best = i, bestScore = score;
      }
    }
    if (best >= 0 && bestScore >= 90) return IconNames[best].name;
    Sleep(100);
  }
  return "unknown";
}

/* ---- windows ---- */

static void DumpWindow(HWND window) {
  char text[2048], name[64];
  GetText(window, text, sizeof text);
  GetClassNameA(window, name, sizeof name);
  fputs("window ", stdout);
  PrintQuoted(text);
  printf(" class \"%s\"\n", name);
  if (FindIconControl(window)) printf("  icon %s\n", IconOf(window));
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    LONG style = GetWindowLongA(child, GWL_STYLE);
    GetClassNameA(child, name, sizeof name);
    CharLowerA(name);
    if (!strcmp(name, "static") && (style & SS_TYPEMASK) == SS_ICON) continue;
    GetText(child, text, sizeof text);
    printf("  %s #%d ", name, GetDlgCtrlID(child));
    PrintQuoted(text);
    if (!IsWindowVisible(child)) fputs(" hidden", stdout);
    if (!IsWindowEnabled(child)) fputs(" disabled", stdout);
    if (!strcmp(name, "button")) {
      LONG kind = style & BS_TYPEMASK;
      if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
          kind == BS_AUTORADIOBUTTON || kind == BS_3STATE || kind == BS_AUTO3STATE) {
        DWORD_PTR state = 0;
        SendMessageTimeoutA(child, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000 * Patience, &state);
        fputs(state == BST_CHECKED ? " checked" : " unchecked", stdout);
      }
    }
    putchar('\n');
  }
  fflush(stdout);
}

struct Search {
  const char* caption;
  HWND found;
};

static BOOL CALLBACK MatchTopLevel(HWND window, LPARAM param) {
  struct Search* search = (struct Search*)param;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  /* A window under a modal one is disabled: the enabled one is in front. */
  if (process != Target.dwProcessId || !IsWindowVisible(window) || !IsWindowEnabled(window))
    return TRUE;
  if (search->caption) {
    char text[1024];
    GetText(window, text, sizeof text);
    if (strcmp(text, search->caption)) return TRUE;
  }
  search->found = window;
  return FALSE;
}

/* Any visible top-level window of the program, enabled or not. */
static BOOL CALLBACK MatchVisible(HWND window, LPARAM param) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != Target.dwProcessId || !IsWindowVisible(window)) return TRUE;
  *(HWND*)param = window;
  return FALSE;
}

static BOOL CALLBACK DumpTopLevel(HWND window, LPARAM unused) {
  (void)unused;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == Target.dwProcessId && IsWindowVisible(window)) DumpWindow(window);
  return TRUE;
}

static HWND FindChild(const char* which) {
  if (!Current) Fail("no current window for %s", which);
  if (which[0] == '#') {
    HWND child = GetDlgItem(Current, atoi(which + 1));
    if (!child) Fail("no control %s", which);
    return child;
  }
  for (HWND child = GetWindow(Current, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char text[1024];
    GetText(child, text, sizeof text);
    if (IsWindowVisible(child) && SameLabel(text, which)) return child;
  }
  Fail("no control labelled \"%s\"", which);
  return NULL;
}

static void Fail(const char* format, const char* detail) {
  fputs("FAIL: ", stdout);
  printf(format, detail);
  putchar('\n');
  if (Started) {
    puts("windows of the program:");
    EnumWindows(DumpTopLevel, 0);
    TerminateProcess(Target.hProcess, 255);
  }
  fflush(stdout);
  exit(1);
}

static int ProcessEnded(DWORD waitMs) {
  return WaitForSingleObject(Target.hProcess, waitMs) == WAIT_OBJECT_0;
}

/* Whether a control is in a state named as in expect-state; -1 for an
 * unknown name. */
static int HoldsState(HWND control, const char* state) {
  DWORD_PTR checked = 0;
  SendMessageTimeoutA(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000 * Patience, &checked);
  return !strcmp(state, "checked")     ? checked == BST_CHECKED
         : !strcmp(state, "unchecked") ? checked == BST_UNCHECKED
         : !strcmp(state, "enabled")   ? IsWindowEnabled(control) != 0
         : !strcmp(state, "disabled")  ? !IsWindowEnabled(control)
         : !strcmp(state, "visible")   ? IsWindowVisible(control) != 0
         : !strcmp(state, "hidden")    ? !IsWindowVisible(control)
         : !strcmp(state, "masked")    ? (GetWindowLongA(control, GWL_STYLE) & ES_PASSWORD) != 0
                                       : -1;
}

/* ---- steps ---- */

/* How long expect-text and expect-caption look again before they fail. */
static DWORD SettleMs(void) {
  DWORD settle = 2000 * Patience;
  return settle < TimeoutMs ? settle : TimeoutMs;
}

static int ShowsCaption(HWND window, const char* wanted) {
  char text[1024];
  GetText(window, text, sizeof text);
  return !strcmp(text, wanted);
}

static int ShowsText(HWND window, const char* wanted) {
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char text[2048];
    GetText(child, text, sizeof text);
    if (IsWindowVisible(child) && !strcmp(text, wanted)) return 1;
  }
  return 0;
}

static void Step(char* step) {
  char* argument = strchr(step, ' ');
  if (argument)
    *argument++ = 0;
  else
    argument = step + strlen(step);
  /* Texts that are compared may hold line feeds; commands and typed texts
   * are taken as they are. */
  if (!strcmp(step, "wait-window") || !strcmp(step, "expect-caption") ||
      !strcmp(step, "expect-text"))
    Unescape(argument);

  if (!strcmp(step, "run")) {
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    if (Started) Fail("%s: a program is already running", step);
    /* Wine has been seen to refuse, once in many runs, to start an image
     * that starts at the next try: a fault of the image itself fails every
     * try, so a few tries a second apart tell the two apart. */
    int tries = 1;
    while (!CreateProcessA(NULL, argument, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &Target)) {
      DWORD error = GetLastError();
      fprintf(stderr, "    note: cannot start %s (error %lu, try %d)\n", argument, error, tries);
      if (tries == 5) Fail("cannot start %s", argument);
      Sleep(1000);
      tries++;
    }
    Started = 1;
    return;
  }
  if (!strcmp(step, "timeout")) {
    TimeoutMs = (DWORD)atoi(argument) * 1000 * Patience;
    return;
  }
  if (!strcmp(step, "sleep")) {
    Sleep((DWORD)atoi(argument));
    return;
  }
  if (!strcmp(step, "handoff")) {
    HANDLE file = CreateFileA(argument, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) Fail("cannot create %s", argument);
    CloseHandle(file);
    DWORD start = GetTickCount();
    while (GetFileAttributesA(argument) != INVALID_FILE_ATTRIBUTES) {
      if (GetTickCount() - start > TimeoutMs) Fail("nobody took the handoff %s", argument);
      Sleep(50);
    }
    return;
  }
  if (!strcmp(step, "desktop")) {
    /* Wine waits a fixed time for its desktop process; when that runs out,
     * every window of this process fails to be created. */
    HWND window = CreateWindowA("STATIC", "probe", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    if (!window) Fail("%s: no window can be created", step);
    DestroyWindow(window);
    puts("desktop up");
    return;
  }
  if (!Started) Fail("%s before run", step);

  if (!strcmp(step, "wait-window")) {
    struct Search search = {*argument ? argument : NULL, NULL};
    DWORD start = GetTickCount();
    for (;;) {
      EnumWindows(MatchTopLevel, (LPARAM)&search);
      if (search.found) break;
      if (GetTickCount() - start > TimeoutMs) Fail("no window \"%s\" appeared", argument);
      if (ProcessEnded(0)) {
        DWORD code = 0;
        GetExitCodeProcess(Target.hProcess, &code);
        printf("exit %lu\n", (unsigned long)code);
        Fail("the program ended before a window \"%s\" appeared", argument);
      }
      Sleep(50);
    }
    Current = search.found;
    Sleep(150 * Patience); /* let it finish its first painting */
    DumpWindow(Current);
  } else if (!strcmp(step, "dump")) {
    if (!Current) Fail("%s: no current window", step);
    DumpWindow(Current);
  } else if (!strcmp(step, "expect-caption")) {
    if (!Current) Fail("%s: no current window", step);
    DWORD start = GetTickCount();
    while (!ShowsCaption(Current, argument)) {
      if (GetTickCount() - start > SettleMs()) Fail("caption is not \"%s\"", argument);
      Sleep(50);
    }
  } else if (!strcmp(step, "expect-text")) {
    if (!Current) Fail("%s: no current window", step);
    DWORD start = GetTickCount();
    while (!ShowsText(Current, argument)) {
      if (GetTickCount() - start > SettleMs()) Fail("no control shows \"%s\"", argument);
      Sleep(50);
    }
  } else if (!strcmp(step, "expect-icon")) {
    if (!Current) Fail("%s: no current window", step);
    const char* icon = IconOf(Current);
    if (strcmp(icon, argument)) Fail("the icon is %s", icon);
  } else if (!strcmp(step, "click")) {
    HWND button = FindChild(argument);
    fputs("click ", stdout);
    PrintQuoted(argument);
    putchar('\n');
    fflush(stdout);
    /* Posted, so that a modal loop that the click opens cannot block us;
     * then a moment for the window to close or to open a modal one, so
     * that the next wait-window does not find it again. */
    PostMessageA(button, BM_CLICK, 0, 0);
    for (int waited = 0; waited < 1000; waited += 20) {
      if (!IsWindow(Current) || !IsWindowVisible(Current) || !IsWindowEnabled(Current)) break;
      Sleep(20);
    }
  } else if (!strcmp(step, "set-text")) {
    char* text = strchr(argument, ' ');
    if (text)
      *text++ = 0;
    else
      text = argument + strlen(argument);
    HWND control = FindChild(argument);
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(control, WM_SETTEXT, 0, (LPARAM)text, SMTO_ABORTIFHUNG,
                             5000 * Patience, &result))
      Fail("cannot set the text of %s", argument);
    printf("set-text %s ", argument);
    PrintQuoted(text);
    putchar('\n');
  } else if (!strcmp(step, "check") || !strcmp(step, "uncheck")) {
    HWND box = FindChild(argument);
    DWORD_PTR state = 0, want = !strcmp(step, "check") ? BST_CHECKED : BST_UNCHECKED;
    SendMessageTimeoutA(box, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000 * Patience, &state);
    if (state != want) {
      DWORD_PTR ignored;
      SendMessageTimeoutA(box, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000 * Patience, &ignored);
      SendMessageTimeoutA(box, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000 * Patience, &state);
      if (state != want) Fail("clicking %s did not change its tick", argument);
    }
    printf("%s %s\n", step, argument);
  } else if (!strcmp(step, "expect-state")) {
    char* state = strchr(argument, ' ');
    if (!state) Fail("%s: which state?", step);
    *state++ = 0;
    HWND control = FindChild(argument);
    int holds = HoldsState(control, state);
    if (holds < 0) Fail("unknown state %s", state);
    if (!holds) Fail("the control is not %s", state);
  } else if (!strcmp(step, "wait-state")) {
    char* state = strchr(argument, ' ');
    if (!state) Fail("%s: which state?", step);
    *state++ = 0;
    HWND control = FindChild(argument);
    DWORD start = GetTickCount();
    int holds;
    while ((holds = HoldsState(control, state)) == 0) {
      if (GetTickCount() - start > TimeoutMs) Fail("the control did not become %s", state);
      if (ProcessEnded(0)) Fail("the program ended before the control became %s", state);
      Sleep(20);
    }
    if (holds < 0) Fail("unknown state %s", state);
    printf("%s %s %s\n", step, argument, state);
  } else if (!strcmp(step, "press")) {
    HWND control = FindChild(argument);
    RECT area;
    GetClientRect(control, &area);
    LPARAM at = MAKELPARAM(area.right / 2, area.bottom / 2);
    fputs("press ", stdout);
    PrintQuoted(argument);
    putchar('\n');
    PostMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(control, WM_LBUTTONUP, 0, at);
  } else if (!strcmp(step, "type")) {
    char* text = strchr(argument, ' ');
    if (text)
      *text++ = 0;
    else
      text = argument + strlen(argument);
    HWND control = FindChild(argument);
    DWORD_PTR before = 0, now = 0;
    SendMessageTimeoutA(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000 * Patience,
                        &before);
    for (const char* c = text; *c; ++c) PostMessageA(control, WM_CHAR, (unsigned char)*c, 1);
    /* Wait until the program has taken every character. */
    DWORD start = GetTickCount();
    do {
      Sleep(20);
      SendMessageTimeoutA(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000 * Patience, &now);
      if (GetTickCount() - start > TimeoutMs) Fail("the typed text did not arrive in %s", argument);
    } while (now < before + strlen(text));
    printf("type %s (%u characters)\n", argument, (unsigned)strlen(text));
  } else if (!strcmp(step, "key")) {
    WPARAM key = !strcmp(argument, "return")   ? VK_RETURN
                 : !strcmp(argument, "escape") ? VK_ESCAPE
                                               : 0;
    if (!key) Fail("unknown key %s", argument);
    GUITHREADINFO info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    HWND focus =
        GetGUIThreadInfo(Target.dwThreadId, &info) && info.hwndFocus ? info.hwndFocus : Current;
    if (!focus) Fail("%s: no window has the focus", step);
    printf("key %s\n", argument);
    PostMessageA(focus, WM_KEYDOWN, key, 1);
    PostMessageA(focus, WM_KEYUP, key, 0xC0000001);
  } else if (!strcmp(step, "expect-no-window")) {
    struct Search search = {NULL, NULL};
    EnumWindows(MatchTopLevel, (LPARAM)&search);
    if (search.found) Fail("%s: a window is still open", step);
  } else if (!strcmp(step, "wait-gone")) {
    DWORD start = GetTickCount();
    while (Current && IsWindow(Current)) {
      if (GetTickCount() - start > TimeoutMs) Fail("%s: the window stays", step);
      Sleep(50);
    }
    Current = NULL;
  } else if (!strcmp(step, "expect-exit-unseen")) {
    DWORD start = GetTickCount(), code = 0;
    int looks = 0;
    for (;;) {
      int ended = ProcessEnded(0);
      HWND seen = NULL;
      EnumWindows(MatchVisible, (LPARAM)&seen);
      ++looks;
      if (seen) {
        DumpWindow(seen);
        Fail("%s: a window appeared", step);
      }
      if (ended) break;
      if (GetTickCount() - start > TimeoutMs) Fail("the program did not end (%s)", "timeout");
      Sleep(10);
    }
    GetExitCodeProcess(Target.hProcess, &code);
    printf("no window in %d looks\nexit %lu\n", looks, (unsigned long)code);
    if (code != (DWORD)strtoul(argument, NULL, 0)) Fail("expected exit code %s", argument);
  } else if (!strcmp(step, "expect-exit")) {
    DWORD code = 0;
    if (!ProcessEnded(TimeoutMs)) Fail("the program did not end (%s)", "timeout");
    GetExitCodeProcess(Target.hProcess, &code);
    printf("exit %lu\n", (unsigned long)code);
    if (code != (DWORD)strtoul(argument, NULL, 0)) Fail("expected exit code %s", argument);
  } else {
    Fail("unknown step %s", step);
  }
  fflush(stdout);
}

int main(int argc, char** argv) {
  /* Line feeds stay line feeds: the transcript is compared as text. */
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc < 2) {
    fputs("usage: sfxdriver STEP... (see the top of driver.c)\n", stderr);
    return 2;
  }
  const char* patience = getenv("SFX_DRIVER_PATIENCE");
  if (patience && atoi(patience) > 1) Patience = (DWORD)atoi(patience);
  TimeoutMs *= Patience;
  for (int i = 1; i < argc; ++i) Step(argv[i]);
  if (Started && !ProcessEnded(0)) {
    puts("note: the program still runs; ended");
    TerminateProcess(Target.hProcess, 255);
  }
  fflush(stdout);
  return 0;
}
