// The user side of the headless platform: the scripted user who answers
// message boxes, the transcript of what the user would see, the event log
// of calls made outside a dialog, and the cursors.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/headless/dialogs_control.h"
#include "platform/headless/headless_control.h"
#include "platform/headless/headless_internal.h"

namespace headless {
namespace {

// Button ids that scripted answers queue at the back; each MessageBoxA call takes one from the
// front, whether or not its box offers that button.
std::deque<int> Answers;  // button ids, next first
std::vector<std::string> Transcript;
std::vector<std::string> Events;
// When set, each transcript line is also written to this stream and flushed at once; ResetUser
// only forgets the stream and never closes it.
FILE* Echo = nullptr;
HCURSOR CurrentCursor = nullptr;
HeadlessMessageBoxHook BoxHook = nullptr;

// Serves both directions: HeadlessQueueAnswer matches a word to an id without regard to case, and
// ButtonWord turns an id back into its word for the transcript.
const struct {
  const char* word;
  int id;
} ButtonWords[] = {
    // clang-format off
    {"OK", IDOK},       {"Cancel", IDCANCEL}, {"Abort", IDABORT}, {"Retry", IDRETRY},
    {"Ignore", IDIGNORE}, {"Yes", IDYES},     {"No", IDNO},
};
// clang-format on

const char* ButtonWord(int id) {
  for (const auto& entry : ButtonWords) {
    if (entry.id == id) return entry.word;
  }
  return "?";
}

// The order of each list is the order the default-button index counts in; MB_OK and any unlisted
// type give OK alone.
std::vector<int> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

// Icon bits outside the four named values are shown as two-digit hex, so the transcript still
// records them.
std::string IconWord(UINT type) {
  switch (type & MB_ICONMASK) {
    case 0: return "none";
    case MB_ICONERROR: return "error";
    case MB_ICONQUESTION: return "question";
    case MB_ICONWARNING: return "warning";
    case MB_ICONINFORMATION: return "information";
    default: {
      char text[16];
      snprintf(text, sizeof text, "0x%02x", type & MB_ICONMASK);
      return text;
    }
  }
}

}  // namespace

// Wraps the text in double quotes, escapes newlines and quotes, and writes other bytes below 0x20
// as \xNN; for example, a tab becomes \x09. Bytes from 0x80 up pass through unchanged, and null
// text gives an empty quoted string.
std::string QuoteText(const char* text) {
  std::string out = "\"";
  for (const unsigned char* p = (const unsigned char*)(text ? text : ""); *p; p++) {
    if (*p == '\n') {
      out += "\\n";
    } else if (*p == '"') {
      out += "\\\"";
    } else if (*p < 0x20) {
      char code[8];
      snprintf(code, sizeof code, "\\x%02X", *p);
      out += code;
    } else {
      out += (char)*p;
    }
  }
  return out + "\"";
}

void LogEvent(const std::string& line) { Events.push_back(line); }

void ResetUser() {
  Answers.clear();
  Transcript.clear();
  Events.clear();
  Echo = nullptr;
  CurrentCursor = nullptr;
  BoxHook = nullptr;
}

}  // namespace headless

using namespace headless;

// --- Controls ---------------------------------------------------------------

void HeadlessReset() {
  ResetFiles();
  ResetPaths();
  ResetMemory();
  ResetSystem();
  ResetUser();
  HeadlessDialogsReset();
}

// Answers 1 when the word names a button, as "yes" queues IDYES, and 0 for an unknown or null
// word, which queues nothing.
int HeadlessQueueAnswer(const char* word) {
  for (const auto& entry : ButtonWords) {
    if (word && strcasecmp(word, entry.word) == 0) {
      Answers.push_back(entry.id);
      return 1;
    }
  }
  return 0;
}

int HeadlessPendingAnswers() { return (int)Answers.size(); }
void HeadlessClearAnswers() { Answers.clear(); }

