// Rectangle and lasso selection with the selection brush, in a real window on the kitten: what the
// release selects against the surfel centres projected here, visible only against through, Shift,
// Esc, the history, the figures that select nothing, and a macro of figures replayed by --script.
#include "EditHistory.h"
#include "MacroRecorder.h"
#include "MainWindow.h"
#include "MatrixUtility.h"
#include "ModelArchive.h"
#include "RenderView.h"
#include "Scene.h"
#include "SelectionBrushWidget.h"
#include "StatusBar.h"
#include "SyntheticInput.h"
#include "GuardedTestApplication.h"
#include "ToolInterface.h"
#include "ToolManager.h"
#include "Transformer.h"

#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Polygon = std::vector<QPointF>;

// The winding number of the closed polygon around p, summed over its edges' angles: no shared code
// with the editor's banded test.
int windingAround(const Polygon& polygon, const QPointF& p)
{
    // For a point inside a square the four edges each turn by a positive or negative share that
    // adds up to a full turn, giving 1 or -1. For a point outside the turns cancel to 0.
    double angle = 0.0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        // The modulo joins the last point to the first, so a path need not repeat its start.
        const QPointF a = polygon[i] - p, b = polygon[(i + 1) % polygon.size()] - p;
        // Cross product over dot product gives the signed angle of the edge as seen from p. It
        // jumps when p lies on the edge, which is why the comparison below leaves out centres
        // close to the outline.
        angle += std::atan2(a.x() * b.y() - a.y() * b.x(), a.x() * b.x() + a.y() * b.y());
    }
    // The sum is a whole number of turns but for rounding error, which lround removes.
    return int(std::lround(angle / (2.0 * M_PI)));
}

// Measures to the nearest edge, the closing one included. Without points it returns 1e300.
double distanceToOutline(const Polygon& polygon, const QPointF& p)
{
    double nearest = 1e300;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const QPointF a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const QPointF ab = b - a;
        const double length2 = QPointF::dotProduct(ab, ab);
        // t is where p falls along the edge, held between its ends. With a = (0, 0), b = (10, 0)
        // and p = (15, 0), t is 1.5, held to 1, and the distance is 5. An edge of no length takes
        // t = 0 and so measures to the point a.
        const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
        const QPointF off = p - (a + ab * t);
        nearest = std::min(nearest, std::hypot(off.x(), off.y()));
    }
    return nearest;
}

Polygon rectangleOutline(QPointF a, QPointF b)
{
    // The corners go round in order, so indices 0 and 2 are opposite ones and can serve as the
    // ends of a drag.
    return {a, QPointF(b.x(), a.y()), b, QPointF(a.x(), b.y())};
}

// A five-pointed star drawn in one stroke: its outline crosses itself, and its inner pentagon is
// wound twice.
Polygon pentagram(QPointF centre, double radius)
{
    Polygon star;
    for (int i = 0; i < 5; ++i) {
        // Each step is 144 degrees, so five steps make two full turns, which is what winds the
        // middle twice. Starting at -90 degrees puts the first tip at the top, as y grows
        // downwards.
        const double angle = -M_PI / 2 + i * 4 * M_PI / 5;
        // Whole pixels keep the figure checked the same as the one drawn, whatever rounding mouse
        // positions go through.
        star.emplace_back(std::round(centre.x() + radius * std::cos(angle)), std::round(centre.y() + radius * std::sin(angle)));
    }
    return star;
}

