#pragma once

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class ToolInterface;

// A tool's settings and mode as they were when it was taken: the values of its form's spin boxes,
// line edits, check and radio buttons and combo boxes, and the checked item of its button's menu.
// restore() puts them back by the means a person has (a click, a typed value, a chosen item), so
// the tool hears of each change as it would from a person.
class ToolState
{
public:
    explicit ToolState(ToolInterface* tool);

    void restore() const;

private:
    struct Control
    {
        QPointer<QWidget> widget;
        int value;
        QString text;
    };
    std::vector<Control> controls;
    QPointer<QMenu> menu;
    int checkedItem = -1;
};
