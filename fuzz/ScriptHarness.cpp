/*
 * Runs scripts in a complete editor window inside one process and aborts when a run breaks a
 * promise. initialiseScriptHarness must come first and once: it builds the folders, the
 * application, the window and the recorded tool states, all kept in the one Harness that the other
 * functions reach through a global pointer. fuzzScript then confines an input, writes it to the
 * scratch folder, runs it with stdout sent to a file, and gives result, failure and printed text
 * to checkRun. resetEditor closes each round, so that the next script meets the same scene, tools
 * and files.
 */
#include <tbb/global_control.h> // before Qt, which defines "emit"

#include "ScriptHarness.h"

#include "EditHistory.h"
#include "GuardedApplication.h"
#include "MainWindow.h"
#include "RenderView.h"
#include "SampleModel.h"
#include "Scene.h"
#include "SceneNavigator.h"
#include "ScriptConfinement.h"
#include "ScriptRunner.h"
#include "StatusBar.h"
#include "SurfelFileWriter.h"
#include "SyntheticInput.h"
#include "ToolManager.h"
#include "ToolState.h"

#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int viewportWidth = 160, viewportHeight = 120;
// Also what a failure must begin with: checkRun expects "session.script:" and a line number.
const char* const scriptName = "session.script";

// Reports on stderr, because stdout may be pointing at the capture file at that moment.
[[noreturn]] void broken(const char* promise, const QString& detail)
{
    std::fprintf(stderr, "broken promise: %s: %s\n", promise, detail.toUtf8().constData());
    std::abort();
}

// Covers the C1 range too: U+009F counts, U+00A0 does not. Newlines and tabs count as well, so
// printed text has to be split into lines first.
bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0))
            return true;
    return false;
}

struct Harness
{
    QTemporaryDir root;
    QString scratch;
    QByteArray model;
    std::unique_ptr<GuardedApplication> application;
    std::unique_ptr<MainWindow> window;
    std::vector<ToolState> toolStates;
    // What the run prints goes to this file instead of stdout.
    int capture = -1;
    // The original stdout, kept so that it can be put back after each run.
    int stdoutCopy = -1;
    QStringList qtMessages;
    // True only while a script runs, so that messages from set-up and reset are not held against
    // the script.
    bool collecting = false;
    // What lies beside the scratch folder: a path that escaped it would write there first.
    QStringList besideScratch;
};

// Nothing deletes the Harness; this pointer keeps it reachable, so a leak check does not count it.
Harness* harness = nullptr;

// Installed in place of Qt's own handler: a message that arrives outside a run is dropped, not
// printed.
void collectQtMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (harness && harness->collecting)
        harness->qtMessages << message;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        broken("the harness writes its scratch files", path + ": " + file.errorString());
}

// The script's folder as at start: the model in three formats and nothing else.
void refillScratch()
{
    QDir folder(harness->scratch);
    // Hidden and System are listed too, so that dot files and dangling links go as well. An entry
    // that cannot be removed as a file is removed as a folder with its contents.
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!QFile::remove(folder.filePath(name)) && !QDir(folder.filePath(name)).removeRecursively())
            broken("the harness empties its scratch folder", name);
    writeFile(folder.filePath("model.ply"), harness->model);
    writeFile(folder.filePath("points.xyz"), "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0.5 0.5 0.2\n0 0.5 0.1\n0.5 0 0.1\n1 0.5 0\n");
    writeFile(folder.filePath("mesh.off"), "OFF\n4 2 0\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n3 0 1 2\n3 1 3 2\n");
}

// Handling an event can post further ones, which a single pass might leave waiting, hence several
// passes.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Brings the editor back to its starting state in a fixed order: input and open edit steps first,
// then tools, scene and history, and last the files and the freshly opened model. Refilling has to
// come before openFile, because the script may have changed or deleted model.ply.
void resetEditor()
{
    MainWindow& window = *harness->window;
    EditHistory* history = EditHistory::getInstance();
    SyntheticInput input(window.getRenderView());
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton})
        if (SyntheticInput::heldButtons & button)
            input.release(button, QPointF(0, 0), Qt::NoModifier);
    // A script may have claimed with a move that no button was held while one was pressed: the
    // release that a person's next click brings closes the drag's step.
    if (history->isInStep())
        input.release(Qt::LeftButton, QPointF(0, 0), Qt::NoModifier);
    if (history->isInStep())
        broken("once no button is held, no edit step stays open", history->getUndoName());
    ToolManager* tools = ToolManager::getInstance();
    tools->setGlobalTransformationActive(false);
    tools->switchToNavigationTool();
    for (const ToolState& state : harness->toolStates)
        state.restore();
    Scene::getInstance()->removeAllObjects();
    history->clear();
    refillScratch();
    window.getRenderView()->setFixedSize(viewportWidth, viewportHeight);
    window.fitWindowToRenderView();
    if (!window.isVisible())
        window.show();
    QString error;
    if (!window.openFile(QDir(harness->scratch).filePath("model.ply"), &error, false))
        broken("the harness opens its model", error);
    // Cleared again after opening, so that a script starts with nothing to undo.
    history->clear();
    SceneNavigator::resetView();
    // Wipes the last script's status text, which the next one could otherwise still find.
    StatusBar::getInstance()->showMessage(QString(), -1);
    settle();
}

