#pragma once

#include "BlendingField.h"
#include "DeformableSurfel.h"
#include "Vector3D.h"

#include <QRgb>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class DeformerChange;
class NeighbourHood;
class Object;
class SurfelCollection;
struct StretchListing;

// The deformer's engine: everything a free-form deformation of one object keeps between the
// user's actions, and the passes that work on it, without widgets. The first selection of the
// object stays fixed, the second is the handle, every surfel without the first deforms.
//
// It owns one record per deformable surfel (its set-up geometry and blending weights), the
// blending field, the neighbour searches of the set-up, the saved originals (one position and
// colour per record, kept while dynamic resampling is on) and the zombies shown of them. Every
// pass changes surfels through the Scene's setters without notification; the caller tells the
// scene. Passes run on all cores with the results of one.
//
// While the edit history records, every change to the engine's own state is noted, so that the
// history can take it with the step (takeChange) and bring the engine back with an undo or redo
// (followChange) instead of setting it up again.
class DeformerEngine
{
public:
    // done of total; returning false asks the pass to stop (Esc). Only the calling thread reports.
    using Progress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

    DeformerEngine();
    ~DeformerEngine();
    DeformerEngine(const DeformerEngine&) = delete;
    DeformerEngine& operator=(const DeformerEngine&) = delete;

    // --- Set-up

    enum class SetUpResult { ready, noDeformRegion, noZeroRegion, noOneRegion, stopped };
    // Builds the records and the field from the selections of object, which must be the active
    // object: flag 1 the zero region, flag 2 the one region, every surfel without flag 1
    // deformable. requestedNeighbours (at least 1) is lowered to the sizes of the two regions.
    // The progress runs from 10 to 95 per cent. The blending function is reset to none. Anything
    // but ready leaves no records.
    SetUpResult setUp(Object* object, unsigned int requestedNeighbours, const Progress& progress);
    // Forgets the records, the field and the originals (their zombies first): their surfels may
    // be gone.
    void releaseRecords();
    // Forgets what only the set-up needs: the neighbour searches and the points they search.
    void releaseSearches();
    bool hasRecords() const { return deformableSurfels != nullptr; }
    unsigned int getNofRecords() const { return nOfDeformableSurfels; }
    // The records were built on collection's surfels.
    bool isSetUpOn(const SurfelCollection* collection) const;
    SurfelCollection* getSurfelCollection() const { return surfelCollection; }

    // --- One step

    // Recomputes every record's blend values from its field values when function differs from the
    // one in force; NO_BLENDING_FUNCTION leaves them as they are.
    void refreshBlendValues(BlendingFunction function);
    // Moves every deformable surfel and the saved originals by step, weighted by the blend values.
    void applyStep(const HandleTransformation& step);
    // Whether a step moves eight surfels at a time where the processor has AVX2 (four otherwise);
    // the tests switch it off to check the four-lane build as well.
    static bool eightLaneSteps;

    // --- Dynamic resampling

    // Splits stop before the object grows past maximumGrowth times its size when it was opened or
    // last saved (Object::getBaseSize), however often the engine is set up again, or past what
    // memory allows.
    static constexpr unsigned int maximumGrowth = 8;
    enum class ResamplingEnd { complete, byGrowth, byMemory, byUser };
    struct ResamplingResult
    {
        std::size_t splits = 0;
        std::size_t planned = 0;
        ResamplingEnd end = ResamplingEnd::complete;
    };
    // A pass with at least this many splits reports its progress and may be stopped; stopped, it
    // puts every split back.
    static constexpr std::size_t largePass = 100000;
    // One pass over the live records, splitting the surfels stretched beyond maxAspectRatio in
    // record order; splitColor, if given, colours both halves. largePassProgress is called only for
    // a large pass, first with (0, planned splits).
    ResamplingResult resample(float maxAspectRatio, const QRgb* splitColor, const Progress& largePassProgress);
    // applyStep, then the splits resample would make after it, with the stretch test made on each
    // surfel as the step moves it: one pass over the records instead of two, the same records
    // found stretched, in the same order, the same splits.
    ResamplingResult applyStepAndResample(const HandleTransformation& step, float maxAspectRatio,
                                          const QRgb* splitColor, const Progress& largePassProgress);

    // --- Originals, colour interpolation, zombies, the set-up shape

    // One position and colour per live record, from its surfel; any earlier ones go first. Throws
    // std::bad_alloc, having kept none, when memory is short.
    void saveOriginals();
    // Frees the originals after their zombies; true when zombies were shown.
    bool releaseOriginals();
    unsigned int getNofOriginals() const { return nOfOriginals; }

    struct InterpolationResult
    {
        bool completed = false;
        // Surfels the search found no original for (a non-finite position): their colour stays.
        unsigned int nOfUnfound = 0;
    };
    // Every live record's surfel takes the distance-weighted mean colour of its nOfNeighbours
    // nearest originals. A split half that is back at its set-up place (Ctrl+Z) takes the colour of
    // the original it was split from, as that original would: the set-up's colours come back.
    // Stopped, no colour changes.
    InterpolationResult interpolateColors(unsigned int nOfNeighbours, const Progress& progress);

