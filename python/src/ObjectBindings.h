#pragma once

#include <pybind11/pybind11.h>

#include <QString>
#include <QStringList>

#include <cstdint>

// surfel_studio.open, surfel_studio.from_points and the Object class.
void bindObjects(pybind11::module_& module);

// A path argument (str, bytes or os.PathLike) as the editor's file name: bytes as the system
// decodes file names, so that a name that is not UTF-8 opens as written.
QString pathArgument(const pybind11::handle& path);
// The flag of a selection argument: 1, 2 or 4, else ValueError.
std::uint32_t selectionFlag(const pybind11::handle& flag);
// The editor's message as surfel_studio.Cancelled (a pass stopped by its progress) or OSError.
[[noreturn]] void raiseCancelled(const QString& message);
[[noreturn]] void raiseOSError(const QString& message);
// Passes the editor's warnings on as Python warnings (UserWarning).
void warnAll(const QStringList& warnings);
