#include "NormalOrientation.h"

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <queue>
#include <utility>
#include <vector>

namespace {

// A priority queue of edges keyed by |n_i . n_j| quantised to a few levels: pushes and pops are
// O(1), where a binary heap would cost a log factor on tens of millions of edges.
class EdgeQueue
{
public:
    struct Edge
    {
        std::uint32_t to;
        std::uint32_t from;
        bool opposite; // the normals disagree: the one reached flips
    };

    static constexpr int nOfLevels = 64;

    // Clamped before the conversion: a NaN or a value beyond 1 has no level of its own.
    static int levelOf(float alignment)
    {
        if (!(alignment > 0.0f))
            return 0;
        return alignment >= 1.0f ? nOfLevels - 1 : std::min(nOfLevels - 1, int(alignment * float(nOfLevels)));
    }

    void push(std::uint32_t to, std::uint32_t from, bool opposite, int level)
    {
        levels[std::size_t(level)].push_back(Edge{to, from, opposite});
        top = std::max(top, level);
    }
    bool pop(Edge& edge)
    {
        while (top >= 0 && levels[std::size_t(top)].empty())
            --top;
        if (top < 0)
            return false;
        edge = levels[std::size_t(top)].back();
        levels[std::size_t(top)].pop_back();
        return true;
    }

private:
    std::array<std::vector<Edge>, nOfLevels> levels;
    int top = -1;
};

// Sums over a piece's points, positions relative to the model's first point, with the normals as
// the spread left them: whether a whole part faces out follows from them.
struct Moments
{
    double count = 0.0;
    double position[3] = {0.0, 0.0, 0.0};
    double squaredDistance = 0.0;
    double normal[3] = {0.0, 0.0, 0.0};
    double normalDotPosition = 0.0;
};

// What the spread inside one block found: its pieces, numbered from firstPiece on.
struct Block
{
    std::size_t begin = 0;
    std::size_t end = 0;
    std::uint32_t firstPiece = 0;
    // Piece 0 holds the block's fixed normals and what they reached; it never flips.
    bool anchored = false;
    // Each piece's highest point (the lower index among equals).
    std::vector<std::uint32_t> tops;
    std::vector<Moments> moments;
    // Neighbour pairs between pieces, met during the spread: within the block by piece numbers
    // (first << 32 | second, first < second) with their agreement, to other blocks by point indices.
    std::vector<std::pair<std::uint64_t, float>> innerVotes;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> outerPairs;
};

// The neighbour pairs between two pieces (first < second): the sum of their agreements says
// whether the pieces agree, and its size how firmly.
struct Link
{
    std::uint32_t first;
    std::uint32_t second;
    double agreement;
};

class Orientation
{
public:
    Orientation(std::span<const Vector3D> positions, const std::uint32_t* neighbours, unsigned int k,
                std::span<const std::uint8_t> fixed, std::span<Vector3D> normals, std::size_t blockSize)
        : positions(positions), neighbours(neighbours), k(k), normals(normals), reached(positions.size()),
          queuedLevel(positions.size()), piece(positions.size())
    {
        const std::size_t n = positions.size();
        for (std::size_t i = 0; i < n; ++i)
            reached[i] = fixed[i] != 0;
        for (int c = 0; c < 3; ++c)
            origin[c] = positions[0][c];
        blockSize = std::max<std::size_t>(blockSize, 1);
        blocks.resize((n + blockSize - 1) / blockSize);
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            blocks[b].begin = b * blockSize;
            blocks[b].end = std::min(n, (b + 1) * blockSize);
        }
    }

    void run()
    {
        tbb::enumerable_thread_specific<EdgeQueue> queues;
        tbb::parallel_for(std::size_t(0), blocks.size(), [&](std::size_t b) { spreadInBlock(blocks[b], queues.local()); });

        std::uint32_t nOfPieces = 0;
        for (Block& block : blocks) {
            block.firstPiece = nOfPieces;
            nOfPieces += std::uint32_t(block.tops.size());
        }
        tbb::parallel_for(std::size_t(0), blocks.size(), [&](std::size_t b) {
            for (std::size_t i = blocks[b].begin; i < blocks[b].end; ++i)
                piece[i] += blocks[b].firstPiece;
        });

        std::vector<std::vector<Link>> blockLinks(blocks.size());
        tbb::parallel_for(std::size_t(0), blocks.size(), [&](std::size_t b) { blockLinks[b] = linksFrom(blocks[b]); });
        const std::vector<std::uint8_t> flipped = orientPieces(mergeLinks(blockLinks), nOfPieces);

        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, positions.size(), 8192), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t i = r.begin(); i != r.end(); ++i)
                if (flipped[piece[i]])
                    normals[i] = -normals[i];
        });
    }

