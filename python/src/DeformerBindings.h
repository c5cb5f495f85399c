#pragma once

#include <pybind11/pybind11.h>

// surfel_studio.Deformer.
void bindDeformer(pybind11::module_& module);
