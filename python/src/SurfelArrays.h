#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

class SurfelObject;

// The attributes of an object's surfels as NumPy arrays, in collection order: positions and
// normals (N x 3 float32), tangent axes (N x 2 x 3 float32), colours (N x 3 uint8, red green
// blue) and flags (N uint32).
//
// While the surfels lie in one block without gaps (an object of at most
// SurfelCollection::chunkCapacity surfels that lost none), an attribute is a writable strided view
// into the surfels themselves, which keeps the object alive: writing to it changes the surfels.
// Otherwise it is a read-only copy, and a change goes back through the setter (obj.positions = a).
// Either shows the surfels as they were when it was taken: surfels added since (a resampling pass)
// are not in it.
namespace SurfelArrays {

enum class Attribute { positions, normals, axes, colours, flags };

// owner is the Python object of the SurfelObject.
pybind11::array get(const pybind11::object& owner, Attribute attribute);
// Whether get gives views for this object.
bool givesViews(const SurfelObject& object, Attribute attribute);
// Checks values (ValueError on a wrong shape, kind or value) and writes them into the surfels.
void set(SurfelObject& object, Attribute attribute, const pybind11::handle& values);

} // namespace SurfelArrays
