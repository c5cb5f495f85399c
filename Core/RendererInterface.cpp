/*
 * Gives the abstract renderer's virtual destructor its single out-of-line definition.
 */
#include "RendererInterface.h"

RendererInterface::~RendererInterface() = default;
