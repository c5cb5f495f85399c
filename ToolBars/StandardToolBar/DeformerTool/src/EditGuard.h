#pragma once

#include "StatusBar.h"

#include <QApplication>
#include <QString>

#include <new>

// Runs an edit so that running out of memory refuses it with message in the status bar instead
// of ending the process. The edit must allocate what it needs before it changes the model, so that
// a refused edit leaves the model as it was. False when it was refused.
template <class Edit>
bool refuseOnOutOfMemory(const QString& message, Edit&& edit)
{
    try {
        edit();
        return true;
    } catch (const std::bad_alloc&) {
        StatusBar::getInstance()->showMessage(message, -1);
        return false;
    }
}

// The application's wait cursor for as long as it lives, also when an edit is refused.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
