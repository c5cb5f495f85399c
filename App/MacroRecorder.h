#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class QWidget;

// Records what the user does as the lines of a scripted session: first what the session starts
// from (the view size, the files open, the camera, the current tool and its settings), then mouse
// and key events over the render view with their pixel positions, tool changes (with the settings
// of a tool the first time it is used), changes on the tools' settings forms, tool-menu choices,
// selections from the Edit menu, rectangles and lassos drawn with the selection brush (as the
// select lines that make them), view commands, the camera after the wheel, open and save. Running
// the saved lines in a newly started editor reproduces the session.
class MacroRecorder : public QObject
{
    Q_OBJECT

public:
    explicit MacroRecorder(QWidget* renderView, QObject* parent = nullptr);

    void start();
    void stop();
    bool isRecording() const { return recording; }
    // Adds a line (ignored while not recording).
    void record(const QString& line);
    // Adds "open PATH" or "save PATH [ascii]"; paths become relative to the script's folder on save.
    void recordFileCommand(const QString& command, const QString& absolutePath, const QString& suffix = QString());

    // The recorded lines, with file paths relative to folder.
    QStringList linesFor(const QString& folder) const;
    bool saveTo(const QString& path, QString* error) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectTools();
    void recordOpenFiles();
    void recordCamera();
    void recordTool(const QString& name);
    void connectForm(QWidget* form);
    void recordMouse(QEvent* event);
    void recordKey(QEvent* event);
    void connectFigures(QObject* tool);

    struct Line
    {
        QString text;
        QString path;   // absolute, for open and save
        QString suffix; // after the path
    };

    QPointer<QWidget> renderView;
    QList<Line> lines;
    QList<QMetaObject::Connection> connections;
    bool recording = false;
    bool cameraMovedByWheel = false;
    QStringList toolsWithSettings;
    // A rectangle or lasso is recorded as the select line its release made, not as the mouse
    // events that drew it: while one is drawn they are left out.
    bool drawingFigure = false;
    qsizetype lastPressLine = -1;
};