private:
    // Whether the normals of two neighbours agree (> 0) and how clearly: n_i . n_j after
    // mirroring n_i in the plane between the points. Along a smooth surface that is n_i . n_j;
    // across a thin part, where consistent normals are opposite, and across a sharp edge it
    // still tells right.
    float agreement(std::uint32_t i, std::uint32_t j) const
    {
        const Vector3D& a = normals[i];
        const Vector3D& b = normals[j];
        const Vector3D e = positions[j] - positions[i];
        const float squaredLength = e.getSquaredLength();
        const float d = Vector3D::dotProduct(a, b);
        if (!(squaredLength > 0.0f) || !std::isfinite(squaredLength))
            return d;
        return d - 2.0f * Vector3D::dotProduct(a, e) * Vector3D::dotProduct(b, e) / squaredLength;
    }

    // The spread of the whole model, confined to the block: first from its fixed normals, then
    // from each point not yet reached, in index order (the result within a piece does not depend
    // on where it starts, only its sign does, and that is decided later). Every point is expanded
    // once, so its row is seen once: the pairs between pieces are collected on the way.
    void spreadInBlock(Block& block, EdgeQueue& queue)
    {
        const std::size_t begin = block.begin, end = block.end;
        const auto expand = [&](std::uint32_t i, std::uint32_t label) {
            const std::uint32_t* row = neighbours + std::size_t(i) * k;
            for (unsigned int j = 0; j < k; ++j) {
                const std::uint32_t to = row[j];
                if (to < begin || to >= end) {
                    block.outerPairs.emplace_back(i, to);
                } else if (!reached[to]) {
                    // An entry at least as good is already queued: this one would change nothing.
                    const float a = agreement(i, to);
                    const int level = EdgeQueue::levelOf(std::fabs(a));
                    if (level >= queuedLevel[to]) {
                        queuedLevel[to] = std::uint8_t(level + 1);
                        queue.push(to, i, a < 0.0f, level);
                    }
                } else if (piece[to] != label) {
                    // Reached before, so in an earlier piece; unreached ones join this piece.
                    const std::uint64_t key = std::uint64_t(std::min(label, piece[to])) << 32 | std::max(label, piece[to]);
                    block.innerVotes.emplace_back(key, agreement(i, to));
                }
            }
        };
        const auto drain = [&](std::uint32_t label) {
            EdgeQueue::Edge edge;
            while (queue.pop(edge)) {
                if (reached[edge.to])
                    continue;
                if (edge.opposite)
                    normals[edge.to] = -normals[edge.to];
                reached[edge.to] = 1;
                piece[edge.to] = label;
                expand(edge.to, label);
            }
        };
        for (std::size_t i = begin; i < end; ++i)
            if (reached[i]) {
                block.anchored = true;
                piece[i] = 0;
            }
        if (block.anchored) {
            block.tops.push_back(std::uint32_t(begin));
            for (std::size_t i = begin; i < end; ++i)
                if (reached[i])
                    expand(std::uint32_t(i), 0);
            drain(0);
        }
        for (std::size_t i = begin; i < end; ++i)
            if (!reached[i]) {
                const std::uint32_t label = std::uint32_t(block.tops.size());
                block.tops.push_back(std::uint32_t(i));
                reached[i] = 1;
                piece[i] = label;
                expand(std::uint32_t(i), label);
                drain(label);
            }
        block.moments.resize(block.tops.size());
        for (std::size_t i = begin; i < end; ++i) {
            const Vector3D& p = positions[i];
            std::uint32_t& top = block.tops[piece[i]];
            if (p.z > positions[top].z)
                top = std::uint32_t(i);
            Moments& m = block.moments[piece[i]];
            const Vector3D& n = normals[i];
            const double x[3] = {double(p.x) - origin[0], double(p.y) - origin[1], double(p.z) - origin[2]};
            m.count += 1.0;
            for (int c = 0; c < 3; ++c) {
                m.position[c] += x[c];
                m.normal[c] += n[c];
            }
            m.squaredDistance += x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
            m.normalDotPosition += n.x * x[0] + n.y * x[1] + n.z * x[2];
        }
    }

    // The block's links, by the pieces' numbers across the model.
    std::vector<Link> linksFrom(Block& block) const
    {
        std::vector<std::pair<std::uint64_t, float>> votes;
        votes.reserve(block.innerVotes.size() + block.outerPairs.size());
        const std::uint64_t offset = std::uint64_t(block.firstPiece) << 32 | block.firstPiece;
        for (const auto& [key, agreement] : block.innerVotes)
            votes.emplace_back(key + offset, agreement);
        for (const auto& [i, j] : block.outerPairs) {
            const std::uint32_t a = piece[i], b = piece[j];
            votes.emplace_back(std::uint64_t(std::min(a, b)) << 32 | std::max(a, b), agreement(i, j));
        }
        block.innerVotes = {};
        block.outerPairs = {};
        std::sort(votes.begin(), votes.end());
        std::vector<Link> links;
        for (const auto& [key, agreement] : votes) {
            const std::uint32_t first = std::uint32_t(key >> 32), second = std::uint32_t(key);
            if (links.empty() || links.back().first != first || links.back().second != second)
                links.push_back(Link{first, second, 0.0});
            links.back().agreement += agreement;
        }
        return links;
    }

    // The same pair comes from both of its blocks; summed in a fixed order for a deterministic result.
    static std::vector<Link> mergeLinks(const std::vector<std::vector<Link>>& blockLinks)
    {
        std::vector<Link> all;
        for (const std::vector<Link>& links : blockLinks)
            all.insert(all.end(), links.begin(), links.end());
        std::stable_sort(all.begin(), all.end(), [](const Link& a, const Link& b) {
            return a.first < b.first || (a.first == b.first && a.second < b.second);
        });
        std::vector<Link> merged;
        for (const Link& link : all) {
            if (!merged.empty() && merged.back().first == link.first && merged.back().second == link.second)
                merged.back().agreement += link.agreement;
            else
                merged.push_back(link);
        }
        return merged;
    }

    // Which pieces flip: a maximum spanning tree over the links by |agreement|, grown from the
    // anchored pieces, then from the highest of the pieces left.
    std::vector<std::uint8_t> orientPieces(const std::vector<Link>& links, std::uint32_t nOfPieces) const
    {
        struct Adjacent
        {
            std::uint32_t piece;
            double agreement;
        };
        std::vector<std::uint32_t> start(std::size_t(nOfPieces) + 1, 0);
        for (const Link& link : links) {
            ++start[link.first + 1];
            ++start[link.second + 1];
        }
        for (std::size_t p = 0; p < nOfPieces; ++p)
            start[p + 1] += start[p];
        std::vector<Adjacent> adjacent(start.back());
        std::vector<std::uint32_t> cursor(start.begin(), start.end() - 1);
        for (const Link& link : links) {
            adjacent[cursor[link.first]++] = Adjacent{link.second, link.agreement};
            adjacent[cursor[link.second]++] = Adjacent{link.first, link.agreement};
        }

        struct Candidate
        {
            double weight;
            std::uint32_t to;
            std::uint32_t from;
            bool opposite;
            bool operator<(const Candidate& o) const
            {
                if (weight != o.weight)
                    return weight < o.weight;
                return to != o.to ? to > o.to : from > o.from;
            }
        };
        std::priority_queue<Candidate> queue;
        std::vector<std::uint32_t> reachedOrder;
        std::vector<std::uint8_t> flipped(nOfPieces, 0), done(nOfPieces, 0);
        const auto expand = [&](std::uint32_t p) {
            for (std::uint32_t a = start[p]; a < start[p + 1]; ++a)
                if (!done[adjacent[a].piece])
                    queue.push(Candidate{std::fabs(adjacent[a].agreement), adjacent[a].piece, p, adjacent[a].agreement < 0.0});
        };
        const auto drain = [&] {
            while (!queue.empty()) {
                const Candidate c = queue.top();
                queue.pop();
                if (done[c.to])
                    continue;
                flipped[c.to] = flipped[c.from] ^ std::uint8_t(c.opposite);
                done[c.to] = 1;
                reachedOrder.push_back(c.to);
                expand(c.to);
            }
        };

        for (const Block& block : blocks)
            if (block.anchored)
                done[block.firstPiece] = 1;
        for (const Block& block : blocks)
            if (block.anchored)
                expand(block.firstPiece);
        drain();

        std::vector<std::uint32_t> top(nOfPieces);
        std::vector<const Moments*> moments(nOfPieces);
        std::vector<std::uint32_t> seeds;
        for (const Block& block : blocks)
            for (std::uint32_t l = 0; l < block.tops.size(); ++l) {
                top[block.firstPiece + l] = block.tops[l];
                moments[block.firstPiece + l] = &block.moments[l];
                if (!done[block.firstPiece + l])
                    seeds.push_back(block.firstPiece + l);
            }
        std::sort(seeds.begin(), seeds.end(), [&](std::uint32_t a, std::uint32_t b) {
            const float za = positions[top[a]].z, zb = positions[top[b]].z;
            return za > zb || (za == zb && top[a] < top[b]);
        });
        // Each part not reached yet: spread from its highest piece, then turn it as a whole.
        std::vector<std::uint32_t> part;
        for (std::uint32_t seed : seeds) {
            if (done[seed])
                continue;
            done[seed] = 1;
            expand(seed);
            const std::size_t before = reachedOrder.size();
            drain();
            part.assign(reachedOrder.begin() + std::ptrdiff_t(before), reachedOrder.end());
            part.push_back(seed);
            if (facesInwards(part, flipped, moments, top[seed]))
                for (std::uint32_t p : part)
                    flipped[p] ^= 1;
        }
        return flipped;
    }

    // For outward normals of a closed surface the sum of n . (p - centroid) is three times the
    // volume (divergence theorem), whatever the shape. A part too flat for that to tell, an open
    // sheet, faces up at its highest point.
    bool facesInwards(const std::vector<std::uint32_t>& part, const std::vector<std::uint8_t>& flipped,
                      const std::vector<const Moments*>& moments, std::uint32_t highest) const
    {
        double count = 0.0, position[3] = {0.0, 0.0, 0.0}, squaredDistance = 0.0;
        for (std::uint32_t p : part) {
            count += moments[p]->count;
            squaredDistance += moments[p]->squaredDistance;
            for (int c = 0; c < 3; ++c)
                position[c] += moments[p]->position[c];
        }
        const double centroid[3] = {position[0] / count, position[1] / count, position[2] / count};
        double flux = 0.0;
        for (std::uint32_t p : part) {
            const Moments& m = *moments[p];
            const double f = m.normalDotPosition - (m.normal[0] * centroid[0] + m.normal[1] * centroid[1] + m.normal[2] * centroid[2]);
            flux += flipped[p] ? -f : f;
        }
        const double spread = std::sqrt(std::max(0.0, squaredDistance / count - (centroid[0] * centroid[0] + centroid[1] * centroid[1] + centroid[2] * centroid[2])));
        if (std::fabs(flux) > 0.01 * count * spread)
            return flux < 0.0;
        const std::uint32_t p = piece[highest];
        Vector3D n = flipped[p] ? -normals[highest] : normals[highest];
        float sign = n.z;
        if (std::fabs(n.z) < 1e-3f) {
            const Vector3D c(float(centroid[0] + origin[0]), float(centroid[1] + origin[1]), float(centroid[2] + origin[2]));
            sign = Vector3D::dotProduct(n, positions[highest] - c);
        }
        return sign < 0.0f;
    }

    std::span<const Vector3D> positions;
    // Moments are taken about this point, near the model, for their precision.
    double origin[3];
    const std::uint32_t* neighbours;
    unsigned int k;
    std::span<Vector3D> normals;
    std::vector<std::uint8_t> reached;
    // Per point not yet reached, 1 + the best level queued for it (0: none).
    std::vector<std::uint8_t> queuedLevel;
    // The piece of each point: first numbered within its block, then across the model.
    std::vector<std::uint32_t> piece;
    std::vector<Block> blocks;
};

} // namespace

void NormalOrientation::orient(std::span<const Vector3D> positions, const std::uint32_t* neighbours, unsigned int k,
                               std::span<const std::uint8_t> fixed, std::span<Vector3D> normals, std::size_t blockSize)
{
    if (positions.empty())
        return;
    Orientation(positions, neighbours, k, fixed, normals, blockSize).run();
}
