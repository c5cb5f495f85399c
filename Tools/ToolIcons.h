#pragma once

#include <QIcon>

// Icons of the built-in tools, drawn in code so the editor needs no image files for them.
namespace ToolIcons {
QIcon navigationIcon();
QIcon selectionBrushIcon();
} // namespace ToolIcons
