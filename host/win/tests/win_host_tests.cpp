// Tests of the Windows layer, run under Windows or wine. Prints one line per failure and
// "N passed, N failed"; the exit code is the number of failures (capped).
//   win_host_tests.exe "ñandú" "dos palabras" "\"citado\""   (the arguments are checked)
#include "win_host.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Running totals, printed at the end; main returns failed, capped.
int passed = 0;
int failed = 0;

// A failure prints its source line and the condition's text; a pass is only counted.
void check(bool ok, const char* what, int line)
{
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAIL line %d: %s\n", line, what);
    }
}
// #cond turns the condition into the text printed on failure, and __LINE__ gives the line of the
// CHECK itself.
#define CHECK(cond) check((cond), #cond, __LINE__)

void argumentConversion()
{
    // Each expected value is the UTF-8 byte sequence for the wide input. A character outside the
    // basic plane arrives as a surrogate pair and must come out as one four-byte sequence.
    CHECK(winhost::toUtf8(L"caf\u00e9") == "caf\xc3\xa9");
    CHECK(winhost::toUtf8(L"\u00d1and\u00fa \"comillas\"") == "\xc3\x91" "and\xc3\xba \"comillas\"");
    CHECK(winhost::toUtf8(L"\U0001F600") == "\xf0\x9f\x98\x80"); // a valid surrogate pair
    const wchar_t lone[] = {L'a', wchar_t(0xD800), L'b', 0};
    // A lone high or low surrogate makes the whole conversion empty, not a partial string. An
    // empty string and nullptr also give empty.
    CHECK(winhost::toUtf8(lone).empty());
    const wchar_t loneLow[] = {wchar_t(0xDC00), 0};
    CHECK(winhost::toUtf8(loneLow).empty());
    CHECK(winhost::toUtf8(L"").empty());
    CHECK(winhost::toUtf8(nullptr).empty());

    wchar_t program[] = L"tendexa.exe";
    wchar_t first[] = L"Jos\u00e9";
    wchar_t second[] = {L'x', wchar_t(0xDBFF), 0};
    wchar_t third[] = L"con \"comillas\"";
    wchar_t* argv[] = {program, first, second, third};
    // argv[0] is dropped, so four entries give three. The invalid second argument becomes empty
    // but keeps its slot, so the third stays at index 2.
    const std::vector<std::string> args = winhost::entryArguments(4, argv);
    CHECK(args.size() == 3);
    // Each index check also tests the size, so a wrong count fails the check instead of reading
    // past the vector.
    CHECK(args.size() == 3 && args[0] == "Jos\xc3\xa9");
    CHECK(args.size() == 3 && args[1].empty());
    CHECK(args.size() == 3 && args[2] == "con \"comillas\"");
    // With only the program entry, nothing remains.
    CHECK(winhost::entryArguments(1, argv).empty());
}

// The runner is started with the arguments: "ñandú" "dos palabras" "\"citado\"".
void processCommandLine()
{
    // Reads this process's own command line, so it passes only when the runner is started with the
    // three arguments above, with their quoting intact.
    const std::vector<std::string> args = winhost::commandLineArguments();
    CHECK(args.size() == 3);
    CHECK(args.size() == 3 && args[0] == "\xc3\xb1" "and\xc3\xba");
    CHECK(args.size() == 3 && args[1] == "dos palabras");
    CHECK(args.size() == 3 && args[2] == "\"citado\"");
}

void com()
{
    // A second initialization on the same thread returns S_FALSE. The multithreaded call then
    // fails with RPC_E_CHANGED_MODE, which shows initializeCom chose a different threading model.
    // The two successful calls each need a CoUninitialize; the failed one does not.
    CHECK(winhost::initializeCom() == S_OK);
    CHECK(winhost::initializeCom() == S_FALSE);
    CHECK(CoInitializeEx(nullptr, COINIT_MULTITHREADED) == RPC_E_CHANGED_MODE);
    CoUninitialize();
    CoUninitialize();
}

// The last call seen by recordAttribute. value stays -1 when the data was not BOOL-sized.
struct AttributeCall {
    int calls = 0;
    HWND window = nullptr;
    DWORD attribute = 0;
    BOOL value = -1;
};
// A global because recordAttribute is passed as a plain function pointer and has nowhere else to
// keep state.
AttributeCall lastCall;

