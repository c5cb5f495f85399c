// Colour interpolation: every deformable surfel takes a distance-weighted mean of the colours of
// the saved originals around it.
// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/combinable.h>
#include <tbb/parallel_for.h>

#include "DeformerEngine.h"

#include "HundredthsPass.h"
#include "KdTree.h"
#include "Scene.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The nearest original weighs 1 and the farthest 0.01, falling off exponentially in between. With
// the farthest at distance 0 every result sits on the surfel: they weigh the same.
QRgb weightedColor(const Neighbours& neighbours, const QRgb* colors)
{
    const unsigned int nOfFoundNeighbors = neighbours.size();
    const float dLast = KdTree::distanceOf(neighbours, nOfFoundNeighbors - 1);
    const float scale = float(-double(dLast) / std::log(0.01));
    float sumW = 0.0f, sumR = 0.0f, sumG = 0.0f, sumB = 0.0f;
    for (unsigned int j = 0; j < nOfFoundNeighbors; ++j) {
        const float w = dLast > 0.0f ? std::exp(-KdTree::distanceOf(neighbours, j) / scale) : 1.0f;
        const QRgb color = colors[neighbours.getIndex(j)];
        sumW += w;
        sumR += float(qRed(color)) * w;
        sumG += float(qGreen(color)) * w;
        sumB += float(qBlue(color)) * w;
    }
    if (sumW > 0.0f) {
        sumR /= sumW;
        sumG /= sumW;
        sumB /= sumW;
    }
    QColor c;
    c.setRgb(std::clamp(int(sumR), 0, 255), std::clamp(int(sumG), 0, 255), std::clamp(int(sumB), 0, 255));
    return c.rgb() | 0xff000000u;
}

} // namespace

// The search tree and the new colours come first; the colours change only once all are there, so
// Esc before that changes nothing. Surfels are taken in parallel, each with query results of its
// own task; each hundredth reports as soon as it ran.
DeformerEngine::InterpolationResult DeformerEngine::interpolateColors(unsigned int nOfNeighbours,
                                                                      const Progress& progress)
{
    InterpolationResult result;
    if (nOfOriginals == 0 || !deformableSurfels)
        return result;
    KdTree tree(originalPositions.get(), nOfOriginals, 10);
    tree.setNOfNeighbours(std::max(1u, nOfNeighbours));

    const DeformableSurfel* records = deformableSurfels->data();
    const unsigned int n = nOfDeformableSurfels;
    // A half back on its set-up geometry takes its colour where the original it came from is: the
    // other half, being there too, gets the same, and the set-up's colours come back. Anywhere else a
    // surfel takes its colour where it is.
    const auto colourSourceOf = [&](unsigned int i) -> Vector3D {
        const Vector3D& position = records[i].surfel->getPosition();
        const std::uint32_t ancestor = i < halfOf.size() ? halfOf[i] : notAHalf;
        if (ancestor != notAHalf && ancestor < nOfOriginals && position == records[i].position)
            return originalPositions[ancestor];
        return position;
    };
    std::vector<QRgb> colors(n);
    tbb::combinable<unsigned int> nOfUnfound([] { return 0u; });
    const bool completed = HundredthsPass(n, 1024).run(
        [&](const tbb::blocked_range<unsigned int>& range) {
            Neighbours neighbours;
            for (unsigned int i = range.begin(); i != range.end(); ++i) {
                const SurfelInterface* surfel = records[i].surfel;
                tree.findNeighbours(colourSourceOf(i), neighbours);
                // Nothing to interpolate from (a non-finite position): the surfel keeps its colour.
                if (neighbours.size() == 0)
                    ++nOfUnfound.local();
                colors[i] = neighbours.size() == 0 ? surfel->getDiffuseColor() : weightedColor(neighbours, originalColors.get());
            }
        },
        [&](unsigned int done) { return !progress || progress(done, n); });
    if (!completed)
        return result;
    result.nOfUnfound = nOfUnfound.combine(std::plus<unsigned int>());

    Scene* scene = Scene::getInstance();
    tbb::parallel_for(tbb::blocked_range<unsigned int>(0, n, 16384), [&](const tbb::blocked_range<unsigned int>& range) {
        for (unsigned int i = range.begin(); i != range.end(); ++i)
            scene->setSurfelDiffuseColor(records[i].surfel, colors[i], false);
    });
    result.completed = true;
    return result;
}
