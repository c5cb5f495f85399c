#pragma once

#include <QObject>
#include <QSize>

// Editor-wide settings that tools read: the render view's size and the user's preference for the
// preview renderer while dragging (View menu).
class Configuration : public QObject
{
    Q_OBJECT

public:
    static Configuration* getInstance();

    QSize getViewPortSize() const { return viewPortSize; }
    // Emits viewPortSizeChanged on a change.
    void setViewPortSize(const QSize& size);

    bool isPreviewRendererEnabled() const { return previewRendererEnabled; }
    void setPreviewRendererEnabled(bool on);

signals:
    void viewPortSizeChanged(const QSize size);
    void previewRendererPreferenceChanged(bool on);

private:
    Configuration() = default;

    QSize viewPortSize{0, 0};
    bool previewRendererEnabled = true;
};
