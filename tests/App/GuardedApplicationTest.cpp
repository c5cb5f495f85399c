// The editor's application makes each user action one step of the edit history, also when the
// action runs a dialog whose own clicks arrive nested inside it.
#include "CoreTools.h"
#include "EditHistory.h"
#include "GuardedTestApplication.h"
#include "MainWindow.h"
#include "ObjectPlacement.h"
#include "SampleModel.h"
#include "Scene.h"
#include "SelectionTool.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// Remove on an object with unsaved changes asks first; the click on Yes comes from within the
// Remove click. The removal is still that click's step: Edit > Undo names it and brings the object
// back. (The answer's release used to end the step before the object went, which then went for
// good and took the whole history with it.)
TEST(GuardedApplicationTest, AClickThatAsksFirstIsOneStepThatUndoTakesBack)
{
    if (!guardedApplication())
        GTEST_SKIP() << "another test of this process made a plain application";
    auto window = std::make_unique<MainWindow>();
    window->show();
    Scene* scene = Scene::getInstance();
    EditHistory* history = EditHistory::getInstance();
    std::unique_ptr<Object> bar = SampleModel::createBar(3000);
    ObjectPlacement::placeAtSceneCentre(*bar);
    Object* object = scene->addObject(std::move(bar));
    object->setSavedState(history->getStateId());
    history->beginStep("Select All");
    CoreTools::getInstance()->getSelectionTool()->setAll(1, true);
    history->endStep();
    ASSERT_TRUE(object->isModified());

    auto* remove = window->findChild<QPushButton*>("removeObjectButton");
    auto* undo = window->findChild<QAction*>("undoAction");
    ASSERT_TRUE(remove && undo);
    QString question;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        question = box->text();
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(question.contains("unsaved changes")) << question.toStdString();
    ASSERT_EQ(scene->getNofObjects(), 0u);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QString("&Undo Remove Object"));

    undo->trigger();
    ASSERT_EQ(scene->getNofObjects(), 1u);
    EXPECT_EQ(scene->getObject(0), object) << "the very object, back at its place";
    EXPECT_EQ(undo->text(), QString("&Undo Select All")) << "the steps before it are still there";
    window.reset();
}
