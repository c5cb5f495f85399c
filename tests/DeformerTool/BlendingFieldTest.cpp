/*
 * Checks the blending field from its raw values to the weights stored in the records.
 * computeFieldValue compares a point's distances to the zero and the one region, and BlendingField
 * samples that on a grid, lowers the samples and interpolates between them. The blending functions
 * then map field values to weights. The first tests build small regions and grids by hand, while
 * BlendingPassTest uses the engine, which has to be initialised before a refresh can compute
 * weights.
 */
#include "BlendingField.h"
#include "EngineFixture.h"
#include "NeighbourHood.h"

#include <QRadioButton>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

namespace {

// The neighbourhoods of a zero and a one region, as the set-up builds them.
struct Regions
{
    Regions(std::vector<Vector3D> zeroPoints, std::vector<Vector3D> onePoints, unsigned int k)
        : zero(std::move(zeroPoints)), one(std::move(onePoints)), zeroNeighbourHood(zero.data(), unsigned(zero.size()), 10),
          oneNeighbourHood(one.data(), unsigned(one.size()), 10)
    {
        // The callers keep k within the size of both regions: 1 for regions of one or two points
        // and 4 for the sheet's regions of 36.
        zeroNeighbourHood.setNofNeighbours(k);
        oneNeighbourHood.setNofNeighbours(k);
    }

    // The vectors are declared before the neighbourhoods because members are initialised in
    // declaration order and the neighbourhoods take data() and size() from them.
    std::vector<Vector3D> zero, one;
    NeighbourHood zeroNeighbourHood, oneNeighbourHood;
};

// Gives n * n points in a sheet whose height varies, so that its box has some depth in z. The
// height is 0, 0.3 or 0.6: for i = 2 and j = 2 the product 4 leaves remainder 1, hence 0.3.
std::vector<Vector3D> gridPoints(int n, float spacing, const Vector3D& origin)
{
    std::vector<Vector3D> points;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            points.push_back(origin + Vector3D(float(i) * spacing, float(j) * spacing, 0.3f * float((i * j) % 3)));
    return points;
}

// Recomputes a node's position from the box minimum and the spacing. The result is rounded, so a
// node on an upper face may come out slightly beside the box maximum.
Vector3D nodeOf(const BlendingField& field, std::uint32_t i, std::uint32_t j, std::uint32_t k)
{
    return Vector3D(field.getXMin() + float(i) * field.getXSpacing(), field.getYMin() + float(j) * field.getYSpacing(),
                    field.getZMin() + float(k) * field.getZSpacing());
}

TEST(BlendingFieldTest, TwoPointsAtResolutionTwoGiveTheDocumentedGrid)
{
    Regions regions({Vector3D(0, 0, 0)}, {Vector3D(1, 0, 0)}, 1);
    const std::vector<Vector3D> points = {Vector3D(0, 0, 0), Vector3D(1, 0, 0)};
    const BlendingField field(points.data(), 2, 2, &regions.zeroNeighbourHood, &regions.oneNeighbourHood);

    // The box reaches half a spacing beyond the points on both sides, so x runs from 0 - 0.5 to 1
    // + 0.5. A width of 2 at spacing 1 takes 3 nodes. The points have no extent in y and z, yet
    // these axes get a width of 1 and 2 nodes each, which makes 3 * 2 * 2 = 12 samples.
    EXPECT_FLOAT_EQ(field.getXMin(), -0.5f);
    EXPECT_FLOAT_EQ(field.getXMax(), 1.5f);
    EXPECT_FLOAT_EQ(field.getYMin(), -0.5f);
    EXPECT_FLOAT_EQ(field.getYMax(), 0.5f);
    EXPECT_FLOAT_EQ(field.getZMin(), -0.5f);
    EXPECT_FLOAT_EQ(field.getZMax(), 0.5f);
    EXPECT_EQ(field.getNofXSamples(), 3u);
    EXPECT_EQ(field.getNofYSamples(), 2u);
    EXPECT_EQ(field.getNofZSamples(), 2u);
    EXPECT_FLOAT_EQ(field.getXSpacing(), 1.0f);
    EXPECT_FLOAT_EQ(field.getYSpacing(), 1.0f);
    EXPECT_FLOAT_EQ(field.getZSpacing(), 1.0f);
    EXPECT_EQ(field.getNofSamples(), 12u);

    // Nodes with exact coordinates: a lookup gives the node's own sample, on the upper faces too.
    for (std::uint32_t i = 0; i < 3; ++i)
        for (std::uint32_t j = 0; j < 2; ++j)
            for (std::uint32_t k = 0; k < 2; ++k)
                EXPECT_EQ(field.getValue(Vector3D(float(i) - 0.5f, float(j) - 0.5f, float(k) - 0.5f)),
                          field.getSample(i, j, k));
}

// A field over a curved sheet between two regions, with the raw values at its nodes for comparison.
class SheetFieldTest : public ::testing::Test
{
protected:
    // The sheet covers x from -10 to 15 and y from 0 to 25. The zero region lies over its low-x
    // end, from -10 to -5, and the one region over the other, from 10 to 15, both with y from 0 to
    // 5.
    SheetFieldTest()
        : regions(gridPoints(6, 1.0f, Vector3D(-10, 0, 0)), gridPoints(6, 1.0f, Vector3D(10, 0, 0)), 4),
          points(gridPoints(26, 1.0f, Vector3D(-10, 0, 0))),
          field(points.data(), unsigned(points.size()), 12, &regions.zeroNeighbourHood, &regions.oneNeighbourHood)
    {
    }

