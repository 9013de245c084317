// Expanding %NAME% in a folder from the environment, once, where start-up
// takes the folder: the header's default folder or the one the command line
// names. A variable that is not set is an error, never a literal folder.
#include "startup/folder_vars.h"

#include "archive/extract_state.h"
#include "platform/platform.h"

static_assert(static_cast<int>(EXPANDED_FOLDER_MAX) < static_cast<int>(PATH_BUFFER_SIZE),
              "an expanded folder fits DestFolder");

// '%' (0x25) is never the trail byte of a double-byte character in the code
// pages Windows knows, so the folder can be scanned byte by byte.
int ExpandFolderVariables(char* folder, char* name) {
  char expanded[PATH_BUFFER_SIZE];
  int length = 0;
  const char* p = folder;
  while (*p) {
    const char* close = 0;
    if (*p == '%') {
      close = p + 1;
      while (*close && *close != '%') ++close;
      if (!*close) close = 0;
    }
    if (!close || close == p + 1) {
      // A plain byte, a lone '%', or "%%" for one '%'.
      if (length >= EXPANDED_FOLDER_MAX) return FOLDER_TOO_LONG;
      expanded[length++] = *p;
      p += close ? 2 : 1;
      continue;
    }
    lstrcpynA(name, p + 1, static_cast<int>(close - p));
    // Windows answers the size with the terminator when the value does not
    // fit, and 0 for a variable that is not set (an empty one cannot be).
    DWORD room = EXPANDED_FOLDER_MAX + 1 - length;
    DWORD got = GetEnvironmentVariableA(name, expanded + length, room);
    if (got == 0) return FOLDER_UNSET_VARIABLE;
    if (got >= room) return FOLDER_TOO_LONG;
    length += static_cast<int>(got);
    p = close + 1;
  }
  expanded[length] = 0;
  lstrcpyA(folder, expanded);
  return FOLDER_EXPANDED;
}
