#pragma once

#include <QPointer>
#include <QPolygon>
#include <QWidget>

// A closed outline drawn over the render view's frame with XOR, as the footprint cursor is: drawing
// the same outline again restores the frame bit for bit. The overlay remembers what it drew, so
// that it takes exactly that away before it draws another outline, even when the pixels of one
// outline are met more than once (where a lasso crosses itself).
class XorOverlay
{
public:
    // Takes the outline drawn before away and draws this one on view.
    void show(QWidget* view, const QPolygon& outline);
    void hide();
    // The frame was replaced (a repaint wiped the outline): nothing to take away any more.
    void forget() { drawn = false; }
    bool isShown() const { return drawn; }

private:
    static void draw(QWidget* view, const QPolygon& outline);

    QPointer<QWidget> drawnOn;
    QPolygon drawnOutline;
    bool drawn = false;
};
