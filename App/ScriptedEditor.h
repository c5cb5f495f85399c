#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

class RenderView;

// What a scripted session drives in the editor beyond the shared scene and tools: its files, its
// edit history, its render view and the window around it, and its dialogs. The window implements
// it; the script runner knows the window only through it.
class ScriptedEditor
{
public:
    virtual RenderView* getRenderView() const = 0;
    // The window takes the render view's size.
    virtual void fitWindowToRenderView() = 0;

    // Reads a file into a new active object; on failure shows why (interactive) and returns false,
    // leaving the scene as it was. error receives the message.
    virtual bool openFile(const QString& path, QString* error, bool interactive) = 0;
    // Writes the active object; false with a message in error when there is none or the write fails.
    virtual bool saveActiveObject(const QString& path, bool ascii, QString* error) = 0;

    // One step of the edit history, as Edit > Undo and Redo; false when there is none.
    virtual bool undo() = 0;
    virtual bool redo() = 0;

    // Edit > Delete (selected) or Keep Only (not selected) on the surfels carrying flag, as one
    // step; says in the status bar what it removed, or why nothing. The number removed.
    virtual std::size_t removeSurfels(std::uint32_t flag, bool selected) = 0;

    // In a scripted session nobody answers dialogs: whatever would open one stops the script
    // instead, with what to use in its place. The runner turns off dialogs while it runs and takes
    // the fault after each line; exitCode is 2 (a bad line) or 1 (a failed file operation).
    struct ScriptFault
    {
        int exitCode = 0;
        QString message;
    };
    virtual void setDialogsAllowed(bool allowed) = 0;
    virtual bool areDialogsAllowed() const = 0;
    virtual ScriptFault takeScriptFault() = 0;

protected:
    ~ScriptedEditor() = default;
};