    // The field is built from the addresses of the two members above it, so it has to stay the
    // last of the three.
    Regions regions;
    std::vector<Vector3D> points;
    BlendingField field;
};

TEST_F(SheetFieldTest, LookupAtANodeGivesItsSampleAndTheMinimumNodeIsZero)
{
    // Starts at the largest float, so that the first node already replaces it. The minimum is
    // needed before the samples can be checked, because each sample depends on it.
    float smallestRaw = 3.4028235e38f;
    for (std::uint32_t i = 0; i < field.getNofXSamples(); ++i)
        for (std::uint32_t j = 0; j < field.getNofYSamples(); ++j)
            for (std::uint32_t k = 0; k < field.getNofZSamples(); ++k)
                smallestRaw = std::min(smallestRaw, computeFieldValue(&regions.zeroNeighbourHood,
                                                                      &regions.oneNeighbourHood, nodeOf(field, i, j, k)));
    // With a minimum of 0 nothing would be subtracted, and the comparison below would no longer
    // test the lowering.
    ASSERT_GT(smallestRaw, 0.0f) << "the fixture should have no node on the zero region";

    int zeroNodes = 0;
    for (std::uint32_t i = 0; i < field.getNofXSamples(); ++i)
        for (std::uint32_t j = 0; j < field.getNofYSamples(); ++j)
            for (std::uint32_t k = 0; k < field.getNofZSamples(); ++k) {
                const Vector3D node = nodeOf(field, i, j, k);
                const float raw = computeFieldValue(&regions.zeroNeighbourHood, &regions.oneNeighbourHood, node);
                const float sample = field.getSample(i, j, k);
                EXPECT_GE(sample, 0.0f);
                EXPECT_LE(sample, raw);
                // Four times the smallest raw value is taken off and the result is cut at 0. With
                // a minimum of 0.02 the offset is 0.08, so a raw value of 0.5 becomes 0.42 and one
                // of 0.05 becomes 0.
                EXPECT_EQ(sample, std::max(0.0f, raw - 4.0f * smallestRaw));
                zeroNodes += sample == 0.0f;
                // Exact comparison works because both values come from the same function at the
                // same coordinates.
                if (raw == smallestRaw) {
                    EXPECT_EQ(sample, 0.0f);
                }
                // Nodes on the upper faces too: the lookup is clamped onto the box. (Node
                // coordinates are rounded, so the lookup may mix in a neighbour by a hair.)
                EXPECT_NEAR(field.getValue(node), sample, 1e-5f) << i << " " << j << " " << k;
            }
    // More than the minimum node ends at 0, since raw values up to four times the minimum are cut
    // off as well.
    EXPECT_GT(zeroNodes, 1);
}

// Four lookups at once are four lookups one by one, bit for bit: inside, on nodes, on the upper
// faces, outside and not finite.
TEST_F(SheetFieldTest, FourLookupsAtOnceGiveTheBitsOfOneByOne)
{
    std::vector<Vector3D> probes;
    for (std::uint32_t i = 0; i < field.getNofXSamples(); ++i)
        for (std::uint32_t j = 0; j < field.getNofYSamples(); j += 2)
            probes.push_back(nodeOf(field, i, j, field.getNofZSamples() - 1));
    // Here x runs from -12 to about 17.2, past the sheet at both ends. The periods 97 and 41 share
    // no factor, so the pairs of y and z do not repeat within the 400 probes.
    for (int i = 0; i < 400; ++i)
        probes.emplace_back(-12.0f + 0.0731f * float(i), 0.0637f * float(i % 97) - 1.0f, 0.011f * float(i % 41) - 0.1f);
    for (const Vector3D& p : {Vector3D(-1e6f, 3, 0), Vector3D(1e6f, -1e6f, 1e6f), Vector3D(std::nanf(""), 1, 1),
                              Vector3D(INFINITY, -INFINITY, 0)})
        probes.push_back(p);
    // getFourValues reads four consecutive points, so the list is filled up to a multiple of 4.
    // Without this the last call would read past its end.
    while (probes.size() % 4 != 0)
        probes.push_back(probes.front());
    for (std::size_t i = 0; i < probes.size(); i += 4) {
        float four[4];
        field.getFourValues(&probes[i], four);
        // Comparing the bits is stricter than comparing floats, which takes 0 and -0 as equal, and
        // it would also accept two NaNs with the same bits.
        for (std::size_t j = 0; j < 4; ++j)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(four[j]), std::bit_cast<std::uint32_t>(field.getValue(probes[i + j])))
                << "probe " << i + j;
    }
}

