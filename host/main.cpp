#include "main.h"

#include <QString>
#include <QStringList>

#ifdef _WIN32
#include "win/win_host.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>

namespace {

// Re-applies the title bar theme when the system's colours change.
class ThemeFilter : public QAbstractNativeEventFilter {
public:
    explicit ThemeFilter(HWND window) : window_(window) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType == "windows_generic_MSG") {
            const MSG* msg = static_cast<const MSG*>(message);
            if (msg->hwnd == window_) winhost::onWindowMessage(window_, msg->message);
        }
        return false; // Qt goes on handling every message
    }

private:
    HWND window_;
};

} // namespace

int main(int argc, char** argv)
{
    winhost::setUpConsole();
    const HRESULT com = winhost::initializeCom();

    // The command line as the system holds it (UTF-16), converted argument by argument.
    QStringList arguments;
    for (const std::string& argument : winhost::commandLineArguments())
        arguments << QString::fromUtf8(argument.data(), qsizetype(argument.size()));

    ThemeFilter* filter = nullptr;
    HostHooks hooks;
    hooks.windowCreated = [&filter](QWidget& window) {
        const HWND handle = reinterpret_cast<HWND>(window.winId());
        winhost::applySystemTheme(handle);
        // After a restore the program opens a new window; the old one's filter goes.
        if (filter) {
            QCoreApplication::instance()->removeNativeEventFilter(filter);
            delete filter;
        }
        filter = new ThemeFilter(handle);
        QCoreApplication::instance()->installNativeEventFilter(filter);
    };
    const int code = caxoraMain(argc, argv, arguments, hooks);
    delete filter;
    // A failed start leaves COM as it is, as the program ends at once.
    if (code == 0 && SUCCEEDED(com)) CoUninitialize();
    return code;
}

#else

int main(int argc, char** argv)
{
    // Every argument after the program name, as UTF-8 text; the entry ignores them.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return caxoraMain(argc, argv, arguments);
}

#endif