// Opens the kitten in a window with the selection brush active and draws figures by synthetic
// mouse input. The surfel flags that result are compared with centres projected by pixelOf(), so
// the view must not change between drawing and checking.
class RegionSelectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Its steps are the editor's own: a press opens one, the last release closes it.
        if (!guardedApplication())
            GTEST_SKIP() << "another test of this process made a plain application";
        ASSERT_TRUE(folder.isValid());
        model = extractModel("data/points_3/kitten.off", folder.path());
        ASSERT_FALSE(model.isEmpty()) << "the libcgal-demo data archive is missing";
        window = std::make_unique<MainWindow>();
        // The figures are given in pixels of this view, so its size has to stay fixed.
        window->getRenderView()->setFixedSize(640, 480);
        window->show();
        settle();
        ASSERT_TRUE(window->openFile(model, nullptr, false));
        settle();
        ToolManager::getInstance()->getToolButton("SelectionBrushTool")->click();
        form = qobject_cast<SelectionBrushWidget*>(
            ToolManager::getInstance()->getTool("SelectionBrushTool")->getToolConfigurationWidget());
        ASSERT_NE(form, nullptr);
        window->getRenderView()->renderNow();
        settle();
    }

    void TearDown() override
    {
        window.reset();
        settle();
    }

    static void settle()
    {
        // Handling one event can queue others, so the queue is run several times.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    void choose(QRadioButton* shape, bool through)
    {
        shape->click();
        // click() inverts the box, so it is pressed only if its state differs from the one wanted.
        if (form->throughCheckBox->isChecked() != through)
            form->throughCheckBox->click();
    }

    // A left drag along the polygon's points, released at the last one; with escape, Esc comes
    // before the release.
    void draw(const Polygon& points, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool escape = false)
    {
        SyntheticInput input(window->getRenderView());
        input.move(points.front(), Qt::NoButton, Qt::NoModifier);
        input.press(Qt::LeftButton, points.front(), modifiers);
        settle();
        for (std::size_t i = 1; i < points.size(); ++i) {
            // Each move is handled before the next is sent, so that the tool sees the whole path
            // and not only its end.
            input.move(points[i], Qt::LeftButton, modifiers);
            settle();
        }
        if (escape)
            input.key(Qt::Key_Escape, Qt::NoModifier);
        // The release is sent after Esc as well, as a user's hand would do, and must then select
        // nothing.
        input.release(Qt::LeftButton, points.back(), modifiers);
        settle();
    }

    void drawRectangle(QPointF a, QPointF b, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The midpoint gives the drag a move on the way. The rectangle is spanned by the press and
        // the release.
        draw({a, (a + b) / 2, b}, modifiers);
    }

    std::vector<const SurfelInterface*> surfels() const
    {
        // The pointers go into the active object's own collection and hold only while that
        // collection stays as it is. Their order is the collection's, so indices match between
        // calls.
        std::vector<const SurfelInterface*> all;
        for (const SurfelInterface& s : *Scene::getInstance()->getActiveObject()->getSurfelCollection())
            all.push_back(&s);
        return all;
    }

    static QPointF pixelOf(const SurfelInterface& surfel)
    {
        Vector3D p;
        // Positions are stored in the object's own space, so they pass through its transformation
        // before the scene is projected to the viewport.
        MtrMultVector3DHom(Scene::getInstance()->getActiveObject()->getObjectTransformation(), surfel.getPosition(), &p);
        const Vector2D pixel = Transformer::getSceneTransformer()->sceneToViewPort(p);
        return QPointF(pixel.x, pixel.y);
    }

    static std::size_t countOf(std::uint32_t flag)
    {
        // The flag is a bit: selections 1, 2 and 3 are 1, 2 and 4.
        std::size_t n = 0;
        for (const SurfelInterface& s : *Scene::getInstance()->getActiveObject()->getSurfelCollection())
            n += s.isFlagOn(flag) ? 1 : 0;
        return n;
    }

    // Through the model, the flag must be on exactly where the centre projects inside the figure
    // (non-zero winding), apart from centres within a pixel of its outline.
    void expectFlagWhereCentresShowInside(const Polygon& figure, std::uint32_t flag)
    {
        std::size_t inside = 0, checked = 0;
        for (const SurfelInterface* s : surfels()) {
            const QPointF pixel = pixelOf(*s);
            // Rounding may put a centre this close to the outline on either side, so no result is
            // demanded for it.
            if (distanceToOutline(figure, pixel) < 1.0)
                continue;
            const bool expected = windingAround(figure, pixel) != 0;
            EXPECT_EQ(s->isFlagOn(flag), expected) << "surfel at pixel " << pixel.x() << ", " << pixel.y();
            inside += expected ? 1 : 0;
            ++checked;
        }
        // At least 200 centres must lie inside and as many outside. Otherwise selecting nothing,
        // or the whole model, could pass.
        EXPECT_GT(inside, 200u);
        EXPECT_GT(checked, inside + 200u) << "the figure leaves part of the kitten out";
    }

    QTemporaryDir folder;
    QString model;
    std::unique_ptr<MainWindow> window;
    SelectionBrushWidget* form = nullptr;
};

