// Python's headers before Qt's: Qt's keyword macro "slots" would break them.
#include <pybind11/pybind11.h>

// The module surfel_studio: the editor's files, selections and deformer for Python scripts.
#include "DeformerBindings.h"
#include "ObjectBindings.h"

#include <pybind11/pybind11.h>

namespace py = pybind11;

PYBIND11_MODULE(surfel_studio, module)
{
    module.doc() = "Surfel Studio's readers, writers, selections and deformer, the editor's own code, without a window.";
    module.attr("__version__") = SURFEL_STUDIO_VERSION;
    module.attr("Cancelled") = py::handle(PyErr_NewExceptionWithDoc(
        "surfel_studio.Cancelled", "A pass stopped by its progress callback; the model is as it was.", nullptr, nullptr));
    bindObjects(module);
    bindDeformer(module);
}
