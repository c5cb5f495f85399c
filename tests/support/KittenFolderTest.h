#pragma once

#include "ModelArchive.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Sessions on a real model: a scratch folder with data/points_3/kitten.off from the data archive,
// where the scripts are written and run.
class KittenFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_FALSE(extractModel("data/points_3/kitten.off", folder.path()).isEmpty())
            << "the libcgal-demo data archive is missing";
    }

    QTemporaryDir folder;
};
