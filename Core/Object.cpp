#include "Object.h"

Object::Object(const QString& objectName) : name(objectName) {}
