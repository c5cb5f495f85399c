#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>

class QKeyEvent;
class QWidget;

// Hands the keys the current tool takes to the render view from anywhere in the window (the
// Objects panel, the tool settings, the tool bar, the window itself), so that such a key means the
// same wherever the focus is: delivered again to the view, it is routed to the tool by the tool
// manager, one step of the edit history and a key over the view in a macro. Its release follows
// it. Text-entry widgets keep every key while they have the focus: Ctrl+Z there is the field's own
// undo, and letters type. So does the menu bar when the keyboard walks it, and Alt with a letter
// opens its menus there.
class ToolKeyForwarder : public QObject
{
    Q_OBJECT

public:
    ToolKeyForwarder(QWidget* window, QWidget* renderView);

    // Text fields and the menu bar walked from the keyboard, which keep every key.
    static bool keepsItsOwnKeys(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handsOverKeysOf(const QWidget* widget) const;
    bool isInWindow(const QWidget* widget) const;
    bool forwardsPress(QKeyEvent* key);
    bool forwardsRelease(QKeyEvent* key);
    void forward(QKeyEvent* key);

    QPointer<QWidget> window;
    QPointer<QWidget> renderView;
    // Keys whose press went to the view, so that their releases go there too.
    QSet<int> keysPressedForTheTool;
    bool forwarding = false;
};
