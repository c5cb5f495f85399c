// surfel-studio [FILE...] [--script FILE] [--offscreen]
#include "FilePath.h"
#include "MainWindow.h"
#include "RenderView.h"
#include "ScriptRunner.h"
#include "StatusBar.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Plug-ins read their images relative to the working directory, from Resources/. Start where that
// folder is: here, the source tree of this build, or the installed share folder.
void enterResourceFolder(const QString& applicationDir)
{
    if (QDir("Resources").exists())
        return;
    QStringList candidates;
#ifdef SURFEL_STUDIO_SOURCE_DIR
    candidates << QStringLiteral(SURFEL_STUDIO_SOURCE_DIR);
#endif
    candidates << applicationDir + "/../share/surfel-studio" << applicationDir + "/..";
    for (const QString& folder : candidates)
        if (QDir(folder + "/Resources").exists()) {
            QDir::setCurrent(folder);
            return;
        }
}

struct Arguments
{
    QStringList files;
    QString script;
    bool offscreen = false;
    QString error;
};

Arguments parseArguments(int argc, char** argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const QString argument = FilePath::decode(argv[i]);
        if (argument == "--offscreen")
            arguments.offscreen = true;
        else if (argument == "--script" && i + 1 < argc)
            arguments.script = FilePath::absolute(FilePath::decode(argv[++i]));
        else if (argument == "--script")
            arguments.error = "--script needs a file";
        else if (argument == "--help" || argument == "-h")
            arguments.error = "usage";
        else if (argument.startsWith("--"))
            arguments.error = "unknown option " + argument;
        else
            arguments.files << FilePath::absolute(argument);
    }
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    const Arguments arguments = parseArguments(argc, argv);
    if (!arguments.error.isEmpty()) {
        if (arguments.error != "usage")
            std::fprintf(stderr, "surfel-studio: %s\n", qPrintable(arguments.error));
        std::fprintf(stderr, "usage: surfel-studio [FILE...] [--script FILE] [--offscreen]\n");
        return arguments.error == "usage" ? 0 : 2;
    }
    if (arguments.offscreen)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    QApplication::setApplicationName("Surfel Studio");
    QApplication::setOrganizationName("Surfel Studio");
    QApplication::setApplicationVersion("0.1");
    enterResourceFolder(QApplication::applicationDirPath());

    MainWindow window;
    if (!arguments.script.isEmpty()) {
        ScriptRunner runner(&window);
        window.getRenderView()->setFixedSize(800, 600);
        window.show();
        return runner.runFile(arguments.script);
    }

    window.show();
    bool opened = false;
    for (const QString& file : arguments.files)
        opened = window.openFile(file, nullptr, true) || opened;
    if (!opened && arguments.files.isEmpty())
        window.showSampleModel();
    return application.exec();
}
