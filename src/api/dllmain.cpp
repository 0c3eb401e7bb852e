// Entry point of wlandec.dll. The library keeps no state, so there is
// nothing to set up or tear down for a process or a thread: every reason is
// answered with success.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/) { return TRUE; }
