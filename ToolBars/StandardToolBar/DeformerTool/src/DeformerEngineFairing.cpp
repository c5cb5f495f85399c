// Fairing: the deformable surfels spread out evenly as particles that push each other apart in
// their tangent planes.
// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "DeformerEngine.h"

#include "CoreTools.h"
#include "NeighbourHood.h"
#include "Scene.h"
#include "SelectionTool.h"
#include "SurfelCollection.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using FairingSettings = DeformerEngine::FairingSettings;

// Every particle's search, force and move is its own, so particles are taken in parallel.
template <class Body>
void forAllParticles(std::size_t n, const Body& body)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1024), body);
}

// Row v of the table holds the surfels at results k, k - 1, ..., 1 of particle v: the reference
// neighbour first. Result 0 is the particle itself. Where the search finds fewer than k others
// (fewer surfels than k + 1, or non-finite positions) the row ends with the particle itself,
// which adds no force.
std::vector<SurfelInterface*> buildNeighbourTable(const std::vector<SurfelInterface*>& particles,
                                                  const Vector3D* points, SurfelInterface* const* handles,
                                                  unsigned int nOfPoints, unsigned int k)
{
    std::vector<SurfelInterface*> table(particles.size() * std::size_t(k));
    NeighbourHood neighbourHood(points, nOfPoints, 10);
    neighbourHood.setNofNeighbours(k + 1);
    forAllParticles(particles.size(), [&](const tbb::blocked_range<std::size_t>& range) {
        Neighbours neighbours;
        for (std::size_t v = range.begin(); v != range.end(); ++v) {
            neighbourHood.findNeighbours(particles[v]->getPosition(), neighbours);
            const unsigned int found = neighbours.size();
            const unsigned int m = found > 0 ? std::min(found - 1, k) : 0;
            SurfelInterface** row = table.data() + v * k;
            for (unsigned int j = 0; j < m; ++j)
                row[j] = handles[neighbours.getIndex(m - j)];
            std::fill(row + m, row + k, particles[v]);
        }
    });
    return table;
}

// A particle moves at most largestStepShare of the distance to its nearest neighbour in the first
// iteration, and that bound shrinks by boundCooling with every iteration. The forces grow with k
// and the time step is the user's, so unbounded steps overshoot, and the overshoots compound until
// particles are flung off the surface; with the bound no particle travels further than
// largestStepShare / (1 - boundCooling) of that distance in all, however many iterations run.
// Small steps, the common case of few iterations, stay as they are.
constexpr float largestStepShare = 0.25f;
constexpr float boundCooling = 0.6f;

// The first positive distance along the row from its nearest end; 0 when all coincide.
float nearestDistance(const SurfelInterface* particle, SurfelInterface* const* row, unsigned int k)
{
    for (unsigned int j = k; j-- > 0;) {
        const float d = (particle->getPosition() - row[j]->getPosition()).getLength();
        if (d > 0.0f)
            return d;
    }
    return 0.0f;
}

Vector3D boundedStep(float limit, Vector3D step)
{
    const float length = step.getLength();
    if (!std::isfinite(length))
        return Vector3D(0.0f, 0.0f, 0.0f);
    if (length > limit)
        step *= limit / length;
    return step;
}

Vector3D forceOn(const SurfelInterface* particle, SurfelInterface* const* row, unsigned int k)
{
    Vector3D force(0.0f, 0.0f, 0.0f);
    const Vector3D p = particle->getPosition();
    const float r0 = (p - row[0]->getPosition()).getLength();
    for (unsigned int j = 1; j < k; ++j) {
        const Vector3D d = p - row[j]->getPosition();
        const float length = d.getLength();
        if (length != 0.0f)
            force += d * (r0 - length) / length;
    }
    return force;
}

} // namespace

// Everything the simulation needs is allocated before the first surfel moves.
bool DeformerEngine::fair(SurfelCollection* collection, const FairingSettings& settings, const Progress& progress)
{
    const auto report = [&](std::uint64_t done, std::uint64_t total) { return !progress || progress(done, total); };
    // Zombies shown lack the fixed part's flag like any other surfel: they move and push too.
    std::vector<SurfelInterface*> particles;
    CoreTools::getInstance()->getSelectionTool()->getAllNotSelected(&particles, 1);
    const unsigned int k = settings.nOfNeighbours;

    const unsigned int nOfPoints = unsigned(collection->getNofSurfels());
    std::vector<Vector3D> points(nOfPoints);
    std::vector<SurfelInterface*> handles(nOfPoints);
    unsigned int filled = 0;
    for (SurfelInterface* s = collection->getFirstSurfel(); s && filled < nOfPoints; s = collection->getNextSurfel()) {
        points[filled] = s->getPosition();
        handles[filled++] = s;
    }

    const std::vector<SurfelInterface*> table =
        buildNeighbourTable(particles, points.data(), handles.data(), filled, k);

    Scene* scene = Scene::getInstance();
    std::vector<Vector3D> forces(particles.size());
    std::vector<float> limits(particles.size());
    std::vector<Vector3D> start(particles.size());
    forAllParticles(particles.size(), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t v = range.begin(); v != range.end(); ++v) {
            limits[v] = largestStepShare * nearestDistance(particles[v], table.data() + v * k, k);
            start[v] = particles[v]->getPosition();
        }
    });
    const auto stopped = [&] {
        forAllParticles(particles.size(), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t v = range.begin(); v != range.end(); ++v)
                scene->setSurfelPosition(particles[v], start[v], false);
        });
        scene->emitObjectModifiedSignal(false);
        scene->emitRenderFrameSignal();
        return false;
    };
    // The searches are a good part of the work; then one report per iteration.
    const std::uint64_t total = std::uint64_t(settings.iterations) + 1;
    if (!report(1, total))
        return stopped();
    float timeStep = settings.timeStep;
    for (int iteration = 0; iteration < settings.iterations; ++iteration) {
        // All forces from the positions at the start of the iteration, then all moves; a particle
        // moves only itself.
        forAllParticles(particles.size(), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t v = range.begin(); v != range.end(); ++v)
                forces[v] = forceOn(particles[v], table.data() + v * k, k);
        });
        forAllParticles(particles.size(), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t v = range.begin(); v != range.end(); ++v) {
                SurfelInterface* particle = particles[v];
                const Vector3D tangential = forces[v] - Vector3D::projectOntoVector(forces[v], particle->getNormal());
                const Vector3D step = boundedStep(limits[v], timeStep * tangential);
                scene->setSurfelPosition(particle, particle->getPosition() + step, false);
                limits[v] *= boundCooling;
            }
        });
        timeStep = settings.damping * timeStep;
        if (!report(std::uint64_t(iteration) + 2, total))
            return stopped();
        // A damping above 1 grows the step without end: once it is no number, nothing moves any more.
        if (!std::isfinite(timeStep))
            break;
    }

    scene->emitObjectModifiedSignal(false);
    scene->emitRenderFrameSignal();
    return true;
}
