#pragma once

#include "NeighbourHood.h"
#include "Vector3D.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// The floor of a k-nearest-neighbour pass: whatever search it runs, it must at least read the k
// points it returns. NearestRows finds them once, before anything is timed (with our own search;
// any exact one gives the same rows), as one row of k indices per query. Each row is sorted by
// index, so that a floor gathering a row reads memory in order: the cheapest way to read those
// points. Rows of a query with fewer than k results are padded with its first result.
class NearestRows
{
public:
    NearestRows(const Vector3D* points, std::size_t nOfPoints, const Vector3D* queries, std::size_t nOfQueries,
                unsigned int k)
        : k(k), rows(nOfQueries * std::size_t(k))
    {
        NeighbourHood neighbourHood(points, unsigned(nOfPoints), 10);
        neighbourHood.setNofNeighbours(k);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, nOfQueries), [&](const tbb::blocked_range<std::size_t>& range) {
            Neighbours neighbours;
            for (std::size_t q = range.begin(); q != range.end(); ++q) {
                neighbourHood.findNeighbours(queries[q], neighbours);
                std::uint32_t* row = rows.data() + q * k;
                const unsigned int found = neighbours.size();
                for (unsigned int j = 0; j < k; ++j)
                    row[j] = found == 0 ? 0u : neighbours.getIndex(std::min(j, found - 1));
                std::sort(row, row + k);
            }
        });
    }

    unsigned int getK() const { return k; }
    const std::uint32_t* row(std::size_t query) const { return rows.data() + query * k; }
    // Renumbers the rows for points stored in another order: newIndex[i] is where point i went.
    void renumber(const std::vector<std::uint32_t>& newIndex)
    {
        for (std::size_t r = 0; r < rows.size(); r += k) {
            for (unsigned int j = 0; j < k; ++j)
                rows[r + j] = newIndex[rows[r + j]];
            std::sort(rows.begin() + std::ptrdiff_t(r), rows.begin() + std::ptrdiff_t(r + k));
        }
    }

private:
    unsigned int k;
    std::vector<std::uint32_t> rows;
};
