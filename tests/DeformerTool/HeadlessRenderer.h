#pragma once

#include "RendererInterface.h"

// A main renderer that is always ready and shows background everywhere: enough for the tool to
// activate, with no view behind it.
class HeadlessRenderer : public RendererInterface
{
public:
    bool isRendererReady() const override { return true; }
    float getDepth(int, int) const override { return 1.0f; }
    QWidget* getRendererWidget() const override { return nullptr; }
    void renderFrame(QImage&) override {}
};
