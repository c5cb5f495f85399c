// One deformation step: every deformable surfel moved by the handle's step, weighted by its blend
// values, and the blending pass that turns field values into those weights.
// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "DeformerTool.h"

#include "DeformerConfigurationWidget.h"
#include "FloatLanes.h"
#include "Scene.h"

#include <QCheckBox>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

// One lane per surfel of a batch: four surfels get exactly the results of four surfels moved one
// at a time, in a quarter of the instructions.
using Lanes = FloatLanes::Floats;
constexpr std::size_t nOfLanes = FloatLanes::lanes;
using FloatLanes::splat;
using FloatLanes::squareRoot;

// Four points, coordinate by coordinate, with Vector3D's arithmetic in the same order.
struct LanePoint
{
    Lanes x, y, z;

    LanePoint operator+(const LanePoint& o) const { return {x + o.x, y + o.y, z + o.z}; }
    LanePoint operator-(const LanePoint& o) const { return {x - o.x, y - o.y, z - o.z}; }
    LanePoint operator*(Lanes f) const { return {x * f, y * f, z * f}; }
};

inline float dot(const Vector3D& a, const Vector3D& b)
{
    return Vector3D::dotProduct(a, b);
}

inline Lanes dot(const LanePoint& a, const LanePoint& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline LanePoint broadcast(const Vector3D& v)
{
    return {splat(v.x), splat(v.y), splat(v.z)};
}

// The step with every vector in all four lanes, for movePoint on LanePoints.
struct LaneStep
{
    explicit LaneStep(const HandleTransformation& step)
        : translation(broadcast(step.translation)), rotationCentre(broadcast(step.rotationCentre)),
          rotationAxis(broadcast(step.rotationAxis)), rotationPlaneU(broadcast(step.rotationPlaneU)),
          rotationPlaneV(broadcast(step.rotationPlaneV))
    {
    }

    LanePoint translation, rotationCentre, rotationAxis, rotationPlaneU, rotationPlaneV;
};

// The cosine and sine of a point's share of the step's angle: the blend value scales the angle, so
// partly weighted points travel on arcs about the axis.
template <class Scalar>
struct Turn
{
    Scalar c;
    Scalar s;
};

inline Turn<float> turnOf(float blendValue, const HandleTransformation& step)
{
    const float theta = step.angle * blendValue;
    return {std::cos(theta), std::sin(theta)};
}

inline Turn<Lanes> turnOf(Lanes blendValues, const HandleTransformation& step)
{
    // Whole vectors at once: writing single lanes of a vector in memory stalls its next read.
    const Turn<float> t0 = turnOf(blendValues[0], step), t1 = turnOf(blendValues[1], step),
                      t2 = turnOf(blendValues[2], step), t3 = turnOf(blendValues[3], step);
    return {Lanes{t0.c, t1.c, t2.c, t3.c}, Lanes{t0.s, t1.s, t2.s, t3.s}};
}

// point moved by the step weighted with blendValue (turn is turnOf(blendValue) when the step
// rotates), written once for a Vector3D and for four LanePoint lanes. The step's two switches are
// template arguments, so that the per-surfel loops carry no tests.
template <bool rotate, bool translate, class Point, class Scalar, class Step>
inline Point movePoint(const Point& point, Scalar blendValue, const Turn<Scalar>& turn, const Step& step)
{
    Point result = point;
    if constexpr (rotate) {
        const Point q = point - step.rotationCentre;
        const Scalar d = dot(q, step.rotationPlaneU);
        const Scalar e = dot(q, step.rotationPlaneV);
        const Scalar h = dot(step.rotationAxis, q);
        const Scalar d2 = d * turn.c - e * turn.s;
        const Scalar e2 = d * turn.s + e * turn.c;
        result = ((step.rotationPlaneU * d2 + step.rotationPlaneV * e2) + step.rotationAxis * h) + step.rotationCentre;
    }
    if constexpr (translate)
        result = result + step.translation * blendValue;
    return result;
}

// Vector3D::crossProduct and Vector3D::normalize lane by lane: the same arithmetic, so the same
// normals.
inline LanePoint unitNormalOf(const LanePoint& a, const LanePoint& b)
{
    LanePoint n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const Lanes length = squareRoot(n.x * n.x + n.y * n.y + n.z * n.z);
    const Lanes inverse = 1.0f / length;
    const auto positive = length > 0.0f;
    n.x = positive ? n.x * inverse : n.x;
    n.y = positive ? n.y * inverse : n.y;
    n.z = positive ? n.z * inverse : n.z;
    return n;
}

// Records per task: enough to hide the scheduling, few enough to balance a small model's step.
constexpr std::size_t recordsPerTask = 2048;

// Moves the surfels of records[0, n), n <= nOfLanes, lane j for record j. Each surfel belongs to
// one record, so batches can move their surfels in parallel.
template <bool rotate, bool translate>
void deformBatch(Scene* scene, const DeformableSurfel* records, std::size_t n, const HandleTransformation& step,
                 const LaneStep& laneStep)
{
    // Lanes past n repeat the last record; they are computed but never stored.
    const SurfelInterface* surfels[nOfLanes];
    const DeformableSurfel* lanes[nOfLanes];
    for (std::size_t j = 0; j < nOfLanes; ++j) {
        lanes[j] = &records[std::min(j, n - 1)];
        surfels[j] = lanes[j]->surfel;
    }
    // Whole lanes at once: writing single lanes of a vector in memory stalls its next read.
    const auto gather = [&](auto coordinate) {
        return Lanes{coordinate(0), coordinate(1), coordinate(2), coordinate(3)};
    };
    const auto gatherPoint = [&](auto point) {
        return LanePoint{gather([&](std::size_t j) { return point(j).x; }), gather([&](std::size_t j) { return point(j).y; }),
                         gather([&](std::size_t j) { return point(j).z; })};
    };
    const auto weight = [&](std::size_t k) { return gather([&](std::size_t j) { return lanes[j]->blendValues[k]; }); };
    const Lanes weightOne = weight(0), weightTwo = weight(1), weightThree = weight(2);
    // Before the points: the calls of the sines and cosines would have to save them.
    Turn<Lanes> turnOne{}, turnTwo{}, turnThree{};
    if constexpr (rotate) {
        turnOne = turnOf(weightOne, step);
        turnTwo = turnOf(weightTwo, step);
        turnThree = turnOf(weightThree, step);
    }
    const LanePoint position = gatherPoint([&](std::size_t j) { return surfels[j]->getPosition(); });
    const LanePoint tipOne =
        gatherPoint([&](std::size_t j) { return surfels[j]->getPosition() + surfels[j]->getTangentAxisOne(); });
    const LanePoint tipTwo =
        gatherPoint([&](std::size_t j) { return surfels[j]->getPosition() + surfels[j]->getTangentAxisTwo(); });

    const LanePoint newPosition = movePoint<rotate, translate>(position, weightOne, turnOne, laneStep);
    // Each axis is carried as the difference of two moved points, so varying weights stretch it.
    const LanePoint axisOne = movePoint<rotate, translate>(tipOne, weightTwo, turnTwo, laneStep) - newPosition;
    const LanePoint axisTwo = movePoint<rotate, translate>(tipTwo, weightThree, turnThree, laneStep) - newPosition;
    const LanePoint normal = unitNormalOf(axisOne, axisTwo);
    const auto lane = [](const LanePoint& p, std::size_t j) { return Vector3D(p.x[j], p.y[j], p.z[j]); };
    for (std::size_t j = 0; j < n; ++j) {
        SurfelInterface* surfel = records[j].surfel;
        scene->setSurfelPosition(surfel, lane(newPosition, j), false);
        scene->setSurfelNormalTangentAxesSystem(surfel, lane(normal, j), lane(axisOne, j), lane(axisTwo, j), false);
    }
}

template <bool rotate, bool translate>
void deformRecords(Scene* scene, const DeformableSurfel* records, std::size_t nOfRecords, const HandleTransformation& step)
{
    const LaneStep laneStep(step);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, nOfRecords, recordsPerTask),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i < range.end(); i += nOfLanes)
                              deformBatch<rotate, translate>(scene, records + i, std::min(nOfLanes, range.end() - i),
                                                             step, laneStep);
                      });
}

