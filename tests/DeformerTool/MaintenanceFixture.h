#pragma once

#include "DeformerConfigurationWidget.h"
#include "DeformerTool.h"
#include "DeformerToolTestAccess.h"
#include "EditHistory.h"
#include "QtTestEnvironment.h"
#include "SceneFixture.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QToolBar>

#include <memory>
#include <vector>


// A tool with its form and records built by hand over the active object's surfels: each record
// holds the surfel's current geometry as its set-up geometry, field and blend values 0.
class MaintenanceFixture : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        tool = std::make_unique<DeformerTool>();
        tool->addButtonToToolBar(&toolBar);
        form = static_cast<DeformerConfigurationWidget*>(tool->getToolConfigurationWidget());
    }

    void TearDown() override
    {
        // The tool frees the records and the field; the field may be the test's own.
        if (members().blendingField.get() == ownField)
            members().blendingField.release();
        tool.reset();
        // What the test changed outside a step went into a step the event loop would close; the
        // next test must not find it open.
        QCoreApplication::sendPostedEvents(EditHistory::getInstance());
        SceneFixture::TearDown();
    }

    MaintenanceMembers members() { return DeformerToolTestAccess::maintenance(*tool); }

    static SurfelInterface surfelAt(const Vector3D& position, const Vector3D& axisOne = Vector3D(0.5f, 0, 0),
                                    const Vector3D& axisTwo = Vector3D(0, 0.5f, 0), QRgb color = 0xff808080u,
                                    std::uint32_t flags = 0)
    {
        return SurfelInterface(position, Vector3D(0, 0, 1), axisOne, axisTwo, color, flags);
    }

    // A new active object of these surfels.
    SurfelCollection* addObject(const std::vector<SurfelInterface>& surfels)
    {
        auto object = std::make_unique<Object>("maintenance");
        for (const SurfelInterface& s : surfels)
            object->getSurfelCollection()->addSurfel(s, false);
        return Scene::getInstance()->addObject(std::move(object))->getSurfelCollection();
    }

    // Records for every surfel of the active object lacking flag 1, in collection order.
    void buildRecords()
    {
        SurfelCollection* collection = Scene::getInstance()->getActiveObject()->getSurfelCollection();
        auto records = std::make_unique<std::vector<DeformableSurfel>>();
        for (SurfelInterface* s = collection->getFirstSurfel(); s; s = collection->getNextSurfel()) {
            if (s->isFlagOn(1))
                continue;
            DeformableSurfel r{};
            r.surfel = s;
            r.position = s->getPosition();
            r.axisOne = s->getTangentAxisOne();
            r.axisTwo = s->getTangentAxisTwo();
            records->push_back(r);
        }
        members().nOfDeformableSurfels = unsigned(records->size());
        members().deformableSurfels = std::move(records);
        members().surfelCollection = collection;
        members().object = Scene::getInstance()->getActiveObject();
    }

    DeformableSurfel& record(unsigned int i) { return (*members().deformableSurfels)[i]; }

    std::vector<SurfelInterface*> surfelsOf(SurfelCollection* collection)
    {
        std::vector<SurfelInterface*> all;
        for (SurfelInterface* s = collection->getFirstSurfel(); s; s = collection->getNextSurfel())
            all.push_back(s);
        return all;
    }

    // Counts the scene's two closing signals.
    struct SignalCount
    {
        QSignalSpy modified{Scene::getInstance(), &Scene::objectModified};
        QSignalSpy frames{Scene::getInstance(), &Scene::renderFrame};
    };

    QToolBar toolBar;
    std::unique_ptr<DeformerTool> tool;
    DeformerConfigurationWidget* form = nullptr;
    BlendingField* ownField = nullptr;
};
