// Objects that follow their sources: a committed extrusion is recomputed when the rectangle it was made
// from is moved, and chains of such objects are recomputed in order. The history pass runs on its
// background road: every recomputed child is a job of the factory process.
#include <gtest/gtest.h>
#include <iostream>
#include <vector>

#include "../factories/SolidTestSupport.h"
#include "TestMain.h"
#include "core/Log.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectList.h"
#include "factories/curves/MoveFactories.h"
#include "factories/solids/ExtrudeFactory.h"
#include "factories/solids/PlaneFactories.h"
#include "factory/ActiveFactories.h"
#include "factory/CommandManager.h"
#include "factory/ComputeProcess.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/ObjectKinds.h"
#include "platform/EventLoop.h"

namespace {

class FactoryHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        CancelActiveFactories();
        Db()->BeginNewDocument();
    }
    void TearDown() override {
        if (HasFailure())
            std::cerr << core::ReadLog();
        CancelActiveFactories();
        GetCommandManager()->m_factoryProcess.Stop();
        Db()->BeginNewDocument();
    }
    static GeometryDatabase* Db() { return GetGeometryDatabase(); }
    static GeomObjectBase* Base(const ComPtr<IVynGeomObject>& object) {
        return GetGeomObjectBaseOf(object.Get());
    }
    template <class T> static ComPtr<T> Make() {
        ComPtr<T> factory = MakeCom<T>();
        factory->Initialize(nullptr);
        AddActiveFactory(factory.Get());
        return factory;
    }
    // The factory's job and the history pass behind it are over.
    static bool Settle(GeometryFactoryBase* factory) {
        return WaitFor([&] { return factory->asyncTransaction == 0 && !factory->historyState.active; },
                       30000);
    }
    static ComPtr<ObjectList> ListOf(std::initializer_list<GeomObjectBase*> objects) {
        ComPtr<ObjectList> list = CreateObjectList();
        for (GeomObjectBase* object : objects)
            list->Add(ToIVynGeomObject(object));
        return list;
    }
    // A committed object made by a factory from the given objects.
    template <class T>
    static GeomObjectBase* Commit(std::initializer_list<GeomObjectBase*> sources, double distance = 0,
                                  bool cap = true) {
        ComPtr<T> factory = Make<T>();
        factory->SetObjectListInput(0, ListOf(sources).Get());
        if (distance != 0) {
            EXPECT_EQ(factory->setInput(2, Variant::Double(distance)), S_OK);
        }
        if (!cap) {
            EXPECT_EQ(factory->setInput(5, Variant::Bool(false)), S_OK);
        }
        EXPECT_EQ(factory->update(), S_OK);
        EXPECT_TRUE(Settle(factory.Get()));
        EXPECT_EQ(factory->GetCreatedObjectVector().size(), 1u);
        if (factory->GetCreatedObjectVector().empty())
            return nullptr;
        GeomObjectBase* made = Base(factory->GetCreatedObjectVector().front());
        EXPECT_EQ(factory->commit(), S_OK);
        return made;
    }
    static ComPtr<MoveFactory> Move(std::initializer_list<GeomObjectBase*> objects, const Point3d& by,
                                    bool copy = false) {
        ComPtr<MoveFactory> move = copy ? ComPtr<MoveFactory>(Make<CopyFactory>()) : Make<MoveFactory>();
        move->SetObjectListInput(0, ListOf(objects).Get());
        move->SetPointInput(1, {0, 0, 0});
        move->SetPointInput(2, by);
        return move;
    }
    // The document's B-reps shown as they are (a transform's originals are ghosted while it is live).
    static std::vector<BRep*> VisibleBReps() {
        std::vector<BRep*> out;
        for (const auto& object : Db()->GetObjects())
            if (BRep* brep = AsBRep(object.Get()))
                if (!brep->IsHidden() && !brep->GetGhosted() &&
                    brep->GetDatabaseState() == ObjectDatabaseState_InDatabase)
                    out.push_back(brep);
        return out;
    }
    // A 4 × 3 rectangle at the origin, in the document.
    static CComClassPtr<Curve> AddRectangle() {
        CComClassPtr<Curve> rectangle(CreateRectangleObject(ParamPlane(), 4, 3));
        Db()->AddObject(rectangle.Get());
        return rectangle;
    }
    static double MinX(GeomObjectBase* object) {
        BoundingBox3d box;
        EXPECT_TRUE(object->GetBoundingBox(&box));
        return box.min.x;
    }

    platform::ManualClock clock{100000};
    platform::EventLoop loop{clock};
};