TEST_F(SheetFieldTest, LookupInterpolatesBetweenNodesAndClampsOutsideTheBox)
{
    // The two nodes are neighbours in x only, so halfway between them the lookup reduces to the
    // mean of their two samples.
    const Vector3D a = nodeOf(field, 2, 1, 1), b = nodeOf(field, 3, 1, 1);
    EXPECT_NEAR(field.getValue(a * 0.5f + b * 0.5f), 0.5f * (field.getSample(2, 1, 1) + field.getSample(3, 1, 1)), 1e-5f);

    const std::uint32_t lastX = field.getNofXSamples() - 1;
    // Each coordinate is clamped on its own, so these points end at a corner node. Minus infinity
    // and NaN go to the lower side and plus infinity to the upper one, which keeps NaN from
    // becoming a grid index.
    const struct
    {
        Vector3D point;
        float expected;
    } outside[] = {
        {Vector3D(-1e6f, field.getYMin(), field.getZMin()), field.getSample(0, 0, 0)},
        {Vector3D(1e6f, field.getYMin() - 5.0f, field.getZMin() - 5.0f), field.getSample(lastX, 0, 0)},
        {Vector3D(std::nanf(""), field.getYMin(), field.getZMin()), field.getSample(0, 0, 0)},
        {Vector3D(INFINITY, -INFINITY, field.getZMin()), field.getSample(lastX, 0, 0)},
    };
    for (const auto& c : outside)
        EXPECT_EQ(field.getValue(c.point), c.expected) << c.point.x << " " << c.point.y;
}