template <bool rotate, bool translate>
void moveOriginals(Vector3D* originals, const DeformableSurfel* records, std::size_t n, const HandleTransformation& step)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, recordsPerTask),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i) {
                              const float weight = records[i].blendValues[0];
                              const Turn<float> turn = rotate ? turnOf(weight, step) : Turn<float>{};
                              originals[i] = movePoint<rotate, translate>(originals[i], weight, turn, step);
                          }
                      });
}

// Calls run(rotate, translate) with the step's two switches as std::bool_constant.
template <class Run>
decltype(auto) withSwitchesOf(const HandleTransformation& step, Run&& run)
{
    if (step.rotationEnabled)
        return step.translationEnabled ? run(std::true_type{}, std::true_type{}) : run(std::true_type{}, std::false_type{});
    return step.translationEnabled ? run(std::false_type{}, std::true_type{}) : run(std::false_type{}, std::false_type{});
}

} // namespace

Vector3D transformPoint(Vector3D point, float blendValue, HandleTransformation step)
{
    const Turn<float> turn = step.rotationEnabled ? turnOf(blendValue, step) : Turn<float>{};
    return withSwitchesOf(step, [&](auto rotate, auto translate) {
        return movePoint<rotate, translate>(point, blendValue, turn, step);
    });
}

