/*
 * Converts the process's UTF-16 arguments to UTF-8, connects the standard streams to a console,
 * starts COM, and sets the title bar theme and DPI scaling through system functions resolved at
 * run time. Every run-time lookup goes through lookUp, so when a system function is absent,
 * applySystemTheme and enableNonClientDpiScaling return false and monitorDpi returns 96. The theme
 * and DPI functions also accept a setter, a DPI function or a registry root, which take the place
 * of the system ones when given.
 */
#include "win_host.h"

#include <shellapi.h>

#include <cstdio>
#include <iostream>

namespace winhost {

std::string toUtf8(const wchar_t* text)
{
    // Null and empty input return "" without calling the converter.
    if (!text || !*text) return {};
    // WC_ERR_INVALID_CHARS refuses lone surrogates instead of writing U+FFFD.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    // Passing -1 as the length makes the size include the terminating zero, so 1 means empty text
    // and 0 means the conversion failed.
    if (size <= 1) return {};
    std::string result(size_t(size), '\0');
    // A second pass that writes a different byte count is treated as a failure.
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, result.data(), size, nullptr, nullptr) != size)
        return {};
    result.resize(size_t(size) - 1); // the terminating zero
    return result;
}

std::vector<std::string> entryArguments(int argc, wchar_t** argv)
{
    std::vector<std::string> result;
    // Index 0, the program name, is skipped. An argument that fails conversion stays in its
    // position as "".
    for (int i = 1; i < argc && argv; ++i) result.push_back(toUtf8(argv[i]));
    return result;
}

std::vector<std::string> commandLineArguments()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return {};
    std::vector<std::string> result = entryArguments(argc, argv);
    // Freed only after every argument has been copied into result's strings.
    LocalFree(argv);
    return result;
}

namespace {

// A standard handle the parent already gave us (a file or a pipe) is kept: only a missing one
// is pointed at the console, so redirected output stays redirected.
void reopenIfMissing(DWORD which, FILE* stream, const char* mode)
{
    const HANDLE handle = GetStdHandle(which);
    // A handle that exists and has a known file type is left in place.
    if (handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN) return;
    FILE* ignored = nullptr;
    // A failed reopen is ignored, and the stream stays as it was.
    freopen_s(&ignored, "CONOUT$", mode, stream);
}

void reopenStandardStreams()
{
    reopenIfMissing(STD_OUTPUT_HANDLE, stdout, "w");
    reopenIfMissing(STD_ERROR_HANDLE, stderr, "w");
    // Runs after the reopen, so the C++ streams stay synchronised with the reopened C streams.
    std::ios::sync_with_stdio();
}

} // namespace

ConsoleMode setUpConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        reopenStandardStreams();
        return ConsoleMode::Parent;
    }
    // A console is allocated only when no parent console exists and a debugger is attached. In
    // every other case the streams are left untouched.
    if (IsDebuggerPresent() && AllocConsole()) {
        reopenStandardStreams();
        return ConsoleMode::Allocated;
    }
    return ConsoleMode::None;
}

HRESULT initializeCom()
{
    return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

std::optional<DWORD> readAppsUseLightTheme(HKEY root)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    // RRF_RT_REG_DWORD: a value of any other type counts as unreadable.
    const LSTATUS status = RegGetValueW(root, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS || size != sizeof value) return std::nullopt;
    return value;
}

bool applySystemTheme(HWND window, SetWindowAttributeFn setAttribute, HKEY root)
{
    const std::optional<DWORD> light = readAppsUseLightTheme(root);
    if (!light) return false;
    if (!setAttribute)
        setAttribute = lookUpAs<SetWindowAttributeFn>(L"dwmapi.dll", "DwmSetWindowAttribute");
    if (!setAttribute) return false;
    // A value of 0 means the user prefers dark, so TRUE is sent; any nonzero value sends FALSE.
    const BOOL dark = *light == 0 ? TRUE : FALSE;
    return SUCCEEDED(setAttribute(window, kImmersiveDarkModeAttribute, &dark, sizeof dark));
}

bool onWindowMessage(HWND window, UINT message, SetWindowAttributeFn setAttribute, HKEY root)
{
    if (message != WM_DWMCOLORIZATIONCOLORCHANGED) return false;
    // Its result is ignored, so the message still counts as handled when the theme cannot be read
    // or set.
    applySystemTheme(window, setAttribute, root);
    return true;
}

UINT monitorDpi(HMONITOR monitor)
{
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    const auto getDpi = lookUpAs<GetDpiForMonitorFn>(L"Shcore.dll", "GetDpiForMonitor");
    UINT x = 96;
    UINT y = 96;
    // Only the horizontal DPI is used. A failed call or a reported 0 falls back to 96.
    if (getDpi && SUCCEEDED(getDpi(monitor, 0 /* effective DPI */, &x, &y)) && x > 0) return x;
    return 96;
}

RECT scaledWindowRect(POINT origin, SIZE size, MonitorDpiFn dpiOf)
{
    const HMONITOR monitor = MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST);
    const UINT dpi = dpiOf ? dpiOf(monitor) : monitorDpi(monitor);
    // At 144 DPI the scale is 1.5, so origin 10 becomes 15 and width 1280 becomes 1920. The LONG
    // casts truncate any fraction.
    const double scale = (dpi > 0 ? dpi : 96) / 96.0;
    const LONG x = LONG(origin.x * scale);
    const LONG y = LONG(origin.y * scale);
    return RECT{x, y, x + LONG(size.cx * scale), y + LONG(size.cy * scale)};
}

FARPROC lookUp(const wchar_t* library, const char* function)
{
    HMODULE module = GetModuleHandleW(library);
    // Only the system folder is searched, never the program's or the current folder.
    if (!module) module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return nullptr;
    return GetProcAddress(module, function);
}

bool enableNonClientDpiScaling(HWND window)
{
    using EnableFn = BOOL(WINAPI*)(HWND);
    const auto enable = lookUpAs<EnableFn>(L"User32.dll", "EnableNonClientDpiScaling");
    if (!enable) return false;
    // The function's own result is ignored, so true only means the function was found and called.
    enable(window);
    return true;
}

} // namespace winhost
