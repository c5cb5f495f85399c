/*
 * Keeps one shared settings object, created on first use, whose setters signal real changes only.
 */
#include "Configuration.h"

Configuration* Configuration::getInstance()
{
    static Configuration* instance = new Configuration();
    return instance;
}

void Configuration::setViewPortSize(const QSize& size)
{
    if (size == viewPortSize)
        return;
    // Stored before the signal, so slots calling getViewPortSize() read the new size.
    viewPortSize = size;
    emit viewPortSizeChanged(viewPortSize);
}

void Configuration::setPreviewRendererEnabled(bool on)
{
    if (on == previewRendererEnabled)
        return;
    previewRendererEnabled = on;
    emit previewRendererPreferenceChanged(on);
}
