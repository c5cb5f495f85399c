#include "MainWindow.h"
#include "ScriptRunner.h"
#include "TestApplication.h"

#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

// Whatever opens a dialog during a script (a plug-in's, a question from the window) is closed at
// once and stops the script as a bad line: nobody is there to answer it.
TEST(ScriptDialogTest, AnyDialogThatOpensDuringAScriptIsClosedAndStopsIt)
{
    testApplication();
    auto window = std::make_unique<MainWindow>();
    window->show();
    QTemporaryDir folder;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QTimer::singleShot(0, window.get(), [&] {
        answer = QMessageBox::question(window.get(), "Remove Object", "Remove it anyway?", QMessageBox::Yes | QMessageBox::Cancel,
                                       QMessageBox::Yes);
    });
    ScriptRunner runner(window.get());
    EXPECT_EQ(runner.runLines({"info", "info"}, folder.path(), "dialog.script"), ScriptRunner::badLine);
    EXPECT_EQ(answer, QMessageBox::Cancel) << "closed as Escape would";
    EXPECT_TRUE(window->areDialogsAllowed()) << "a person at the window gets dialogs again";
}
