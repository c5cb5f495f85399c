// Colour interpolation: every deformable surfel takes a distance-weighted mean of the colours of
// the saved originals around it.
// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/combinable.h>
#include <tbb/parallel_for.h>

#include "DeformerTool.h"

#include "DeformerConfigurationWidget.h"
#include "EditGuard.h"
#include "EditHistory.h"
#include "HundredthsPass.h"
#include "KdTree.h"
#include "LongOperation.h"
#include "Scene.h"
#include "StatusBar.h"

#include <QColor>
#include <QSpinBox>
#include <QtGlobal>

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

void DeformerTool::handleInterpolation()
{
    if (nOfOriginals == 0 || !configurationWidget || !recordsAreCurrent())
        return;
    EditHistory::getInstance()->nameStep(tr("Colour Interpolation"));
    LongOperation interpolating(tr("Interpolating colours... (Esc stops)"));
    bool completed = false;
    if (!refuseOnOutOfMemory(tr("Not enough memory to interpolate the colours: nothing was changed"),
                             [&] { completed = interpolateColors(interpolating); }))
        return;
    StatusBar::getInstance()->showMessage(completed ? tr("Colours of %1 surfels interpolated from %2 original samples")
                                                          .arg(nOfDeformableSurfels)
                                                          .arg(nOfOriginals)
                                                    : tr("Colour interpolation stopped: no colour was changed"),
                                          -1);
}

// The search tree and the new colours come first; the colours change only once all are there, so
// Esc before that changes nothing. Surfels are taken in parallel, each with query results of its
// own task; each hundredth reports as soon as it ran.
bool DeformerTool::interpolateColors(LongOperation& operation)
{
    KdTree tree(originalPositions, nOfOriginals, 10);
    tree.setNOfNeighbours(unsigned(std::max(1, configurationWidget->interpolationNeighborsSpinBox->value())));

    const DeformableSurfel* records = deformableSurfels->data();
    const unsigned int n = nOfDeformableSurfels;
    std::vector<QRgb> colors(n);
    tbb::combinable<unsigned int> nOfUnfound([] { return 0u; });
    const bool completed = HundredthsPass(n, 1024).run(
        [&](const tbb::blocked_range<unsigned int>& range) {
            Neighbours neighbours;
            for (unsigned int i = range.begin(); i != range.end(); ++i) {
                const SurfelInterface* surfel = records[i].surfel;
                tree.findNeighbours(surfel->getPosition(), neighbours);
                // Nothing to interpolate from (a non-finite position): the surfel keeps its colour.
                if (neighbours.size() == 0)
                    ++nOfUnfound.local();
                colors[i] = neighbours.size() == 0 ? surfel->getDiffuseColor() : weightedColor(neighbours, originalColors);
            }
        },
        [&](unsigned int done) { return operation.report(done, n); });
    if (!completed)
        return false;
    // Warnings from this thread only: message handlers need not be thread-safe.
    for (unsigned int i = nOfUnfound.combine(std::plus<unsigned int>()); i > 0; --i)
        qWarning("ASSERT: \"%s\" in %s (%d)", "nOfFoundNeighbors", __FILE__, __LINE__);

    Scene* scene = Scene::getInstance();
    tbb::parallel_for(tbb::blocked_range<unsigned int>(0, n, 16384), [&](const tbb::blocked_range<unsigned int>& range) {
        for (unsigned int i = range.begin(); i != range.end(); ++i)
            scene->setSurfelDiffuseColor(records[i].surfel, colors[i], false);
    });

    scene->emitObjectModifiedSignal(false);
    scene->emitRenderFrameSignal();
    return true;
}
