/*
 * Gives neighbouring normals a common side by spreading from oriented points to the rest through a
 * bucketed priority queue. run() lets all fixed points spread first; then it goes through the
 * points from the highest down, orients each one still unreached as a seed, and lets that spread
 * before looking at the next. The reached flags are shared by all steps: once a point is marked,
 * its normal does not change again.
 */
#include "NormalOrientation.h"

#include <tbb/parallel_sort.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace {

// A priority queue of edges keyed by |n_i . n_j| quantised to a few levels: pushes and pops are
// O(1), where a binary heap would cost a log factor on tens of millions of edges.
class EdgeQueue
{
public:
    // An edge leads from a point that is already oriented to one that was not when the edge was
    // pushed.
    struct Edge
    {
        std::uint32_t to;
        std::uint32_t from;
    };

    void push(std::uint32_t to, std::uint32_t from, float alignment)
    {
        // An alignment of 0.5 goes to level 32; 1.0 would give 64, one past the end, and is held
        // at 63. The value must not be negative, which expand() ensures with fabs.
        const int level = std::min(nOfLevels - 1, int(alignment * float(nOfLevels)));
        levels[std::size_t(level)].push_back(Edge{to, from});
        top = std::max(top, level);
    }
    bool pop(Edge& edge)
    {
        // No filled level lies above top, because push() raises it, so searching downwards finds
        // the best one.
        while (top >= 0 && levels[std::size_t(top)].empty())
            --top;
        if (top < 0)
            return false;
        // Edges within a level come out last in, first out, so the order by alignment is exact
        // only to 1/64.
        edge = levels[std::size_t(top)].back();
        levels[std::size_t(top)].pop_back();
        return true;
    }

private:
    static constexpr int nOfLevels = 64;
    std::array<std::vector<Edge>, nOfLevels> levels;
    int top = -1;
};

class Propagation
{
public:
    // The fixed flags are copied into reached, which the spread changes; the normals are held by
    // reference and flipped in the caller's vector.
    Propagation(const std::vector<Vector3D>& positions, const std::uint32_t* neighbours, unsigned int k,
                const std::vector<std::uint8_t>& fixed, std::vector<Vector3D>& normals)
        : positions(positions), neighbours(neighbours), k(k), normals(normals), reached(fixed)
    {
    }

    void run()
    {
        const std::size_t n = positions.size();
        // All fixed points push their edges before the first pop, so the best edge of any of them
        // goes first, whatever their index.
        for (std::size_t i = 0; i < n; ++i)
            if (reached[i])
                expand(std::uint32_t(i));
        drain();
        if (std::find(reached.begin(), reached.end(), 0) == reached.end())
            return;
        centroid = computeCentroid();
        for (std::uint32_t seed : byHeight()) {
            // The spread from an earlier seed may have got here already.
            if (reached[seed])
                continue;
            orientSeed(seed);
            reached[seed] = 1;
            expand(seed);
            drain();
        }
    }

private:
    void expand(std::uint32_t i)
    {
        const std::uint32_t* row = neighbours + std::size_t(i) * k;
        for (unsigned int j = 0; j < k; ++j)
            if (!reached[row[j]])
                queue.push(row[j], i, std::fabs(Vector3D::dotProduct(normals[i], normals[row[j]])));
    }

    // A point can be queued by several neighbours. The first edge popped decides its sign, and the
    // later ones find it reached and are dropped.
    void drain()
    {
        EdgeQueue::Edge edge;
        while (queue.pop(edge)) {
            if (reached[edge.to])
                continue;
            if (Vector3D::dotProduct(normals[edge.to], normals[edge.from]) < 0.0f)
                normals[edge.to] = -normals[edge.to];
            reached[edge.to] = 1;
            expand(edge.to);
        }
    }

    // A point the spread did not reach agrees with its best aligned oriented neighbour if it has
    // one (its neighbours need not list it back); otherwise it is the top of a new part.
    void orientSeed(std::uint32_t seed)
    {
        Vector3D& n = normals[seed];
        const std::uint32_t* row = neighbours + std::size_t(seed) * k;
        // Below any possible |d|, so a value still negative after the loop means that no neighbour
        // is oriented.
        float best = -1.0f;
        float sign = 0.0f;
        for (unsigned int j = 0; j < k; ++j) {
            if (!reached[row[j]])
                continue;
            const float d = Vector3D::dotProduct(n, normals[row[j]]);
            if (std::fabs(d) > best) {
                best = std::fabs(d);
                sign = d;
            }
        }
        if (best < 0.0f) {
            // A normal that is almost horizontal has no meaningful up or down, so it is turned
            // away from the centroid instead.
            sign = n.z;
            if (std::fabs(n.z) < 1e-3f)
                sign = Vector3D::dotProduct(n, positions[seed] - centroid);
        }
        if (sign < 0.0f)
            n = -n;
    }

    Vector3D computeCentroid() const
    {
        // Summed in double, since a float total would lose the small digits over many points.
        double sum[3] = {0, 0, 0};
        for (const Vector3D& p : positions)
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
        const double n = double(std::max<std::size_t>(positions.size(), 1));
        return Vector3D(float(sum[0] / n), float(sum[1] / n), float(sum[2] / n));
    }

    std::vector<std::uint32_t> byHeight() const
    {
        std::vector<std::uint32_t> order(positions.size());
        std::iota(order.begin(), order.end(), 0u);
        // Equal heights are ordered by index, so the seeds, and with them the result, do not
        // depend on how the threads divide the sort.
        tbb::parallel_sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
            const float za = positions[a].z, zb = positions[b].z;
            return za > zb || (za == zb && a < b);
        });
        return order;
    }

    const std::vector<Vector3D>& positions;
    const std::uint32_t* neighbours;
    unsigned int k;
    std::vector<Vector3D>& normals;
    std::vector<std::uint8_t> reached;
    EdgeQueue queue;
    Vector3D centroid;
};

} // namespace

void NormalOrientation::orient(const std::vector<Vector3D>& positions, const std::uint32_t* neighbours, unsigned int k,
                               const std::vector<std::uint8_t>& fixed, std::vector<Vector3D>& normals)
{
    Propagation(positions, neighbours, k, fixed, normals).run();
}