// Stands in for the attribute setter handed to applySystemTheme: it records the handle, attribute
// and BOOL value and reports success.
HRESULT WINAPI recordAttribute(HWND window, DWORD attribute, LPCVOID data, DWORD size)
{
    ++lastCall.calls;
    lastCall.window = window;
    lastCall.attribute = attribute;
    lastCall.value = size == sizeof(BOOL) ? *static_cast<const BOOL*>(data) : -1;
    return S_OK;
}

// A private registry root standing in for the user's hive: the theme key is written under it.
struct ThemeRoot {
    HKEY root = nullptr;
    HKEY personalize = nullptr;
    // Any tree left from an earlier run is deleted first. Then the root and the theme path under
    // it are created; each handle stays null if creation fails, which theme() checks.
    ThemeRoot()
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\CaxoraWinHostTest");
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\CaxoraWinHostTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &root, nullptr);
        RegCreateKeyExW(root, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &personalize, nullptr);
    }
    // Both handles are closed before the tree is deleted, so each run leaves no test key behind.
    ~ThemeRoot()
    {
        RegCloseKey(personalize);
        RegCloseKey(root);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\CaxoraWinHostTest");
    }
    // Writes the value as a four-byte REG_DWORD, the form applySystemTheme acts on in these tests.
    void setDword(DWORD value)
    {
        RegSetValueExW(personalize, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
    }
    // Writes any type and size, for the malformed cases.
    void setRaw(DWORD type, const void* data, DWORD size)
    {
        RegSetValueExW(personalize, L"AppsUseLightTheme", 0, type, static_cast<const BYTE*>(data), size);
    }
    void remove() { RegDeleteValueW(personalize, L"AppsUseLightTheme"); }
};

void theme()
{
    // theme.root is passed instead of the user's hive, so reads land on the test key and not on
    // the real setting.
    ThemeRoot theme;
    CHECK(theme.root != nullptr && theme.personalize != nullptr);
    // A made-up handle; the recorder only stores it, so nothing dereferences it.
    const HWND window = reinterpret_cast<HWND>(0x1234);

    theme.setDword(0); // dark apps
    lastCall = {};
    // A stored 0 leads to one call with value TRUE, and a stored 1 below leads to FALSE, so the
    // BOOL is the inverse of the registry value.
    CHECK(winhost::applySystemTheme(window, recordAttribute, theme.root));
    CHECK(lastCall.calls == 1 && lastCall.window == window);
    CHECK(lastCall.attribute == 20);
    CHECK(lastCall.value == TRUE);

    theme.setDword(1); // light apps
    lastCall = {};
    CHECK(winhost::applySystemTheme(window, recordAttribute, theme.root));
    CHECK(lastCall.calls == 1 && lastCall.attribute == 20 && lastCall.value == FALSE);

    theme.remove(); // missing: nothing changes
    lastCall = {};
    CHECK(!winhost::readAppsUseLightTheme(theme.root).has_value());
    // A missing value reads as no value; apply then returns false and never calls the setter.
    CHECK(!winhost::applySystemTheme(window, recordAttribute, theme.root));
    CHECK(lastCall.calls == 0);

    const wchar_t text[] = L"0"; // wrong type: a string
    theme.setRaw(REG_SZ, text, sizeof text);
    lastCall = {};
    // Like the missing value, this string, the 64-bit value and the two-byte binary value below
    // each make apply return false with no call.
    CHECK(!winhost::applySystemTheme(window, recordAttribute, theme.root));
    CHECK(lastCall.calls == 0);

    const unsigned long long wide = 0; // wrong type: 64 bits
    theme.setRaw(REG_QWORD, &wide, sizeof wide);
    lastCall = {};
    CHECK(!winhost::applySystemTheme(window, recordAttribute, theme.root));
    CHECK(lastCall.calls == 0);

    const unsigned char shortValue[2] = {0, 0}; // a binary value of the wrong size
    theme.setRaw(REG_BINARY, shortValue, sizeof shortValue);
    lastCall = {};
    CHECK(!winhost::applySystemTheme(window, recordAttribute, theme.root));
    CHECK(lastCall.calls == 0);

    // The colorization change re-applies; other messages do not.
    theme.setDword(0);
    lastCall = {};
    // The colorization message re-reads the key and makes one call; WM_SIZE returns false with no
    // call.
    CHECK(winhost::onWindowMessage(window, WM_DWMCOLORIZATIONCOLORCHANGED, recordAttribute, theme.root));
    CHECK(lastCall.calls == 1 && lastCall.value == TRUE);
    lastCall = {};
    CHECK(!winhost::onWindowMessage(window, WM_SIZE, recordAttribute, theme.root));
    CHECK(lastCall.calls == 0);
}