// Judges one finished run from its exit code, failure text, printed bytes and collected Qt
// messages, then looks at the folder and the scene. It has to run before resetEditor, which
// removes the objects it inspects.
void checkRun(int result, const QString& failure, int nOfLines, const QByteArray& printed)
{
    if (result != 0 && result != ScriptRunner::badLine && result != ScriptRunner::failedFileOperation)
        broken("a script ends with 0, 1 or 2", QString::number(result));
    // Fails both ways: an error code without a text, and a text beside code 0.
    if ((result == 0) != failure.isEmpty())
        broken("a script says why it stopped exactly when it failed", QString("%1: %2").arg(result).arg(failure));
    if (result != 0) {
        const QString prefix = QString(scriptName) + ':';
        const int colon = failure.indexOf(':', prefix.size());
        bool isNumber = false;
        const int line = failure.mid(prefix.size(), colon - prefix.size()).toInt(&isNumber);
        if (!failure.startsWith(prefix) || colon < 0 || !isNumber || line < 1 || line > nOfLines
            || failure.mid(colon, 2) != ": ")
            broken("a failure names the script and a line of it", failure);
        if (hasControlCharacter(failure))
            broken("a failure holds no control character", failure);
    }
    for (const QByteArray& line : printed.split('\n')) {
        if (line.isEmpty())
            continue;
        // Invalid bytes decode to U+FFFD, which encodes back to different bytes, so comparing the
        // round trip with the original line detects them.
        const QString text = QString::fromUtf8(line);
        if (hasControlCharacter(text) || text.toUtf8() != line)
            broken("what a script prints holds no control character and is UTF-8", text);
        if (!text.startsWith("object ") && !text.startsWith("active ") && !text.startsWith("status "))
            broken("a script prints only object, active and status lines", text);
    }
    for (const QString& message : harness->qtMessages)
        if (hasControlCharacter(message))
            broken("a message holds no control character", message);
    // Emptied here, so that the next run's check sees only its own messages.
    harness->qtMessages.clear();
    // Compares names, not contents: an entry added, removed or renamed beside the scratch folder
    // is noticed.
    const QStringList beside = QDir(harness->root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (beside != harness->besideScratch)
        broken("a script writes nothing outside its folder", beside.join(' '));
    // The closing slash keeps a sibling such as "scratch2" from passing as inside "scratch".
    const QString inside = QDir::cleanPath(harness->scratch) + '/';
    Scene* scene = Scene::getInstance();
    for (unsigned int i = 0; i < scene->getNofObjects(); ++i) {
        const QString file = scene->getObject(i)->getFileName();
        if (!file.isEmpty() && !QDir::cleanPath(file).startsWith(inside))
            broken("a script's files lie in its folder", file);
    }
}

} // namespace

