#include "ObjectPicker.h"
#include "SceneFixture.h"

#include <gtest/gtest.h>

namespace {

Object* addObjectAt(const Vector3D& offset, float scale, const char* name)
{
    auto object = std::make_unique<Object>(name);
    for (int i = 0; i < 10; ++i)
        object->getSurfelCollection()->addSurfel(
            SurfelInterface(Vector3D(float(i), 0, 0), Vector3D(0, 0, 1), Vector3D(0.5f, 0, 0), Vector3D(0, 0.5f, 0),
                            0xff808080u),
            false);
    MyDataTypes::TransformationMatrix16f m;
    m.elements[0] = m.elements[5] = m.elements[10] = scale;
    m.elements[12] = offset.x;
    m.elements[13] = offset.y;
    m.elements[14] = offset.z;
    object->setObjectTransformation(m);
    return Scene::getInstance()->addObject(std::move(object));
}

using ObjectPickerTest = SceneFixture;

// Points from the depth of a pixel lie near, not on, the surfels of the object they show: each
// belongs to the visible object with the nearest surfel, in scene units.
TEST_F(ObjectPickerTest, APointBelongsToTheVisibleObjectWithTheNearestSurfel)
{
    EXPECT_EQ(ObjectPicker::getObjectAt(Vector3D(0, 0, 0)), nullptr);
    Object* left = addObjectAt(Vector3D(0, 0, 0), 1.0f, "left");
    EXPECT_EQ(ObjectPicker::getObjectAt(Vector3D(100, 100, 100)), left) << "the only one";
    Object* right = addObjectAt(Vector3D(20, 0, 0), 2.0f, "right");
    const struct
    {
        Vector3D point;
        Object* expected;
    } cases[] = {
        {Vector3D(3.1f, 0.2f, 0.01f), left},
        {Vector3D(9.4f, 0, 0), left},
        {Vector3D(20.3f, 0, -0.2f), right},
        // 14.6 is 5.6 from the left's last surfel and 5.4 from the right's first.
        {Vector3D(14.6f, 0, 0), right},
        {Vector3D(14.4f, 0, 0), left},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ObjectPicker::getObjectAt(c.point), c.expected) << c.point.x;
    right->setVisible(false);
    EXPECT_EQ(ObjectPicker::getObjectAt(Vector3D(20.3f, 0, 0)), left) << "hidden objects show nothing";
}

} // namespace
