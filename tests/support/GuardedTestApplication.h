#pragma once

#include "GuardedApplication.h"

// The editor's own application object, made by the first test that needs one, or null when the
// process already has a plain one. ctest runs each test in a process of its own.
inline GuardedApplication* guardedApplication()
{
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new GuardedApplication(argc, argv);
    return qobject_cast<GuardedApplication*>(QApplication::instance());
}
