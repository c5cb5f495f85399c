/*
 * Maps the set-up results that name a missing region to fixed literals, which the caller must not
 * free.
 */
#include "SetUpMessage.h"

const char* setUpFailureMessage(DeformerEngine::SetUpResult result)
{
    switch (result) {
    case DeformerEngine::SetUpResult::noDeformRegion:
        return "No deform region! Could not initialize the deformation tool!";
    case DeformerEngine::SetUpResult::noZeroRegion:
        return "No zero region! Could not initialize the deformation tool!";
    case DeformerEngine::SetUpResult::noOneRegion:
        return "No one region! Could not initialize the deformation tool!";
    // Includes stopped, which initializeDeformation tests for itself after getting null here.
    default:
        return nullptr;
    }
}
