// A tool plug-in for the tests: it counts every call the host makes, in properties the tests read.
#include "ToolInterface.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>

#include <new>

// Counted calls go through count(), which keeps each tally as a dynamic property, so a test can
// read it through QObject without this class's declaration. The getters, isAvailable and takesKey
// leave no tally. Until addButtonToToolBar has run, the button and the settings widget are null.
class RecordingTool : public ToolInterface
{
    Q_OBJECT

public:
    // The form is created without a parent, so the tool deletes it; the button is left to the tool
    // bar, its parent. Deleting a null form does nothing.
    ~RecordingTool() override { delete form; }

    QToolButton* addButtonToToolBar(QToolBar* toolBar) override
    {
        count("buttonsCreated");
        button = new QToolButton(toolBar);
        button->setToolTip("Recording Tool (<b>K</b>)");
        button->setObjectName("Recording Tool");
        button->setCheckable(true);
        toolBar->addWidget(button);
        form = new QLabel("recording tool settings");
        form->setObjectName("RecordingToolForm");
        return button;
    }
    QToolButton* getToolButton() override { return button; }
    // The cursor stays a member of the tool, so the pointer is valid only while the tool lives.
    QCursor* getToolCursor() const override { return const_cast<QCursor*>(&cursor); }
    QWidget* getToolConfigurationWidget() const override { return form; }
    bool isAvailable() const override { return true; }
    void handleMousePressEvent(QMouseEvent* event) override
    {
        ToolInterface::handleMousePressEvent(event);
        count("mousePresses");
    }
    void handleMouseReleaseEvent(QMouseEvent*) override { count("mouseReleases"); }
    void handleMouseMoveEvent(QMouseEvent* event) override
    {
        ToolInterface::handleMouseMoveEvent(event);
        count("mouseMoves");
    }
    void handleKeyPressEvent(QKeyEvent* event) override
    {
        ToolInterface::handleKeyPressEvent(event);
        // Key and count are stored before the throw below, so a press of M still shows up in both.
        setProperty("lastKey", event->key());
        count("keyPresses");
        // M stands for an edit that runs out of memory.
        if (event->key() == Qt::Key_M)
            throw std::bad_alloc();
    }
    void handleKeyReleaseEvent(QKeyEvent* event) override
    {
        count("keyReleases");
        event->ignore();
    }
    // S, the selection brush's letter: a key a tool takes wins over a tool button's shortcut.
    bool takesKey(int key, int) const override { return key == Qt::Key_S; }
    void selectTool() override { count("selections"); }
    void deselectTool() override { count("deselections"); }
    void setGlobalTransformationActive(bool on) override
    {
        ToolInterface::setGlobalTransformationActive(on);
        // Two separate tallies: on, off, on leaves globalOn at 2 and globalOff at 1.
        count(on ? "globalOn" : "globalOff");
    }

public slots:
    void handleRendererWidgetRepainted() override { count("repaints"); }

private:
    // A property not yet set reads as 0, so the first call stores 1 and no counter needs setting
    // up.
    void count(const char* name) { setProperty(name, property(name).toInt() + 1); }

    QToolButton* button = nullptr;
    QLabel* form = nullptr;
    QCursor cursor{Qt::PointingHandCursor};
};

extern "C" {
const char* getToolName()
{
    return "RecordingTool";
}
ToolInterface* createTool()
{
    return new RecordingTool();
}
}

#include "RecordingTool.moc"