int HeadlessTranscriptCount() { return (int)Transcript.size(); }

// The pointer stays valid only until the transcript next changes.
const char* HeadlessTranscriptLine(int index) {
  if (index < 0 || index >= (int)Transcript.size()) return nullptr;
  return Transcript[index].c_str();
}

void HeadlessClearTranscript() { Transcript.clear(); }

void HeadlessTranscriptAdd(const char* line) {
  Transcript.push_back(line ? line : "");
  if (Echo) {
    fprintf(Echo, "%s\n", Transcript.back().c_str());
    fflush(Echo);
  }
}

void HeadlessEchoTranscript(FILE* stream) { Echo = stream; }

int HeadlessEventCount() { return (int)Events.size(); }

const char* HeadlessEventLine(int index) {
  if (index < 0 || index >= (int)Events.size()) return nullptr;
  return Events[index].c_str();
}

void HeadlessClearEvents() { Events.clear(); }

// snprintf cuts the quoted text to size - 1 bytes and terminates it; a zero size writes nothing.
void HeadlessQuoteText(const char* text, char* out, size_t size) {
  if (!size) return;
  snprintf(out, size, "%s", QuoteText(text).c_str());
}

// --- Message boxes --------------------------------------------------------------

void HeadlessSetMessageBoxHook(HeadlessMessageBoxHook hook) { BoxHook = hook; }

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  if (BoxHook) BoxHook(hWnd, lpText, lpCaption, uType);
  std::vector<int> buttons = ButtonsOf(uType);
  // The default-button bits shifted down by 8 give an index, so MB_DEFBUTTON2 picks the second
  // button. An index past the list, such as MB_DEFBUTTON3 on MB_YESNO, falls back to the first
  // button.
  size_t defaultIndex = (uType & MB_DEFMASK) >> 8;
  int answer = buttons[defaultIndex < buttons.size() ? defaultIndex : 0];
  std::string note;
  // With no scripted answer, the default button is taken and the line says unscripted. A scripted
  // id the box does not offer is still used up, and the default stands.
  if (Answers.empty()) {
    note = " unscripted";
  } else {
    int scripted = Answers.front();
    Answers.pop_front();
    bool offered = false;
    for (int id : buttons) offered |= id == scripted;
    if (offered) {
      answer = scripted;
    } else {
      note = std::string(" not-offered=") + ButtonWord(scripted);
    }
  }
  // A null caption is shown as "Error".
  std::string line = "box caption=" + QuoteText(lpCaption ? lpCaption : "Error") +
                     " text=" + QuoteText(lpText) + " buttons=";
  for (size_t i = 0; i < buttons.size(); i++) {
    if (i) line += ",";
    line += ButtonWord(buttons[i]);
  }
  line += " icon=" + IconWord(uType) + " owner=" + (hWnd ? "dialog" : "none");
  if ((uType & MB_MODEMASK) == MB_TASKMODAL) line += " modal=task";
  if ((uType & MB_MODEMASK) == MB_SYSTEMMODAL) line += " modal=system";
  line += std::string(" answer=") + ButtonWord(answer) + note;
  HeadlessTranscriptAdd(line.c_str());
  // The transcript line is recorded before this call, so it is present even while the loop runs.
  HeadlessMessageBoxLoop(hWnd);
  return answer;
}

// --- Cursors ------------------------------------------------------------------------

// The system cursors as distinct handles that carry their resource number.
HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
  // Only system cursors are served, meaning a null instance and an integer resource. The handle is
  // the resource number plus a fixed base, so each cursor id gives its own handle.
  if (hInstance || !IS_INTRESOURCE(lpCursorName)) return NULL;
  return (HCURSOR)(0x5C00000 + (uintptr_t)lpCursorName);
}

HCURSOR WINAPI SetCursor(HCURSOR hCursor) {
  HCURSOR previous = CurrentCursor;
  CurrentCursor = hCursor;
  return previous;
}