void DeformerTool::refreshBlendValues()
{
    const DeformerConfigurationWidget* form = configurationWidget;
    BlendingFunction function = NO_BLENDING_FUNCTION;
    if (form->functionSmoothRadioButton->isChecked())
        function = SMOOTH;
    else if (form->functionSmooth2RadioButton->isChecked())
        function = HAT;
    else if (form->functionLinearRadioButton->isChecked())
        function = LINEAR;
    else if (form->functionQuadraticRadioButton->isChecked())
        function = QUADRATIC;
    if (function == blendingFunction)
        return;
    blendingFunction = function;
    if (function == NO_BLENDING_FUNCTION || !deformableSurfels)
        return;
    const std::size_t nOfRecords = std::min<std::size_t>(nOfDeformableSurfels, deformableSurfels->size());
    DeformableSurfel* records = deformableSurfels->data();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, nOfRecords, 16384), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i)
            for (int j = 0; j < 3; ++j)
                records[i].blendValues[j] = blendingFunctionValue(function, records[i].fieldValues[j]);
    });
}

void DeformerTool::applyDeformation(const HandleTransformation& step)
{
    // Records of an object that is no longer the active one may point at freed surfels.
    if (!configurationWidget || !recordsAreCurrent())
        return;
    refreshBlendValues();
    const std::vector<DeformableSurfel>& records = *deformableSurfels;
    const std::size_t nOfRecords = std::min<std::size_t>(nOfDeformableSurfels, records.size());

    const std::size_t nOfPairedOriginals = originalPositions ? std::min<std::size_t>(nOfOriginals, nOfRecords) : 0;
    Scene* scene = Scene::getInstance();
    withSwitchesOf(step, [&](auto rotate, auto translate) {
        moveOriginals<rotate, translate>(originalPositions, records.data(), nOfPairedOriginals, step);
        deformRecords<rotate, translate>(scene, records.data(), nOfRecords, step);
    });

    // Continuous drags resample after this returns (the mouse handler does it).
    if (configurationWidget->dynamicResamplingCheckBox->isChecked()
        && !configurationWidget->deformationContinuousRadioButton->isChecked())
        resampleDeformableSurfels(2.0f);

    scene->emitObjectModifiedSignal(true);
    scene->emitRenderFrameSignal();
}
