// oneTBB's scalable allocator, as plain malloc and free. oneTBB's own keeps its blocks in regions
// LeakSanitizer does not scan, so what only they point to (the renderers' per-thread buffers) looks
// leaked between two inputs. oneTBB takes this library, loaded first under the allocator's name, in
// its place.
#include <algorithm>
#include <cstddef>
#include <cstdlib>

extern "C" {

void* scalable_malloc(std::size_t size)
{
    return std::malloc(size);
}

void scalable_free(void* block)
{
    std::free(block);
}

void* scalable_aligned_malloc(std::size_t size, std::size_t alignment)
{
    void* block = nullptr;
    return ::posix_memalign(&block, std::max(alignment, sizeof(void*)), size) == 0 ? block : nullptr;
}

void scalable_aligned_free(void* block)
{
    std::free(block);
}

} // extern "C"
