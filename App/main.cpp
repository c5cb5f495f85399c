// surfel-studio [FILE...] [--script FILE] [--offscreen] [--no-plugins]
#include "GuardedApplication.h"
#include "FilePath.h"
#include "MainWindow.h"
#include "RenderView.h"
#include "ScriptRunner.h"
#include "ToolManager.h"
#include "StatusBar.h"
#include "ThreadBudget.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QFile>
#include <QIcon>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Plug-ins read their images relative to the working directory, from Resources/. The editor's data
// folder has it, relative to the executable both installed and in a build tree; without one the
// editor stays where it was started.
void enterResourceFolder()
{
    const QString dataFolder = QDir::cleanPath(QApplication::applicationDirPath() + "/" SURFEL_STUDIO_DATA_FROM_EXECUTABLE);
    if (QDir(dataFolder + "/Resources").exists())
        QDir::setCurrent(dataFolder);
}

// Relative folders in SURFEL_STUDIO_PLUGIN_PATH name folders under the one the editor was started
// in, which it leaves for its data folder before the plug-ins load.
void anchorPluginPath()
{
    const QString path = qEnvironmentVariable("SURFEL_STUDIO_PLUGIN_PATH");
    QStringList folders;
    for (const QString& folder : path.split(QDir::listSeparator(), Qt::SkipEmptyParts))
        folders << QFileInfo(folder).absoluteFilePath();
    if (!folders.isEmpty())
        qputenv("SURFEL_STUDIO_PLUGIN_PATH", folders.join(QDir::listSeparator()).toLocal8Bit());
}

const char* const usage = "usage: surfel-studio [FILE...] [--script FILE] [--offscreen] [--no-plugins]\n";

const char* const help =
    "Surfel Studio " SURFEL_STUDIO_VERSION ", an editor of point-sampled surfaces.\n"
    "\n"
    "  FILE...          open these point or mesh files (PLY, OFF, XYZ, XYZN, PWN, OBJ, PCD, LAS)\n"
    "  --script FILE    run the scripted session in FILE and exit: 0 when it succeeded, 1 when a\n"
    "                   file could not be read or written, 2 for a bad line\n"
    "  --offscreen      run without a display\n"
    "  --no-plugins     load no tool plug-in, only the built-in tools\n"
    "  --version        print the version and exit\n"
    "  -h, --help       print this help and exit\n"
    "\n"
    "Tool plug-ins load from the installation's lib/surfel-studio/plugins, then from plugins/ in\n"
    "the user's data folder (~/.local/share/Surfel Studio/Surfel Studio/plugins), then from the\n"
    "folders in SURFEL_STUDIO_PLUGIN_PATH (separated by ':'); the first tool of a name wins. A\n"
    "plug-in that failed as it started is skipped with a message; one the editor did not survive\n"
    "is skipped at the next starts too, until its file changes.\n";

struct Arguments
{
    QStringList files;
    QString script;
    bool offscreen = false;
    bool noPlugins = false;
    // "help" or "version": print it and stop.
    QString request;
    QString error;
};

Arguments parseArguments(int argc, char** argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const QString argument = FilePath::decode(argv[i]);
        if (argument == "--offscreen")
            arguments.offscreen = true;
        else if (argument == "--no-plugins")
            arguments.noPlugins = true;
        else if (argument == "--script" && i + 1 < argc)
            arguments.script = FilePath::absolute(FilePath::decode(argv[++i]));
        else if (argument == "--script")
            arguments.error = "--script needs a file";
        else if (argument == "--help" || argument == "-h")
            arguments.request = "help";
        else if (argument == "--version")
            arguments.request = "version";
        else if (argument.startsWith("--"))
            arguments.error = "unknown option " + argument;
        else
            arguments.files << FilePath::absolute(argument);
    }
    return arguments;
}

// Waiting for Qt's pool returns once its threads have finished their work, but each thread frees
// its Qt data only after that, as the system ends it. Until a thread is gone from the process's
// list of tasks that data is held by nothing but the dying thread, and a leak check at exit may
// look just then. A second or so at most: the threads are already on their way out.
void waitUntilPooledThreadsHaveLeft()
{
    const auto pooledThreadsLeft = [] {
        const QDir tasks("/proc/self/task");
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile name(tasks.filePath(task + "/comm"));
            if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("Thread (pooled)"))
                return true;
        }
        return false;
    };
    for (int waited = 0; waited < 2000 && pooledThreadsLeft(); ++waited)
        QThread::msleep(1);
}

} // namespace

int main(int argc, char** argv)
{
    const Arguments arguments = parseArguments(argc, argv);
    if (!arguments.error.isEmpty()) {
        std::fprintf(stderr, "surfel-studio: %s\n%s", qPrintable(arguments.error), usage);
        return 2;
    }
    if (arguments.request == "help") {
        std::fputs(usage, stdout);
        std::fputs(help, stdout);
        return 0;
    }
    if (arguments.request == "version") {
        std::puts("surfel-studio " SURFEL_STUDIO_VERSION);
        return 0;
    }
    if (arguments.offscreen)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QString tooLittleRoom;
    if (!ThreadBudget::fitToAddressSpace(&tooLittleRoom)) {
        std::fprintf(stderr, "surfel-studio: %s\n", qPrintable(tooLittleRoom));
        return 1;
    }

    GuardedApplication application(argc, argv);
    // Qt's own worker threads (its painting and image conversions use them) end before the
    // process does, rather than racing its exit; the leak check at exit would see a thread's data
    // otherwise.
    struct QtWorkersJoined
    {
        ~QtWorkersJoined()
        {
            QThreadPool::globalInstance()->waitForDone();
            waitUntilPooledThreadsHaveLeft();
        }
    } const qtWorkersJoined;
    QApplication::setApplicationName("Surfel Studio");
    QApplication::setOrganizationName("Surfel Studio");
    QApplication::setApplicationVersion(SURFEL_STUDIO_VERSION);
    QGuiApplication::setDesktopFileName("surfel-studio");
    QApplication::setWindowIcon(QIcon::fromTheme("surfel-studio"));
    const QString startFolder = QDir::currentPath();
    anchorPluginPath();
    enterResourceFolder();

    ToolManager::getInstance()->setPluginsEnabled(!arguments.noPlugins);
    MainWindow window;
    window.setFileDialogFolder(startFolder);
    if (!arguments.script.isEmpty()) {
        ScriptRunner runner(&window);
        window.setRecentFilesKept(false);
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
