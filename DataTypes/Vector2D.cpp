#include "Vector2D.h"

// Out of line so the class has one home for its table of virtual operations.
Vector2D::~Vector2D() = default;
