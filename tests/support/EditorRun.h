#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTextStream>

// What the editor printed and returned for a scripted session.
struct EditorRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Writes lines as the script name in folder and runs the editor on it off screen, as a user would
// from a terminal. SURFEL_STUDIO_EXE is the editor's path.
inline EditorRun runEditorScript(const QString& folder, const QString& name, const QStringList& lines)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QTextStream(&file) << lines.join("\n") << "\n";
        file.close();
    }
    QProcess editor;
    editor.setWorkingDirectory(folder);
    editor.start(SURFEL_STUDIO_EXE, {"--script", path, "--offscreen"});
    EditorRun run;
    if (!editor.waitForFinished(300000) || editor.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = editor.exitCode();
    run.out = QString::fromLocal8Bit(editor.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(editor.readAllStandardError());
    return run;
}
