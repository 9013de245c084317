// The progress meter control, window class "Meter".
#ifndef SFX_UI_METER_H
#define SFX_UI_METER_H

#include "platform/platform.h"
#include "ui/dialog_ids.h"

void RegisterMeterClass(HINSTANCE instance);
LRESULT CALLBACK MeterWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
