// Message boxes and the deployment log. The log file is opened for each
// line and closed again, shared with everyone, so that a deployment system
// may read it (or several runs append to it) while the program runs.
#include "base/message_box.h"

#include "base/base_state.h"

enum {
  LOG_TEXT_MAX = 1024,  // the longest message of the program, in bytes
  // Every byte of the ANSI code page becomes one UTF-16 unit and at most
  // three UTF-8 bytes; the time and the word go in front.
  LOG_LINE_SIZE = 3 * LOG_TEXT_MAX + 64,
};

void SetMessageMode(int silent, const char* logPath) {
  BaseState.Silent = silent;
  BaseState.LogPath = logPath && logPath[0] ? logPath : 0;
}

int IsSilent() { return BaseState.Silent; }

int ShowMessage(HWND owner, const char* text, const char* caption, UINT style, int silentAnswer) {
  LogLine(0, text, 0);
  if (BaseState.Silent) return silentAnswer;
  return MessageBoxA(owner, text, caption, style);
}

// Opens the log for appending, creating it when it is not there yet.
static HFILE OpenLog() {
  HFILE file = _lopen(BaseState.LogPath, OF_WRITE | OF_SHARE_DENY_NONE);
  if (file == HFILE_ERROR) file = _lcreat(BaseState.LogPath, 0);
  if (file != HFILE_ERROR) _llseek(file, 0, FILE_END);
  return file;
}

void LogLine(const char* word, const char* text, int utf8) {
  if (!BaseState.LogPath) return;
  static WCHAR wide[LOG_TEXT_MAX + 1];
  static char line[LOG_LINE_SIZE];
  SYSTEMTIME now;
  GetLocalTime(&now);
  int length =
      wsprintfA(line, "%04d-%02d-%02d %02d:%02d:%02d %s%s", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond, word ? word : "", word ? " " : "");
  int units = MultiByteToWideChar(utf8 ? CP_UTF8 : CP_ACP, 0, text, -1, wide, LOG_TEXT_MAX);
  wide[units ? units - 1 : 0] = 0;
  for (WCHAR* p = wide; *p; ++p) {
    if (*p == '\r' || *p == '\n') *p = ' ';
  }
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, line + length, LOG_LINE_SIZE - length - 2,
                                  NULL, NULL);
  if (bytes > 0) length += bytes - 1;  // without the terminator
  line[length++] = '\r';
  line[length++] = '\n';

  HFILE file = OpenLog();
  if (file == HFILE_ERROR) return;
  _lwrite(file, line, (UINT)length);
  _lclose(file);
}
