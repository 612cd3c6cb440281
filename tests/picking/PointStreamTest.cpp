// The point stream: kept points are 5 pixels apart on screen and distinct in the model, a new wait starts
// empty, and a bound factory receives one new point input per kept point, in order.
#include "PickerTestSupport.h"
#include "factory/FactoryRegistry.h"
#include "input/PointStreamPicker.h"
#include "objectmodel/ScriptValueInterfaces.h"

namespace {

using PointStreamTest = PickerTest;

// Distance is measured from the last kept point, not the last one offered. (103, 104) is 3 and 4
// pixels from (100, 100), exactly 5, and is kept; from the dropped (104, 100) it would be only
// about 4.1.
TEST_F(PointStreamTest, KeptPointsAreFivePixelsApartAndDistinct) {
    PointStreamPicker stream;
    stream.AddStreamPoint(top, 100, 100, {1, 1, 0});
    stream.AddStreamPoint(top, 104, 100, {2, 1, 0});
    EXPECT_EQ(stream.NumPoints(), 1u) << "4 pixels";
    stream.AddStreamPoint(top, 103, 104, {3, 1, 0});
    EXPECT_EQ(stream.NumPoints(), 2u) << "5 pixels from the last kept one";
    // Far enough on screen, 17 pixels, but equal in the model to the last kept point, so it is
    // dropped: both conditions have to hold.
    stream.AddStreamPoint(top, 120, 104, {3, 1, 0});
    EXPECT_EQ(stream.NumPoints(), 2u) << "the same model point";
    stream.BeginWait();
    EXPECT_EQ(stream.NumPoints(), 0u);
    EXPECT_TRUE(stream.GetScreenPoints().empty());
}

TEST_F(PointStreamTest, ADragFeedsTheBoundFactoryInOrder) {
    ComPtr<IVynGeometryFactory> factory;
    ASSERT_EQ(CreateFactory(u"line", nullptr, &factory), S_OK);
    // The factory may have inputs already, so the new ones are counted and indexed from this
    // number.
    std::uint32_t before = 0;
    factory->get_numInputs(&before);
    PointStreamPicker stream;
    stream.targets.push_back(ComPtr<IDispatch>(factory.Get()));
    int finished = 0, cancelled = 0;
    stream.SetOwner([&] { ++finished; }, [&] { ++cancelled; });
    stream.BeginWait();
    stream.OnMouseMove(top, 300, 300);
    EXPECT_EQ(stream.NumPoints(), 0u) << "nothing before the button goes down";
    stream.OnLButtonDown(top, 300, 300);
    // 302 and 309 are 2 and 3 pixels from the last kept point and fall out. The release repeats
    // 316 and adds nothing.
    for (int x : {302, 306, 309, 316})
        stream.OnMouseMove(top, x, 300);
    stream.OnLButtonUp(top, 316, 300);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(cancelled, 0);
    ASSERT_EQ(stream.NumPoints(), 3u) << "300, 306 and 316";
    std::uint32_t after = 0;
    factory->get_numInputs(&after);
    ASSERT_EQ(after, before + 3);
    for (std::uint32_t i = 0; i < 3; ++i) {
        ComPtr<IVynGeometryFactoryInput> input;
        ASSERT_EQ(factory->getInput(before + i, &input), S_OK);
        Variant value;
        ASSERT_EQ(input->getValue(&value), S_OK);
        ASSERT_EQ(value.vt, VT_DISPATCH);
        ComPtr<IVynPoint> point = QueryAs<IVynPoint>(value.pdispVal);
        ASSERT_TRUE(point);
        double x = 0, y = 0, z = 0;
        point->get(&x, &y, &z);
        // With a tolerance of 0, the input has to carry the kept point's own coordinates, at the
        // same place in the order.
        ExpectNear({x, y, z}, stream.GetPoints()[i], 0);
    }
    // A second press while capturing cancels.
    stream.OnLButtonDown(top, 300, 300);
    // The drag above ended at its release, so the press before this one began a new capture. This
    // one breaks it off.
    stream.OnLButtonDown(top, 300, 300);
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(stream.IsCapturing());
}

} // namespace
