#pragma once

#include <QString>

// The application object every widget test needs, created once for the whole suite. Tests run in
// the source root, where Resources/ is, as the editor does.
namespace QtTestEnvironment {

QString sourceRoot();

} // namespace QtTestEnvironment
