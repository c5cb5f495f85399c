/*
 * Checks that the status bar singleton keeps its message and progress without widgets, and mirrors
 * them once widgets are attached. Both tests work on the same instance, so they reset its progress
 * and clear its message around their checks.
 */
#include "StatusBar.h"

#include <QApplication>
#include <QProgressBar>
#include <QStatusBar>

#include <gtest/gtest.h>

TEST(StatusBarTest, RemembersMessageAndProgressWithoutAWindow)
{
    StatusBar* bar = StatusBar::getInstance();
    ASSERT_EQ(bar, StatusBar::getInstance());
    bar->showMessage("Working...", -1);
    // Drops history left by earlier users of the instance, so the exact comparison below holds.
    bar->resetProgress();
    bar->setProgress(10, true);
    // Values are clamped to 0..100 before they are recorded: 150 becomes 100 and -5 becomes 0.
    bar->setProgress(150, true);
    bar->setProgress(-5, true);
    EXPECT_EQ(bar->getMessage(), QString("Working..."));
    EXPECT_EQ(bar->getProgressHistory(), (std::vector<int>{10, 100, 0}));
    bar->resetProgress();
    EXPECT_TRUE(bar->getProgressHistory().empty());
    bar->showMessage("", -1);
    EXPECT_TRUE(bar->getMessage().isEmpty());
}

TEST(StatusBarTest, ShowsThroughAttachedWidgets)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QStatusBar statusBar;
    QProgressBar progressBar;
    StatusBar* bar = StatusBar::getInstance();
    bar->resetProgress();
    bar->attach(&statusBar, &progressBar);
    EXPECT_TRUE(progressBar.isHidden()) << "no task runs: no empty bar";
    bar->showMessage("Loading", -1);
    bar->setProgress(42, true);
    EXPECT_EQ(statusBar.currentMessage(), QString("Loading"));
    EXPECT_EQ(progressBar.value(), 42);
    EXPECT_FALSE(progressBar.isHidden());
    bar->resetProgress();
    EXPECT_TRUE(progressBar.isHidden());
    bar->showMessage("", -1);
    EXPECT_TRUE(statusBar.currentMessage().isEmpty());
    // The widgets are locals and die with this scope while the singleton lives on, so it must let
    // go of them first.
    bar->attach(nullptr, nullptr);
}
