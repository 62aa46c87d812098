// Renders every screen of the window, in a seeded state, to PNG files in the folder given on
// the command line. Runs without a display (QT_QPA_PLATFORM=offscreen is set when missing).
//   screenshots <output folder> [name filter]
#include "screenshot_studio.h"

#include <cstdio>

std::vector<Shot>& shotRegistry()
{
    static std::vector<Shot> shots;
    return shots;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: screenshots <output folder> [name filter]\n");
        return 2;
    }
    const QDir out(args.at(1));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    const QString filter = args.size() > 2 ? args.at(2) : QString();
    theme::apply(app);

    int written = 0;
    for (const Shot& shot : shotRegistry()) {
        const QString name = QString::fromLatin1(shot.name);
        if (!filter.isEmpty() && !name.contains(filter)) continue;
        Studio studio;
        if (!shot.prepare(studio)) {
            std::printf("skipped %s (screen not built)\n", shot.name);
            continue;
        }
        const QString file = out.filePath(name + QStringLiteral(".png"));
        if (!studio.shot().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
        ++written;
    }
    return written > 0 ? 0 : 1;
}
