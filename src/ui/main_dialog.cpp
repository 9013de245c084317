// The main dialog.
#include "ui/main_dialog.h"

HWND MainDialog;
