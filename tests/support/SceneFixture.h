#pragma once

#include "Scene.h"
#include "SurfelCollection.h"

#include <gtest/gtest.h>

#include <memory>

// Starts every test with an empty scene and offers small objects to fill it.
class SceneFixture : public ::testing::Test
{
protected:
    void SetUp() override { Scene::getInstance()->removeAllObjects(); }
    void TearDown() override { Scene::getInstance()->removeAllObjects(); }

    // A line of n surfels at x = 0, 1, 2, ..., added to the scene as the active object.
    static Object* addLineObject(unsigned int n, const char* name = "line")
    {
        auto object = std::make_unique<Object>(name);
        for (unsigned int i = 0; i < n; ++i) {
            SurfelInterface surfel(Vector3D(float(i), 0, 0), Vector3D(0, 0, 1), Vector3D(0.5f, 0, 0),
                                   Vector3D(0, 0.5f, 0), 0xff000000u | i);
            object->getSurfelCollection()->addSurfel(surfel, false);
        }
        return Scene::getInstance()->addObject(std::move(object));
    }
};