TEST_F(FactoryHistoryTest, MovingARectangleRecomputesItsExtrusion) {
    struct Case {
        const char* what;
        bool commit;
    };
    for (const Case& c : {Case{"commit", true}, Case{"cancel", false}}) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        CComClassPtr<Curve> rectangle = AddRectangle();
        CComClassPtr<GeomObjectBase> box(Commit<ExtrudeFactory>({rectangle.Get()}, 5));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->HasHistoryData());

        auto move = Move({rectangle.Get()}, {10, 0, 0});
        ASSERT_EQ(move->update(), S_OK);
        ASSERT_TRUE(Settle(move.Get()));
        // While the move is live the old box is hidden and its recomputed copy stands at the new place.
        EXPECT_TRUE(box->IsHidden());
        auto visible = VisibleBReps();
        ASSERT_EQ(visible.size(), 1u);
        EXPECT_NE(visible[0], box.Get());
        EXPECT_NEAR(MinX(visible[0]), 10, 1e-9);
        EXPECT_TRUE(IsValidShape(visible[0]));
        EXPECT_NEAR(VolumeOf(visible[0]), 60, 60e-6);
        CComClassPtr<GeomObjectBase> recomputed(visible[0]);
        if (c.commit) {
            ASSERT_EQ(move->commit(), S_OK);
            EXPECT_EQ(box->GetDatabaseState(), ObjectDatabaseState_Deleted);
            EXPECT_EQ(recomputed->GetDatabaseState(), ObjectDatabaseState_InDatabase);
            // The recomputed box follows the moved rectangle again.
            EXPECT_TRUE(recomputed->HasHistoryData());
        } else {
            ASSERT_EQ(move->cancel(), S_OK);
            EXPECT_EQ(box->GetDatabaseState(), ObjectDatabaseState_InDatabase);
            EXPECT_FALSE(box->IsHidden());
            EXPECT_NE(recomputed->GetDatabaseState(), ObjectDatabaseState_InDatabase);
            EXPECT_NEAR(MinX(box.Get()), 0, 1e-9);
        }
        auto after = VisibleBReps();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_NEAR(MinX(after[0]), c.commit ? 10 : 0, 1e-9);
    }
}

TEST_F(FactoryHistoryTest, WhatIsNotRecomputed) {
    struct Case {
        const char* what;
        bool copy;           // a copy replaces nothing
        bool historyOff;     // the child's updateWithHistory off
        bool moveChildToo;   // the child is one of the move's own originals
        double expectedMinX; // where the document's one visible box stands during the move
    };
    const Case cases[] = {
        {"a copy recomputes nothing", true, false, false, 0},
        {"updateWithHistory off stops it", false, true, false, 0},
        {"a child moved with its parent is moved, not recomputed", false, false, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        CComClassPtr<Curve> rectangle = AddRectangle();
        CComClassPtr<GeomObjectBase> box(Commit<ExtrudeFactory>({rectangle.Get()}, 5));
        ASSERT_NE(box, nullptr);
        if (c.historyOff)
            box->SetFlag2(GeomObjectFlag2_UpdateWithHistory, false);
        auto move = c.moveChildToo ? Move({rectangle.Get(), box.Get()}, {10, 0, 0})
                                   : Move({rectangle.Get()}, {10, 0, 0}, c.copy);
        ASSERT_EQ(move->update(), S_OK);
        ASSERT_TRUE(Settle(move.Get()));
        EXPECT_TRUE(move->historyCreatedObjects.empty());
        auto visible = VisibleBReps();
        ASSERT_EQ(visible.size(), 1u);
        EXPECT_NEAR(MinX(visible[0]), c.expectedMinX, 1e-9);
        EXPECT_FALSE(box->IsHidden());
        EXPECT_EQ(box->GetGhosted() != 0, c.moveChildToo);
        ASSERT_EQ(move->commit(), S_OK);
    }
}

TEST_F(FactoryHistoryTest, AChainIsRecomputedInOrder) {
    // Rectangle → planar surface → walls extruded from that surface: moving the rectangle recomputes the
    // surface first and then the walls from the recomputed surface.
    CComClassPtr<Curve> rectangle = AddRectangle();
    CComClassPtr<GeomObjectBase> surface(Commit<PlanarSrfFactory>({rectangle.Get()}));
    ASSERT_NE(surface, nullptr);
    CComClassPtr<GeomObjectBase> walls(Commit<ExtrudeFactory>({surface.Get()}, 5, false));
    ASSERT_NE(walls, nullptr);
    auto move = Move({rectangle.Get()}, {0, 7, 0});
    ASSERT_EQ(move->update(), S_OK);
    ASSERT_TRUE(Settle(move.Get()));
    EXPECT_TRUE(surface->IsHidden());
    EXPECT_TRUE(walls->IsHidden());
    ASSERT_EQ(move->historyCreatedObjects.size(), 2u);
    ASSERT_EQ(move->commit(), S_OK);
    auto visible = VisibleBReps();
    ASSERT_EQ(visible.size(), 2u);
    for (BRep* brep : visible) {
        BoundingBox3d box;
        ASSERT_TRUE(brep->GetBoundingBox(&box));
        EXPECT_NEAR(box.min.y, 7, 1e-9);
    }
    BRep* newWalls = visible[0]->GetFaces().size() == 4 ? visible[0] : visible[1];
    ASSERT_EQ(newWalls->GetFaces().size(), 4u);
    BoundingBox3d wallBox;
    ASSERT_TRUE(newWalls->GetBoundingBox(&wallBox));
    EXPECT_NEAR(wallBox.max.z - wallBox.min.z, 5, 1e-9);
}

} // namespace
