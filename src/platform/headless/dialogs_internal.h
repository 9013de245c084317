// The window record of the headless dialog manager, shared by its files.
#ifndef SFX_PLATFORM_HEADLESS_DIALOGS_INTERNAL_H
#define SFX_PLATFORM_HEADLESS_DIALOGS_INTERNAL_H

#include <string>
#include <vector>

#include "platform/headless/headless_api.h"

namespace headless {

enum WindowKind { KIND_DIALOG, KIND_BUTTON, KIND_EDIT, KIND_STATIC, KIND_CUSTOM };

struct Window {
  WindowKind kind = KIND_CUSTOM;
  int id = 0;
  std::string className;
  std::string text;
  std::string originalText;  // the template's text, for the end-of-dialog report
  DWORD style = 0;
  bool visible = false;
  bool enabled = true;
  int check = 0;
  int limit = -1;  // edit: characters a user can type, -1 = no limit set
  HFONT font = nullptr;
  Window* parent = nullptr;  // the dialog of a control
  Window* owner = nullptr;   // the owner of a dialog
  std::vector<Window*> children;
  WNDPROC wndProc = nullptr;         // registered class
  DLGPROC dlgProc = nullptr;         // dialog
  std::vector<unsigned char> extra;  // window extra bytes
  RECT rect = {0, 0, 0, 0};          // dialog: screen rectangle
  RECT unitRect = {0, 0, 0, 0};      // control: template rectangle, dialog units
  int clientWidth = 0;
  int clientHeight = 0;
  bool invalid = false;
  bool destroyed = false;
  bool detached = false;  // stand-in for an item of no dialog
  bool ending = false;    // EndDialog was called
  INT_PTR result = 0;
  int defId = 0;
  int fontPoints = 0;
  std::string fontFace;
  std::vector<Window> pendingItems;  // parsed, not yet created
};

Window* FromHandle(HWND handle);
HWND ToHandle(Window* window);
bool IsShown(Window* window);  // visible, and so is its dialog

// Called by HeadlessReset (through HeadlessDialogsReset).
void ResetDialogs();
void ResetPaint();

}  // namespace headless

#endif
