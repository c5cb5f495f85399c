// Colour interpolation: every deformable surfel takes a distance-weighted mean of the colours of
// the saved originals around it.
#include "DeformerTool.h"

#include "DeformerConfigurationWidget.h"
#include "EditGuard.h"
#include "EditHistory.h"
#include "KdTree.h"
#include "Scene.h"
#include "StatusBar.h"

#include <QColor>
#include <QSpinBox>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The nearest original weighs 1 and the farthest 0.01, falling off exponentially in between. With
// the farthest at distance 0 every result sits on the surfel: they weigh the same.
QRgb weightedColor(const KdTree& tree, const QRgb* colors, unsigned int nOfFoundNeighbors)
{
    const float dLast = tree.getFoundNeighbourDistance(nOfFoundNeighbors - 1);
    const float scale = float(-double(dLast) / std::log(0.01));
    float sumW = 0.0f, sumR = 0.0f, sumG = 0.0f, sumB = 0.0f;
    for (unsigned int j = 0; j < nOfFoundNeighbors; ++j) {
        const float w = dLast > 0.0f ? std::exp(-tree.getFoundNeighbourDistance(j) / scale) : 1.0f;
        const QRgb color = colors[tree.getFoundNeighbourIndex(j)];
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
    if (refuseOnOutOfMemory(tr("Not enough memory to interpolate the colours: nothing was changed"),
                            [this] { interpolateColors(); }))
        StatusBar::getInstance()->showMessage(tr("Colours of %1 surfels interpolated from %2 original samples")
                                                  .arg(nOfDeformableSurfels)
                                                  .arg(nOfOriginals),
                                              -1);
}

// The search tree comes first; the colours change only once it stands.
void DeformerTool::interpolateColors()
{
    KdTree tree(originalPositions, nOfOriginals, 10);
    tree.setNOfNeighbours(unsigned(std::max(1, configurationWidget->interpolationNeighborsSpinBox->value())));

    Scene* scene = Scene::getInstance();
    for (unsigned int i = 0; i < nOfDeformableSurfels; ++i) {
        SurfelInterface* surfel = (*deformableSurfels)[i].surfel;
        tree.queryPosition(surfel->getPosition());
        const unsigned int nOfFoundNeighbors = tree.getNOfFoundNeighbours();
        if (nOfFoundNeighbors == 0) {
            // Nothing to interpolate from (a non-finite position): the surfel keeps its colour.
            qWarning("ASSERT: \"%s\" in %s (%d)", "nOfFoundNeighbors", __FILE__, __LINE__);
            continue;
        }
        scene->setSurfelDiffuseColor(surfel, weightedColor(tree, originalColors, nOfFoundNeighbors), false);
    }

    scene->emitObjectModifiedSignal(false);
    scene->emitRenderFrameSignal();
}
