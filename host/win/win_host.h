// The Windows-only part of the host program, in plain Win32: entry arguments, console, COM,
// the title bar theme, the window rectangle and the DPI hooks. Nothing here knows Qt, so it
// builds and is tested on its own.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>

#include <optional>
#include <string>
#include <vector>

namespace winhost {

// UTF-16 to UTF-8. Text that is not valid UTF-16 (a lone surrogate) becomes "".
std::string toUtf8(const wchar_t* text);
// The arguments after the program name, each converted with toUtf8.
std::vector<std::string> entryArguments(int argc, wchar_t** argv);
// The process's own command line (GetCommandLineW), converted as above.
std::vector<std::string> commandLineArguments();

enum class ConsoleMode { Parent, Allocated, None };
// Attaches to the parent's console when there is one; otherwise, only under a debugger, opens a
// console of its own. The standard streams are reopened on whichever console is used, so
// console lines reach it.
ConsoleMode setUpConsole();

// COM for the calling thread, apartment-threaded. Returns the CoInitializeEx result
// (S_OK, S_FALSE when already so, RPC_E_CHANGED_MODE when the thread chose another model).
HRESULT initializeCom();

// The per-user "AppsUseLightTheme" value, or nothing when it is missing or not a 32-bit number.
std::optional<DWORD> readAppsUseLightTheme(HKEY root = HKEY_CURRENT_USER);

// The window manager's attribute setter (DwmSetWindowAttribute's shape).
using SetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
inline constexpr DWORD kImmersiveDarkModeAttribute = 20;
// Sets the dark title bar from the user's preference: dark when the value is 0. Changes nothing
// when the value cannot be read. setAttribute defaults to dwmapi's, looked up at run time.
// Returns whether the attribute was set.
bool applySystemTheme(HWND window, SetWindowAttributeFn setAttribute = nullptr, HKEY root = HKEY_CURRENT_USER);
// For a native event hook: re-applies the theme when the colorization colour changed.
// Returns true when the message was that change.
bool onWindowMessage(HWND window, UINT message, SetWindowAttributeFn setAttribute = nullptr,
                     HKEY root = HKEY_CURRENT_USER);

// The DPI of a monitor (GetDpiForMonitor's shape without the kind and the second axis).
using MonitorDpiFn = UINT (*)(HMONITOR);
// The outer rectangle for a window of logical origin and size, scaled by the DPI of the monitor
// nearest to the origin: 1280 x 720 at (10, 10) becomes 1920 x 1080 at (15, 15) at 144 DPI.
RECT scaledWindowRect(POINT origin, SIZE size, MonitorDpiFn dpiOf = nullptr);
// The DPI of the monitor nearest to a point, through Shcore's GetDpiForMonitor when present.
UINT monitorDpi(HMONITOR monitor);

// A function of a system library looked up by name at run time; null when the library or the
// function is missing, so older systems still work.
FARPROC lookUp(const wchar_t* library, const char* function);
template <class Fn>
Fn lookUpAs(const wchar_t* library, const char* function)
{
    // Through void*: the address's real type is known only to the caller.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(lookUp(library, function)));
}
// Asks for DPI scaling of the frame (User32's EnableNonClientDpiScaling) when the system offers
// it; does nothing otherwise. Returns whether it was called.
bool enableNonClientDpiScaling(HWND window);

} // namespace winhost