// Read by fakeDpi, so each case sets the monitor DPI before calling.
UINT dpiValue = 96;
UINT fakeDpi(HMONITOR) { return dpiValue; }

bool sameRect(const RECT& r, LONG left, LONG top, LONG width, LONG height)
{
    // Compares width and height rather than right and bottom.
    return r.left == left && r.top == top && r.right - r.left == width && r.bottom - r.top == height;
}

void rectangle()
{
    const POINT origin{10, 10};
    const SIZE size{1280, 720};
    dpiValue = 96;
    // Origin and size are scaled by dpi / 96. At 120 (1.25), 1280 × 720 becomes 1600 × 900 and the
    // origin 10 becomes 12, from 12.5; at 144 (1.5) every value scales exactly.
    CHECK(sameRect(winhost::scaledWindowRect(origin, size, fakeDpi), 10, 10, 1280, 720));
    dpiValue = 120;
    CHECK(sameRect(winhost::scaledWindowRect(origin, size, fakeDpi), 12, 12, 1600, 900));
    dpiValue = 144;
    CHECK(sameRect(winhost::scaledWindowRect(origin, size, fakeDpi), 15, 15, 1920, 1080));
}

void missingFunctions()
{
    // A missing function and a missing library both yield nullptr; an existing export yields an
    // address.
    CHECK(winhost::lookUp(L"User32.dll", "NoSuchFunctionAnywhere") == nullptr);
    CHECK(winhost::lookUp(L"no-such-library-caxora.dll", "Anything") == nullptr);
    CHECK(winhost::lookUp(L"User32.dll", "GetWindowTextW") != nullptr);
}

std::wstring stringValue(const std::vector<char>& block, const wchar_t* name)
{
    // Queries one string under the version block's StringFileInfo. "<missing>" is returned when
    // the string is absent, so the comparison fails instead of reading a null pointer.
    std::wstring path = L"\\StringFileInfo\\040904e4\\";
    path += name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || !value) return L"<missing>";
    return std::wstring(static_cast<const wchar_t*>(value));
}

void resources()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    DWORD ignored = 0;
    // The executable checks its own version resource. A zero size still gets a one-byte buffer, so
    // data() stays valid.
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    CHECK(size > 0);
    std::vector<char> block(size ? size : 1);
    CHECK(GetFileVersionInfoW(path, 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    CHECK(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed);
    // fixed is read only when the query found it.
    if (fixed) {
        CHECK(fixed->dwFileVersionMS == 0x00010001 && fixed->dwFileVersionLS == 0x00000002);
        CHECK(fixed->dwProductVersionMS == 0x00010001 && fixed->dwProductVersionLS == 0x00000002);
    }
    CHECK(stringValue(block, L"FileVersion") == L"1.1.0+2");
    CHECK(stringValue(block, L"ProductVersion") == L"1.1.0+2");
    CHECK(stringValue(block, L"FileDescription") == L"Caxora");
    CHECK(stringValue(block, L"ProductName") == L"Caxora");
    CHECK(stringValue(block, L"InternalName") == L"Caxora");
    CHECK(stringValue(block, L"OriginalFilename") == L"tendexa.exe");

    const HRSRC icon = FindResourceW(nullptr, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
    CHECK(icon != nullptr);
    CHECK(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101)) != nullptr);

    const HRSRC manifest = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    CHECK(manifest != nullptr);
    if (manifest) {
        const HGLOBAL data = LoadResource(nullptr, manifest);
        // The text is built from the resource's size, because resource data carries no guaranteed
        // terminator.
        const std::string text(static_cast<const char*>(LockResource(data)), SizeofResource(nullptr, manifest));
        CHECK(text.find("level=\"asInvoker\"") != std::string::npos);
        CHECK(text.find(">PerMonitorV2<") != std::string::npos);
        CHECK(text.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos);
    }
}

} // namespace

int main()
{
    // Started from a shell with its output captured: the output must stay where it was sent,
    // whether or not a console is attached.
    const winhost::ConsoleMode console = winhost::setUpConsole();
    // setUpConsole runs before any output, so printf goes where the parent shell sent it.
    std::printf("console: %s\n", console == winhost::ConsoleMode::Parent      ? "parent's"
                                 : console == winhost::ConsoleMode::Allocated ? "own"
                                                                              : "none");
    CHECK(console != winhost::ConsoleMode::Allocated); // no debugger here
    argumentConversion();
    processCommandLine();
    com();
    theme();
    rectangle();
    missingFunctions();
    resources();
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    // The exit code is the failure count, capped at 100.
    return failed > 100 ? 100 : failed;
}
