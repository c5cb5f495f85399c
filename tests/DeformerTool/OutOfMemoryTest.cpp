// Running out of memory in the middle of an edit refuses the edit, or the part of it that did not
// fit, and leaves a whole model: no record on a freed surfel, no half-made zombie, no moved surfel.
#include "MaintenanceFixture.h"
#include "ChunkCells.h"

#include "HeadlessRenderer.h"
#include "RendererManager.h"
#include "StatusBar.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <set>
#include <vector>

namespace {

// While armed, every allocation of at least failingSize bytes fails, as it would on a machine
// whose memory has run out; smaller ones (messages, small lists) still succeed.
std::size_t failingSize = 0;

// The room left in the blocks that chunks' surfels come from (ChunkCells) is memory already had:
// it is taken up first, so that every new chunk needs memory of its own.
struct AllocationFailure
{
    explicit AllocationFailure(std::size_t size)
    {
        for (std::size_t n = ChunkCells::roomLeft(); n > 0; --n)
            held.push_back(ChunkCells::allocate());
        failingSize = size;
    }
    ~AllocationFailure()
    {
        failingSize = 0;
        for (void* cells : held)
            ChunkCells::release(cells);
    }
    std::vector<void*> held;
};

} // namespace

// Every form of plain new and delete is replaced, so that the sanitizer's own never meet ours.
void* operator new(std::size_t size)
{
    if (failingSize != 0 && size >= failingSize)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return ::operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return ::operator new(size, tag);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

// And the aligned forms, which the blocks of chunks' surfels are made with.
void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (failingSize != 0 && size >= failingSize)
        throw std::bad_alloc();
    const std::size_t a = std::max(std::size_t(alignment), sizeof(void*));
    if (void* p = std::aligned_alloc(a, (std::max<std::size_t>(size, 1) + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return ::operator new(size, alignment);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    return ::operator new(size, alignment, tag);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace {

using Access = DeformerToolTestAccess;

constexpr std::size_t large = 64 * 1024;

// A 100 x 50 sheet, the left column fixed and the right one the handle: more than one chunk of
// surfels, so that growing it needs large allocations.
class OutOfMemoryTest : public MaintenanceFixture
{
protected:
    void SetUp() override
    {
        MaintenanceFixture::SetUp();
        RendererManager::getInstance()->setMainRenderer(&renderer);
        std::vector<SurfelInterface> surfels;
        for (int x = 0; x < 100; ++x)
            for (int y = 0; y < 50; ++y)
                surfels.push_back(surfelAt(Vector3D(float(x), float(y), 0), Vector3D(0.6f, 0, 0),
                                           Vector3D(0, 0.6f, 0), qRgb(x, 0, 0), x == 0 ? 1u : x == 99 ? 2u : 0u));
        collection = addObject(surfels);
        form->dynamicResamplingCheckBox->setChecked(true);
        tool->selectTool();
        StatusBar::getInstance()->showMessage(QString(), -1);
    }

    void TearDown() override
    {
        tool->deselectTool();
        MaintenanceFixture::TearDown();
        RendererManager::getInstance()->setMainRenderer(nullptr);
    }

    // Stretches the sheet along x without resampling.
    void stretch()
    {
        HandleTransformation step{};
        step.translationEnabled = true;
        step.translation = Vector3D(200, 0, 0);
        // The engine's step alone: the tool's would split with resampling on.
        Access::engineRefresh(*tool);
        Access::engineOf(*tool).applyStep(step);
    }

    std::vector<Vector3D> positions()
    {
        std::vector<Vector3D> all;
        for (const SurfelInterface& s : *collection)
            all.push_back(s.getPosition());
        return all;
    }

    void expectWholeRecords()
    {
        std::set<const SurfelInterface*> live;
        for (const SurfelInterface& s : *collection)
            live.insert(&s);
        ASSERT_EQ(members().nOfDeformableSurfels, collection->getNofSurfels() - 50u);
        for (unsigned int i = 0; i < members().nOfDeformableSurfels; ++i)
            ASSERT_EQ(live.count(record(i).surfel), 1u) << "record " << i;
    }

    QString message() const { return StatusBar::getInstance()->getMessage(); }

    HeadlessRenderer renderer;
    SurfelCollection* collection = nullptr;
};

TEST_F(OutOfMemoryTest, ResamplingStopsWithAMessageAndEverySplitIsWhole)
{
    stretch();
    {
        const AllocationFailure failure(large);
        Access::maintenanceResample(*tool, 2.0f);
    }
    expectWholeRecords();
    EXPECT_TRUE(message().contains("not enough memory")) << message().toStdString();
    // With memory back, the pass goes on where it stopped.
    Access::maintenanceResample(*tool, 2.0f);
    expectWholeRecords();
    EXPECT_GT(collection->getNofSurfels(), 5000u);
}

TEST_F(OutOfMemoryTest, RefusedZombiesLeaveTheModelAsItWasAndTheBoxUnchecked)
{
    const std::vector<Vector3D> before = positions();
    {
        const AllocationFailure failure(large);
        form->showZombiesCheckBox->setChecked(true);
    }
    EXPECT_EQ(positions(), before);
    EXPECT_FALSE(form->showZombiesCheckBox->isChecked());
    for (const SurfelInterface& s : *collection)
        ASSERT_EQ(s.getFlags() & SurfelInterface::displayFlags, 0u);
    EXPECT_TRUE(message().contains("Not enough memory")) << message().toStdString();
}

TEST_F(OutOfMemoryTest, RefusedFairingInterpolationAndSetUpChangeNothing)
{
    stretch();
    const std::vector<Vector3D> before = positions();
    std::vector<QRgb> colours;
    for (const SurfelInterface& s : *collection)
        colours.push_back(s.getDiffuseColor());
    {
        const AllocationFailure failure(large);
        tool->handleFairing();
        EXPECT_TRUE(message().contains("fairing")) << message().toStdString();
    }
    {
        // The search tree over the originals is the interpolation's largest allocation.
        const AllocationFailure failure(8 * 1024);
        QMetaObject::invokeMethod(tool.get(), "handleInterpolation");
        EXPECT_TRUE(message().contains("colours")) << message().toStdString();
    }
    {
        const AllocationFailure failure(large);
        EXPECT_FALSE(Access::maintenanceSetUp(*tool));
        EXPECT_TRUE(message().contains("set up")) << message().toStdString();
    }
    EXPECT_EQ(positions(), before);
    std::size_t i = 0;
    for (const SurfelInterface& s : *collection)
        ASSERT_EQ(s.getDiffuseColor(), colours[i++]);
    EXPECT_EQ(members().deformableSurfels, nullptr) << "a refused set-up keeps no records";
    EXPECT_TRUE(Access::maintenanceSetUp(*tool)) << "with memory back it sets up";
}

} // namespace