TEST(BlendingFieldTest, FieldValueIsZeroOnTheZeroRegionOneOnTheOneRegionAndZeroOnBoth)
{
    Regions regions({Vector3D(0, 0, 0), Vector3D(5, 0, 0)}, {Vector3D(4, 0, 0), Vector3D(5, 0, 0)}, 1);
    EXPECT_EQ(computeFieldValue(&regions.zeroNeighbourHood, &regions.oneNeighbourHood, Vector3D(0, 0, 0)), 0.0f);
    EXPECT_EQ(computeFieldValue(&regions.zeroNeighbourHood, &regions.oneNeighbourHood, Vector3D(4, 0, 0)), 1.0f);
    // The nearest zero point is 1 away and the nearest one point is 3 away, so the value is 1 / (1
    // + 3).
    EXPECT_FLOAT_EQ(computeFieldValue(&regions.zeroNeighbourHood, &regions.oneNeighbourHood, Vector3D(1, 0, 0)), 1.0f / 4.0f);
    // On a point of both regions both sums are 0: it counts as fixed.
    EXPECT_EQ(computeFieldValue(&regions.zeroNeighbourHood, &regions.oneNeighbourHood, Vector3D(5, 0, 0)), 0.0f);
    // A query that finds nothing (not finite) gives no NaN either.
    EXPECT_EQ(computeFieldValue(&regions.zeroNeighbourHood, &regions.oneNeighbourHood, Vector3D(NAN, 0, 0)), 0.0f);
}

TEST(BlendingFieldTest, DegeneratePointSetsGiveAFiniteGridAndFiniteValues)
{
    const struct
    {
        const char* name;
        std::vector<Vector3D> points;
    } cases[] = {
        {"one point", {Vector3D(3, 4, 5)}},
        {"coincident points", std::vector<Vector3D>(40, Vector3D(-2, 0.5f, 7))},
        {"coincident far from the origin", std::vector<Vector3D>(3, Vector3D(1e7f, -1e7f, 1e7f))},
        {"a line", {Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(2, 0, 0)}},
        {"tiny extent far out", {Vector3D(1000.0f, 5, 5), Vector3D(1000.0001f, 5, 5)}},
        {"not finite among finite", {Vector3D(NAN, 0, 0), Vector3D(1, 1, 1), Vector3D(2, 2, 2)}},
    };
    for (const auto& c : cases) {
        // The regions lie one unit before the first point and one unit after the last, so a single
        // point has both as well. In the last case the zero region's only point is itself not
        // finite.
        Regions regions({c.points.front() - Vector3D(1, 0, 0)}, {c.points.back() + Vector3D(1, 0, 0)}, 1);
        // The resolution is the number of points, at most 35, so the single point asks for a
        // resolution of 1.
        const BlendingField field(c.points.data(), unsigned(c.points.size()), std::min(35u, unsigned(c.points.size())),
                                  &regions.zeroNeighbourHood, &regions.oneNeighbourHood);
        EXPECT_GE(field.getNofXSamples(), 2u) << c.name;
        EXPECT_GT(field.getXSpacing(), 0.0f) << c.name;
        EXPECT_GT(field.getYSpacing(), 0.0f) << c.name;
        EXPECT_GT(field.getZSpacing(), 0.0f) << c.name;
        // Guards against a spacing so small for a tiny or zero extent that the node count
        // explodes. A full cube at resolution 35 has 42875 nodes.
        EXPECT_LT(field.getNofSamples(), 200000u) << c.name;
        for (const Vector3D& p : c.points) {
            const float v = field.getValue(p);
            EXPECT_TRUE(std::isfinite(v)) << c.name;
            EXPECT_GE(v, 0.0f) << c.name;
            EXPECT_LE(v, 1.0f) << c.name;
        }
    }
}

