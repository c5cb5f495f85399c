#pragma once

#include "Vector3D.h"

#include <QRgb>

#include <cstddef>
#include <cstdint>

class SurfelCollection;

// One surfel: a small oriented elliptical disk with a position, a normal, two tangent axes (the
// ellipse's half axes), a diffuse colour and 32 flag bits. Accessors are inline and lock-free.
// Surfels live in a SurfelCollection, which owns them and keeps their addresses stable.
class SurfelInterface
{
public:
    enum Flag : std::uint32_t {
        SELECTED1 = 1,   // first selection: the deformer's fixed part
        SELECTED2 = 2,   // second selection: the deformer's handle
        SELECTED3 = 4,   // third selection
        ZOMBIE = 16,     // an original shown beside the deformed surface
        MARKED = 64,
        THIN = 1024      // drawn at a third of its axes while zombies are shown
    };
    // What the editor shows rather than what the model holds: files never keep these flags, and a
    // zombie is never written.
    static constexpr std::uint32_t displayFlags = ZOMBIE | THIN;

    SurfelInterface() = default;
    SurfelInterface(const Vector3D& position, const Vector3D& normal, const Vector3D& axisOne,
                    const Vector3D& axisTwo, QRgb diffuseColor, std::uint32_t flags = 0)
        : position(position), normal(normal), axisOne(axisOne), axisTwo(axisTwo),
          diffuseColor(diffuseColor), flags(flags)
    {
    }

    const Vector3D& getPosition() const { return position; }
    const Vector3D& getNormal() const { return normal; }
    const Vector3D& getTangentAxisOne() const { return axisOne; }
    const Vector3D& getTangentAxisTwo() const { return axisTwo; }
    QRgb getDiffuseColor() const { return diffuseColor; }
    std::uint32_t getFlags() const { return flags; }
    bool isFlagOn(std::uint32_t flag) const { return (flags & flag) != 0; }
    // The position, the normal and the two axes lie in this order as twelve consecutive floats
    // from here, for passes that read or write many surfels as whole vectors.
    const float* getGeometry() const
    {
        static_assert(offsetof(SurfelInterface, normal) == 3 * sizeof(float)
                      && offsetof(SurfelInterface, axisOne) == 6 * sizeof(float)
                      && offsetof(SurfelInterface, axisTwo) == 9 * sizeof(float));
        return &position.x;
    }
    float* getGeometry() { return &position.x; }

    // These change the surfel only. Changes that other parts of the editor must learn about go
    // through the Scene setters, which also keep the selection lists up to date.
    void setPosition(const Vector3D& p) { position = p; }
    void setNormal(const Vector3D& n) { normal = n; }
    void setTangentAxes(const Vector3D& one, const Vector3D& two)
    {
        axisOne = one;
        axisTwo = two;
    }
    void setNormalTangentAxesSystem(const Vector3D& n, const Vector3D& one, const Vector3D& two)
    {
        normal = n;
        axisOne = one;
        axisTwo = two;
    }
    void setDiffuseColor(QRgb color) { diffuseColor = color; }
    void setFlags(std::uint32_t f) { flags = f; }
    void setFlagOn(std::uint32_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }

    // Copies the surface attributes of other; the collection's bookkeeping stays.
    void copyAttributesFrom(const SurfelInterface& other)
    {
        position = other.position;
        normal = other.normal;
        axisOne = other.axisOne;
        axisTwo = other.axisTwo;
        diffuseColor = other.diffuseColor;
        flags = other.flags;
    }

private:
    friend class SurfelCollection;

    Vector3D position;
    Vector3D normal{0.0f, 0.0f, 1.0f};
    Vector3D axisOne{1.0f, 0.0f, 0.0f};
    Vector3D axisTwo{0.0f, 1.0f, 0.0f};
    QRgb diffuseColor = 0xffffffff;
    std::uint32_t flags = 0;
    // The collection's chunk that holds it; meaningless outside a collection.
    std::uint32_t chunkIndex = 0;
};
