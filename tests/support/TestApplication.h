#pragma once

#include <QApplication>

// One QApplication for the whole test program, created on first use (widgets need it).
inline QApplication* testApplication()
{
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    return application ? application : qobject_cast<QApplication*>(QApplication::instance());
}