TEST(BlendingFunctionTest, ValuesAtOneHalfAndTheShapeOfHat)
{
    EXPECT_FLOAT_EQ(smoothFunction(0.5f), 9.0f / 16.0f);
    EXPECT_FLOAT_EQ(quadraticFunction(0.5f), 0.25f);
    EXPECT_FLOAT_EQ(linearFunction(0.5f), 0.5f);
    EXPECT_NEAR(hatFunction(0.5f), 0.5f, 1e-3f);
    EXPECT_EQ(smoothFunction(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(smoothFunction(1.0f), 1.0f);
    // The function is not monotone: it rises to about 0.616, falls through one half to about 0.384
    // and then rises again.
    EXPECT_NEAR(hatFunction(0.351f), 0.616f, 1e-3f);
    EXPECT_NEAR(hatFunction(0.649f), 0.384f, 1e-3f);
    // At 1 the terms give 64.583328 - 88.111115 + 24.527779 = 0.999992, so the weight stays just
    // below 1.
    EXPECT_LT(hatFunction(1.0f), 1.0f);
    EXPECT_NEAR(hatFunction(1.0f), 1.0f, 1e-3f);
    for (float d : {0.1f, 0.25f, 0.7f, 0.9f})
        EXPECT_NEAR(hatFunction(1.0f - d), 1.0f - hatFunction(d), 1e-3f) << d;
    // The single-precision evaluation order, term by term.
    const float d = 0.3f, s = d * d;
    // Exact equality, so regrouping the terms in hatFunction can fail here through a different
    // rounding of the last bits.
    EXPECT_EQ(hatFunction(d), (107.638885f - d * 43.055557f) * (s * s) - d * s * 88.111115f + s * 24.527779f);
}

class BlendingPassTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        addStrip();
        // The records exist only after a successful set-up. Their weights are not computed until
        // the first refresh.
        ASSERT_TRUE(DeformerToolTestAccess::engineInitialize(*tool));
    }

    // Valid only while the engine holds records. A further set-up replaces them, so the reference
    // should be fetched again and not kept.
    std::vector<DeformableSurfel>& records() { return *members().deformableSurfels; }
    void refresh() { DeformerToolTestAccess::engineRefresh(*tool); }
};

TEST_F(BlendingPassTest, ButtonsGiveTheirCodesAndWeights)
{
    const struct
    {
        // A pointer to a member, so the table names the button without needing the form, and
        // form->*c.button picks it in the loop.
        QRadioButton* DeformerConfigurationWidget::*button;
        BlendingFunction code;
        float (*function)(float);
    } cases[] = {
        {&DeformerConfigurationWidget::functionSmoothRadioButton, SMOOTH, smoothFunction},
        {&DeformerConfigurationWidget::functionSmooth2RadioButton, HAT, hatFunction},
        {&DeformerConfigurationWidget::functionLinearRadioButton, LINEAR, linearFunction},
        {&DeformerConfigurationWidget::functionQuadraticRadioButton, QUADRATIC, quadraticFunction},
    };
    // The set-up leaves no function as the current one, so the first refresh counts as a change
    // whichever button is checked.
    EXPECT_EQ(members().blendingFunction, NO_BLENDING_FUNCTION);
    for (const auto& c : cases) {
        (form->*c.button)->setChecked(true);
        refresh();
        EXPECT_EQ(members().blendingFunction, c.code);
        for (const DeformableSurfel& r : records())
            for (int j = 0; j < 3; ++j)
                ASSERT_EQ(r.blendValues[j], c.function(r.fieldValues[j])) << c.code;
    }
}

TEST_F(BlendingPassTest, TheCurrentFunctionRecomputesNothingAndSwitchingBackRestoresTheWeights)
{
    form->functionQuadraticRadioButton->setChecked(true);
    refresh();
    const std::vector<DeformableSurfel> quadratic = records();
    // A value that no blending function gives here. If it survives the refresh, the weights were
    // not recomputed for an unchanged function.
    records()[7].blendValues[1] = 42.0f;
    refresh();
    EXPECT_EQ(records()[7].blendValues[1], 42.0f);

    form->functionLinearRadioButton->setChecked(true);
    refresh();
    for (const DeformableSurfel& r : records())
        for (int j = 0; j < 3; ++j)
            ASSERT_EQ(r.blendValues[j], r.fieldValues[j]);
    // Going back to quadratic is a change again, so the weights are recomputed from the untouched
    // field values and match the earlier copy exactly.
    form->functionQuadraticRadioButton->setChecked(true);
    refresh();
    for (std::size_t i = 0; i < records().size(); ++i)
        for (int j = 0; j < 3; ++j)
            ASSERT_EQ(records()[i].blendValues[j], quadratic[i].blendValues[j]);
}

} // namespace