TEST_F(RegionSelectionTest, ThroughTheModelTheReleaseSelectsEveryCentreInsideTheFigure)
{
    const Polygon star = pentagram(QPointF(320, 260), 150);
    struct Case
    {
        const char* name;
        QRadioButton* shape;
        Polygon figure;
        std::uint32_t flag;
    };
    // The rectangle is dragged from its lower right to its upper left corner, so the backward
    // direction is covered too. The star uses flag 2, which leaves the rectangle's result alone.
    const Case cases[] = {
        {"rectangle", form->rectangleShapeRadioButton, rectangleOutline(QPointF(420, 350), QPointF(250, 180)), 1},
        {"self-crossing lasso", form->lassoShapeRadioButton, star, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose(c.shape, true);
        if (c.flag == 2)
            form->selection2RadioButton->click();
        if (c.shape == form->rectangleShapeRadioButton)
            drawRectangle(c.figure[0], c.figure[2]);
        else
            draw(c.figure);
        expectFlagWhereCentresShowInside(c.figure, c.flag);
    }
    // The star's inner pentagon, wound twice, is inside.
    const QPointF centre(320, 260);
    std::size_t atCentre = 0;
    for (const SurfelInterface* s : surfels()) {
        const QPointF off = pixelOf(*s) - centre;
        // The star's edges pass 150 * cos(72 degrees), about 46 pixels, from its centre, so a
        // circle of 20 lies well within the inner pentagon. An even-odd rule would leave these
        // surfels out.
        if (std::hypot(off.x(), off.y()) < 20) {
            EXPECT_TRUE(s->isFlagOn(2));
            ++atCentre;
        }
    }
    EXPECT_GT(atCentre, 0u);
}

TEST_F(RegionSelectionTest, WithoutThroughOnlyTheVisibleSideIsSelectedAndShiftErases)
{
    const QPointF a(200, 120), b(460, 400);
    choose(form->rectangleShapeRadioButton, false);
    drawRectangle(a, b);
    const std::size_t visible = countOf(1);
    std::vector<bool> visibleFlags;
    for (const SurfelInterface* s : surfels())
        visibleFlags.push_back(s->isFlagOn(1));

    choose(form->rectangleShapeRadioButton, true);
    // A selection of its own keeps the first result on the surfels, so that both can be compared.
    form->selection3RadioButton->click();
    drawRectangle(a, b);
    const std::size_t through = countOf(4);
    EXPECT_GT(visible, 500u);
    // In whole numbers this asks for less than 80 percent: with 1000 surfels through the model,
    // fewer than 800 may be visible.
    EXPECT_LT(visible * 10, through * 8) << "the kitten's back side is hidden";
    const std::vector<const SurfelInterface*> all = surfels();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (visibleFlags[i]) {
            EXPECT_TRUE(all[i]->isFlagOn(4)) << "what shows is also what lies inside";
        }

    // Shift at the press erases; a smaller rectangle erases only its own part.
    drawRectangle(QPointF(300, 120), QPointF(460, 400), Qt::ShiftModifier);
    // The erasing rectangle starts at x = 300 instead of 200, so the strip to its left must keep
    // its flags.
    EXPECT_GT(countOf(4), 0u);
    EXPECT_LT(countOf(4), through);
    drawRectangle(a, b, Qt::ShiftModifier);
    EXPECT_EQ(countOf(4), 0u);
    EXPECT_EQ(countOf(1), visible) << "the other selection stays";
}

TEST_F(RegionSelectionTest, ARectangleIsOneStepWithOneModificationAndOneRender)
{
    choose(form->rectangleShapeRadioButton, true);
    // The spies start after the shape is chosen, so they count the drag alone. Its several moves
    // must still give one signal of each kind.
    QSignalSpy modified(Scene::getInstance(), &Scene::objectModified);
    QSignalSpy renders(Scene::getInstance(), &Scene::renderFrame);
    drawRectangle(QPointF(250, 180), QPointF(420, 350));
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(renders.count(), 1);
    const std::size_t selected = countOf(1);
    ASSERT_GT(selected, 0u);
    EXPECT_EQ(EditHistory::getInstance()->getUndoName(), "Rectangle Selection");
    const std::size_t steps = EditHistory::getInstance()->getNofUndoSteps();

    ASSERT_TRUE(window->undo());
    // The model was opened afresh with nothing selected, so undoing the one step leaves no flag.
    EXPECT_EQ(countOf(1), 0u);
    ASSERT_TRUE(window->redo());
    EXPECT_EQ(countOf(1), selected);
    EXPECT_EQ(EditHistory::getInstance()->getNofUndoSteps(), steps);
}

TEST_F(RegionSelectionTest, FiguresThatEncloseNothingSelectNothingAndSaySo)
{
    struct Case
    {
        const char* name;
        bool lasso;
        Polygon path;
        bool escape;
        const char* message;
    };
    // The click presses and releases at one point. The two-point lasso returns to its start, so
    // three points are only two distinct ones. The points of the lasso on a line all have x - y =
    // 50.
    const Case cases[] = {
        {"click", false, {QPointF(300, 200), QPointF(300, 200)}, false, "Nothing selected: drag to draw a rectangle"},
        {"flat rectangle", false, {QPointF(250, 200), QPointF(420, 200)}, false, "Nothing selected: the rectangle has no area"},
        {"two-point lasso", true, {QPointF(250, 200), QPointF(400, 300), QPointF(250, 200)}, false,
         "Nothing selected: the lasso has fewer than three distinct points"},
        {"lasso on a line", true, {QPointF(250, 200), QPointF(300, 250), QPointF(400, 350)}, false,
         "Nothing selected: the lasso has no area"},
        {"Esc before the release", false, {QPointF(250, 180), QPointF(420, 350)}, true, "Drag cancelled"},
        {"Esc during a lasso", true, pentagram(QPointF(320, 260), 150), true, "Drag cancelled"},
    };
    // Taken once before the loop, since no case may add a step.
    const std::size_t steps = EditHistory::getInstance()->getNofUndoSteps();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Selecting through the model rules out that a case comes out empty only because the
        // surfels were hidden.
        choose(c.lasso ? form->lassoShapeRadioButton : form->rectangleShapeRadioButton, true);
        QSignalSpy modified(Scene::getInstance(), &Scene::objectModified);
        draw(c.path, Qt::NoModifier, c.escape);
        EXPECT_EQ(countOf(1), 0u);
        EXPECT_EQ(modified.count(), 0);
        EXPECT_EQ(EditHistory::getInstance()->getNofUndoSteps(), steps);
        EXPECT_TRUE(StatusBar::getInstance()->getMessage().startsWith(c.message))
            << StatusBar::getInstance()->getMessage().toStdString();
    }
    // The next figure works again after an Esc.
    choose(form->rectangleShapeRadioButton, true);
    drawRectangle(QPointF(250, 180), QPointF(420, 350));
    EXPECT_GT(countOf(1), 0u);
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, so a replay that wrote nothing would not
    // match a saved model.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A macro of a rectangle, a Shift rectangle, an Esc'd lasso and a long lasso drawn in the window
// replays with --script to the very same flags.
TEST_F(RegionSelectionTest, AMacroOfFiguresReplaysToTheSameSelection)
{
    MacroRecorder* recorder = window->getMacroRecorder();
    recorder->start();
    choose(form->rectangleShapeRadioButton, false);
    drawRectangle(QPointF(200, 120), QPointF(460, 400));
    drawRectangle(QPointF(300, 100), QPointF(500, 420), Qt::ShiftModifier);
    choose(form->lassoShapeRadioButton, true);
    form->selection2RadioButton->click();
    draw(pentagram(QPointF(320, 260), 120), Qt::NoModifier, true);
    // A circle of 720 moves: the lasso keeps a few hundred of them.
    Polygon circle;
    // Steps of half a degree go once round. The half axes are 140 and 110 pixels, so the path is
    // really an ellipse.
    for (int i = 0; i < 720; ++i)
        circle.emplace_back(std::round(320 + 140 * std::cos(i * M_PI / 360)), std::round(260 + 110 * std::sin(i * M_PI / 360)));
    draw(circle);
    // Saved while the recorder still runs, so that the replay performs the save too and leaves a
    // file to compare.
    ASSERT_TRUE(window->saveActiveObject(folder.filePath("live.ply"), false, nullptr));
    recorder->stop();
    const QString script = folder.filePath("figures.script");
    QString error;
    ASSERT_TRUE(recorder->saveTo(script, &error)) << error.toStdString();

    const QStringList lines = recorder->linesFor(folder.path());
    const QString text = lines.join("\n");
    EXPECT_TRUE(lines.contains("select 1 add rect 200 120 460 400")) << text.toStdString();
    EXPECT_TRUE(lines.contains("select 1 remove rect 300 100 500 420")) << text.toStdString();
    EXPECT_FALSE(text.contains("mouse press")) << "figures are recorded as selections";
    EXPECT_FALSE(text.contains("key Escape"));
    const QStringList lassos = lines.filter("select 2 add lasso ");
    // Two lassos were drawn, but the one ended by Esc must leave no line.
    ASSERT_EQ(lassos.size(), 1) << text.toStdString();
    // Five words of the line are not coordinates: select, 2, add, lasso and through. A line of 605
    // words therefore holds 300 points, the most allowed.
    const qsizetype nOfPoints = (lassos[0].split(' ').size() - 5) / 2;
    EXPECT_GT(nOfPoints, 100);
    EXPECT_LE(nOfPoints, 300);
    EXPECT_TRUE(lassos[0].endsWith(" through"));
    // With empty selections the two files could be equal without showing anything about the
    // figures.
    ASSERT_GT(countOf(1), 0u);
    ASSERT_GT(countOf(2), 0u);
    window.reset();

    // The live result is moved aside because the replay saves under the same name. The live.ply
    // read at the end is then the replay's own.
    ASSERT_TRUE(QFile::rename(folder.filePath("live.ply"), folder.filePath("session.ply")));
    QProcess editor;
    editor.start(SURFEL_STUDIO_EXE, {"--script", script, "--offscreen"});
    ASSERT_TRUE(editor.waitForFinished(300000));
    ASSERT_EQ(editor.exitCode(), 0) << editor.readAllStandardError().toStdString();
    EXPECT_EQ(bytesOf(folder.filePath("live.ply")), bytesOf(folder.filePath("session.ply")));
}

} // namespace
