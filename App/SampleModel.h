#pragma once

#include <memory>

class Object;

// The model the editor shows when started without a file: a long bar with a fine coloured pattern,
// sampled densely enough that its splats leave no holes, and worth bending.
namespace SampleModel {
// About targetSurfels surfels (the default gives some 150 thousand).
std::unique_ptr<Object> createBar(unsigned int targetSurfels = 150000);
} // namespace SampleModel