    struct FairingSettings
    {
        float timeStep;
        int iterations;
        float damping;
        unsigned int nOfNeighbours;
    };
    // The particle simulation over the surfels of collection (the active object's) outside the
    // fixed part, zombies shown among them; it tells the scene at its end. Stopped, every surfel is back
    // where it started; false then.
    static bool fair(SurfelCollection* collection, const FairingSettings& settings, const Progress& progress);

    // Shows one zombie per original (replacing any shown), at its position and in its colour, and
    // draws the other surfels outside the fixed part thin. False when memory ran short: then none
    // is shown.
    bool showZombies();
    // Removes the zombies this engine added and clears the thin flag; true when there were any.
    bool removeZombies();
    bool hasZombies() const { return !zombies.empty(); }
    std::size_t getNofZombies() const { return zombies.size(); }

    // Puts every record's surfel back on its set-up geometry and the originals back where they were
    // saved; zombies shown are shown afresh.
    void restoreSetUpShape();

    // --- The edit history

    // What changed in the engine's state since the last take (null without records). A change that
    // crossed a set-up cannot be followed.
    std::unique_ptr<DeformerChange> takeChange();
    // Brings the engine's state back across change (to before it when undoing, to after it when
    // redoing); the model must already be there. False when the engine is not in the state the
    // change starts from: it must be set up again.
    bool followChange(DeformerChange& change, bool undoing);

private:
    friend class DeformerToolTestAccess;

    struct SplitBudget
    {
        std::size_t splits;
        bool byMemory;
    };
    SplitBudget splitBudget() const;
    // The step; with a listing, the records it leaves stretched too.
    void moveRecords(const HandleTransformation& step, StretchListing* listing);
    // The step, and into stretched the records it left stretched beyond the limit, in record
    // order; false (the step made all the same) when memory ran short for the list.
    bool applyStepListingStretched(const HandleTransformation& step, float squaredMaxAspectRatio,
                                   std::vector<unsigned int>& stretched);
    // The splits of a resampling pass over the records listed stretched, in their order.
    ResamplingResult splitStretched(const std::vector<unsigned int>& stretched, const QRgb* splitColor,
                                    const Progress& largePassProgress);
    bool setUpRecords(Object* object, unsigned int requestedNeighbours, const Progress& progress,
                      SetUpResult& result);
    bool attenuateBlendValues(unsigned int nOfRecords, const std::vector<SurfelInterface*>& thirdSelection,
                              const Progress& progress);
    void recomputeBlendValues(BlendingFunction function);

    // The history's view: whether changes are noted, the change being noted (made on first use),
    // and a new state for what cannot be followed back (a set-up, new or dropped originals).
    bool isRecording() const;
    DeformerChange& noteChange();
    void noteOriginalsChange();
    void startNewState();

    std::unique_ptr<std::vector<DeformableSurfel>> deformableSurfels;
    unsigned int nOfDeformableSurfels = 0;
    // The surfels that deform, as the set-up's walk lists them: kept from one set-up to the next,
    // like the records, so that listing them does not pay for fresh pages.
    std::vector<SurfelInterface*> deformableList;
    SurfelCollection* surfelCollection = nullptr;
    std::unique_ptr<Vector3D[]> zeroRegionPositions;
    std::vector<Vector3D> oneRegionPositions;
    std::unique_ptr<NeighbourHood> zeroRegionNeighbourHood;
    std::unique_ptr<NeighbourHood> oneRegionNeighbourHood;
    std::unique_ptr<BlendingField> blendingField;
    unsigned int nOfBlendingNeighbours = 0;
    BlendingFunction blendingFunction = NO_BLENDING_FUNCTION;
    // For each record whose surfel is a half of a split, the original of the surfel it was split
    // from (notAHalf for the others); as long as the records vector, or empty before any split.
    std::vector<std::uint32_t> halfOf;
    static constexpr std::uint32_t notAHalf = ~std::uint32_t(0);
    // The object set up on, whose size when opened or saved budgets resampling.
    const Object* object = nullptr;

    std::unique_ptr<Vector3D[]> originalPositions;
    std::unique_ptr<QRgb[]> originalColors;
    // Where the originals were saved: restoring the set-up shape puts them back there.
    std::unique_ptr<Vector3D[]> savedOriginalPositions;
    unsigned int nOfOriginals = 0;

    // The zombies shown, in zombieCollection; the engine added each of them and removes them.
    std::vector<SurfelInterface*> zombies;
    SurfelCollection* zombieCollection = nullptr;

    // The state the engine is in, as the history's changes name it, and the change noted since
    // the last take.
    std::uint64_t state;
    std::unique_ptr<DeformerChange> noted;
};
