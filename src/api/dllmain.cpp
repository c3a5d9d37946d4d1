// Load entry: keeps the module handle for the dialog resources.
#include "api/module.h"

#ifdef _WIN32
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        q32::SetModuleHandle(instance);
    return TRUE;
}
#endif