void initialiseScriptHarness(const char* programPath)
{
    // Static, since oneTBB drops the limit as soon as the object is destroyed.
    static const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    harness = new Harness;
    if (!harness->root.isValid())
        broken("the harness has a folder of its own", harness->root.errorString());
    const QDir root(harness->root.path());
    for (const char* folder : {"scratch", "home", "config", "data", "cache", "runtime"})
        root.mkpath(folder);
    // Qt expects the runtime folder to be open to its owner alone and warns otherwise.
    QFile::setPermissions(root.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    harness->scratch = root.filePath("scratch");
    // Settings, the plug-in loading marker and anything else the editor keeps for the user land here.
    qputenv("HOME", root.filePath("home").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", root.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", root.filePath("data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", root.filePath("cache").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", root.filePath("runtime").toLocal8Bit());
    // Lets the window exist without a display. Like the folders above, it must be set before the
    // application is constructed, which is when Qt picks its platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(collectQtMessage);

    // Static, because QApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(programPath), nullptr};
    harness->application = std::make_unique<GuardedApplication>(argc, argv);
    QApplication::setApplicationName("Surfel Studio");
    QApplication::setOrganizationName("Surfel Studio");

    const std::unique_ptr<Object> bar = SampleModel::createBar(300);
    const QString modelPath = root.filePath("model.ply");
    QString error;
    if (!SurfelFileWriter::write(*bar, modelPath, false, &error))
        broken("the harness writes its model", error);
    QFile model(modelPath);
    if (!model.open(QIODevice::ReadOnly))
        broken("the harness reads its model", model.errorString());
    // Kept in memory, so that each reset writes identical bytes without running the writer again.
    harness->model = model.readAll();

    harness->window = std::make_unique<MainWindow>();
    MainWindow& window = *harness->window;
    window.setRecentFilesKept(false);
    window.setFileDialogFolder(harness->scratch);
    window.getRenderView()->setFixedSize(viewportWidth, viewportHeight);
    window.show();
    ToolManager* tools = ToolManager::getInstance();
#ifdef SURFEL_STUDIO_FUZZ_DEFORMER
    if (!tools->getTool("DeformerTool"))
        broken("the deformer plug-in loads", tools->getWarnings().join(' '));
#endif
    // Each of the deformer's set-ups samples its blending field with this many neighbours a cell.
    if (auto* neighbours = window.findChild<QSpinBox*>(ScriptConfinement::blendingNeighbours))
        neighbours->setValue(std::min(neighbours->value(), ScriptConfinement::mostBlendingNeighbours));
    // Recorded after the neighbours were lowered, so that the states are taken with the cap in
    // place.
    for (const QString& name : tools->getToolNames())
        harness->toolStates.emplace_back(tools->getTool(name));

    harness->capture = ::open(root.filePath("printed").toLocal8Bit().constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    harness->stdoutCopy = ::dup(STDOUT_FILENO);
    if (harness->capture < 0 || harness->stdoutCopy < 0)
        broken("the harness captures what scripts print", QString::fromLocal8Bit(std::strerror(errno)));
    // Gives the first script the same start as the later ones, which follow a reset too.
    resetEditor();
    // Listed last, once the folders, model.ply and the capture file exist; anything created beside
    // them later would count as written by a script.
    harness->besideScratch = root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

int fuzzScript(const std::uint8_t* data, std::size_t size)
{
    int nOfLines = 0;
    const QSpinBox* neighbours = harness->window->findChild<QSpinBox*>(ScriptConfinement::blendingNeighbours);
    // Without the spin box the limit is 0. No value is both above the cap of 4 and at most 0, so
    // such lines stay as they are.
    const QByteArray script = ScriptConfinement::confine(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                                             neighbours ? neighbours->maximum() : 0, &nOfLines);
    const QString path = QDir(harness->scratch).filePath(scriptName);
    writeFile(path, script);

    // Sends what is still buffered to the real stdout before the switch, or it would land in the
    // capture and be judged as the script's.
    std::fflush(stdout);
    // Truncating does not move the file offset. Without the seek, a shorter second run would start
    // writing at the old position and leave a gap of zero bytes in front.
    if (::ftruncate(harness->capture, 0) != 0 || ::lseek(harness->capture, 0, SEEK_SET) != 0
        || ::dup2(harness->capture, STDOUT_FILENO) < 0)
        broken("the harness captures what scripts print", QString::fromLocal8Bit(std::strerror(errno)));
    harness->collecting = true;
    ScriptRunner runner(harness->window.get());
    const int result = runner.runFile(path);
    harness->collecting = false;
    // Flushed while stdout still is the capture file; text left in the buffer would otherwise go
    // to the original stdout and escape the check.
    std::fflush(stdout);
    ::dup2(harness->stdoutCopy, STDOUT_FILENO);

    QByteArray printed;
    char block[4096];
    ::lseek(harness->capture, 0, SEEK_SET);
    // The capture shares its offset with the duplicate that stdout wrote through, so reading
    // starts at the beginning only because of the seek before it.
    for (ssize_t n; (n = ::read(harness->capture, block, sizeof block)) > 0;)
        printed.append(block, n);
    checkRun(result, runner.getFailure(), nOfLines, printed);
    // Afterwards, so that an input leaves the editor as it found it: what it allocated and did not
    // give back by then is what libFuzzer's leak check looks at.
    resetEditor();
    return 0;
}
