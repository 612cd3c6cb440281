// The grid and drawing-aids components: reading and writing their sections, the put rules and their
// notices, restoring defaults, and the construction-line forwarding.
#include <cmath>
#include <limits>

#include "SettingsFixture.h"
#include "display/ViewportManager.h"
#include "objectmodel/DrawingAidsObject.h"
#include "objectmodel/GridObject.h"

namespace {

using GridTest = SettingsFixture;

// The text has at most the given number of decimals. Trailing zeros are dropped, but one digit
// stays after the point, so 100 gives "100.0" and -3 gives "-3.0". At 8 decimals 0.1234567891 is
// rounded rather than cut: the ninth decimal is 9, so 0.12345678 becomes 0.12345679.
TEST(SettingDoubleText, FixedPointWithOneDigitKept) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {{1.0, 6, "1.0"},
                 {2.5, 6, "2.5"},
                 {0.125, 6, "0.125"},
                 {0.5, 8, "0.5"},
                 {-3, 8, "-3.0"},
                 {100, 6, "100.0"},
                 {0.1234567891, 8, "0.12345679"},
                 {0, 6, "0.0"}};
    for (const Case& c : cases)
        EXPECT_EQ(platform::ToUtf8(FormatSettingDouble(c.value, c.decimals)), c.text) << c.value;
}

// A value that can't be read must leave that key's default alone without spoiling the keys around
// it. An unknown style name is the exception: it reads as Solid (0), not as the default of 2 that
// a missing LineStyle gives.
TEST_F(GridTest, MissingSectionGivesDefaultsAndBadKeysKeepThem) {
    ComPtr<GridObject> fresh = MakeCom<GridObject>(m_file);
    EXPECT_TRUE(fresh->Settings().display);
    EXPECT_EQ(fresh->Settings().sections, 150u);
    EXPECT_EQ(fresh->Settings().lineStyle, 2u);
    EXPECT_EQ(fresh->Settings().lineColor, 0xFFC0C5CAu);

    // Each key tries one kind of input: a word for a number, a number with a letter after it, too
    // few colour components, a lower-level style name, an unknown one and an empty value. SnapSize
    // stands among them as a good value that has to get through.
    WriteIni("[Grid]\nShowGrid=n\nNumSections=abc\nGridSize=2.5x\nSnapSize=0.25\nLineColor=1,2,3\n"
             "AccentedLineColor=1,2\nLineStyle=Dotted\nAccentedLineStyle=wavy\nLineWidth=\n");
    ComPtr<GridObject> grid = MakeCom<GridObject>(m_file);
    const GridSettings& s = grid->Settings();
    EXPECT_FALSE(s.display);
    EXPECT_EQ(s.sections, 150u); // not a number
    EXPECT_EQ(s.size, 1.0);      // not a whole number
    EXPECT_EQ(s.snapSize, 0.25);
    EXPECT_EQ(s.lineColor, 0xFF010203u);         // read opaque
    EXPECT_EQ(s.accentedLineColor, 0xFFC0C5CAu); // two components: kept
    EXPECT_EQ(s.lineStyle, 1u);
    EXPECT_EQ(s.accentedLineStyle, 0u); // unknown name: Solid
    EXPECT_EQ(s.lineWidth, 1.0f);       // empty

    // What is written is the parsed state and not the text that was read: "2.5x" comes back as
    // 1.0, "abc" as 150 and "wavy" as Solid. The grid's colours are written without alpha, so
    // 0xFF010203 becomes "1,2,3" again.
    grid->WriteSettings(m_file);
    EXPECT_EQ(Value(u"Grid", u"ShowGrid"), "n");
    EXPECT_EQ(Value(u"Grid", u"SnapSize"), "0.25");
    EXPECT_EQ(Value(u"Grid", u"GridSize"), "1.0");
    EXPECT_EQ(Value(u"Grid", u"LineColor"), "1,2,3");
    EXPECT_EQ(Value(u"Grid", u"LineStyle"), "Dotted");
    EXPECT_EQ(Value(u"Grid", u"AccentedLineStyle"), "Solid");
    EXPECT_EQ(Value(u"Grid", u"NumSections"), "150");
}

// A put compares the value it would store with the stored one. Only a difference sends a notice
// and, for the colour checked here, asks the viewports to rebuild their grid.
TEST_F(GridTest, PutsNotifyAndRebuildOnlyOnRealChanges) {
    ComPtr<GridObject> grid = MakeCom<GridObject>(m_file);
    ComPtr<RecordingSink> sink = Listen(*grid);
    // The count is global and may already have been raised by other tests, so it is compared with
    // its value here and not with zero.
    const std::uint64_t rebuilds = GetViewportGridInvalidations();

    // Widths that are not positive are ignored without an error.
    EXPECT_EQ(grid->put_lineWidth(0), S_OK);
    EXPECT_EQ(grid->put_lineWidth(-1), S_OK);
    EXPECT_EQ(grid->Settings().lineWidth, 1.0f);
    EXPECT_TRUE(sink->dispids.empty());

    // A colour without alpha reads back as given and is kept opaque; the same colour with alpha is no
    // change.
    EXPECT_EQ(grid->put_lineColor(0x123456), S_OK);
    // The getter strips the alpha that the stored value has: 0xFF123456 is read as 0x123456.
    std::uint32_t color = 0;
    grid->get_lineColor(&color);
    EXPECT_EQ(color, 0x123456u);
    EXPECT_EQ(grid->Settings().lineColor, 0xFF123456u);
    // With its alpha filled in, the earlier 0x123456 is already stored as 0xFF123456. This put
    // therefore adds neither a second 7 to the notices nor a second rebuild.
    grid->put_lineColor(0xFF123456);
    EXPECT_EQ(sink->dispids, std::vector<DISPID>{7});
    EXPECT_EQ(GetViewportGridInvalidations(), rebuilds + 1);

    // Style names are matched without regard to case and read back in their standard spelling. An
    // unknown name is not refused here; it changes the style to Solid, which counts as a change
    // and is notified.
    BStr longDashed(u"long dashed"), wavy(u"wavy");
    BSTR name = nullptr;
    grid->put_lineStyle(longDashed);
    grid->get_lineStyle(&name);
    EXPECT_EQ(BStrView(name), u"Long Dashed");
    SysFreeString(name);
    grid->put_lineStyle(wavy);
    grid->get_lineStyle(&name);
    EXPECT_EQ(BStrView(name), u"Solid");
    SysFreeString(name);

    grid->put_snapSize(1.0); // the stored value
    grid->put_snapSize(0);   // kept as given
    EXPECT_EQ(grid->Settings().snapSize, 0.0);
    // The whole history in order: 7 for the colour, 8 for each of the two style changes and 3 for
    // the snap size of 0. The put of 1.0 left no entry because 1.0 was the stored default.
    EXPECT_EQ(sink->dispids, (std::vector<DISPID>{7, 8, 8, 3}));
    EXPECT_EQ(grid->get_size(nullptr), E_POINTER);

    // A restore may change many properties at once, so its last notice is DISPID_UNKNOWN, which in
    // COM stands for more than one property, and listeners have to read everything again.
    grid->RestoreDefaults();
    EXPECT_EQ(sink->dispids.back(), DISPID_UNKNOWN);
    EXPECT_EQ(grid->Settings().snapSize, 1.0);
}

TEST(GridSnap, StepsThatAreNotPositiveAndFiniteLeaveCoordinates) {
    const double inf = std::numeric_limits<double>::infinity();
    // Rounding to a multiple of these steps would give NaN or a meaningless result: with an
    // infinite step, 3.7 / inf is 0 and 0 * inf is NaN. The comparison is exact because the
    // coordinate has to come back untouched.
    for (double step : {0.0, -1.0, std::nan(""), inf}) {
        EXPECT_EQ(GridSnapCoordinate(3.7, step), 3.7) << step;
        EXPECT_EQ(GridSnapCoordinate(-12.25, step), -12.25) << step;
    }
    EXPECT_EQ(GridSnapCoordinate(3.7, 0.5), 3.5);
    // 3.75 / 0.5 is 7.5, halfway between two grid lines, and goes up to 8 steps, which is 4.0. The
    // 3.7 above is 7.4 steps and goes down to 7, which is 3.5.
    EXPECT_EQ(GridSnapCoordinate(3.75, 0.5), 4.0);
    EXPECT_EQ(GridSnapCoordinate(-1.2, 1.0), -1.0);
}

using DrawingAidsTest = SettingsFixture;

TEST_F(DrawingAidsTest, ReadsAndWritesTheSectionInOrder) {
    // Unlike the grid's colours, this one has four components with alpha first: 128,17,34,51 are
    // the bytes 80, 11, 22 and 33 in hexadecimal.
    WriteIni("[Drawing Aids]\nGridSnap=y\nObjectSnapEnd=n\nStraightSnapLineColor=128,17,34,51\n"
             "StraightSnapLineStyle=dotted\nObjectSnapMarkerOpacity=300\nStraightSnapAngle=45.5\n"
             "DisableOnSrfWhenGridSnap=y\nObjectSnapRadius=-4\nDrawPlanar=y\n");
    ComPtr<DrawingAidsObject> aids = MakeCom<DrawingAidsObject>(m_file);
    const DrawingAidsSettings& s = aids->Settings();
    EXPECT_TRUE(s.gridSnap);
    EXPECT_FALSE(s.objectSnapEnd);
    EXPECT_EQ(s.straightSnapLineColor, 0x80112233u);
    EXPECT_EQ(s.straightSnapLineStyle, 1u);
    // The opacity is kept in one byte, so 300 wraps to 300 - 256 = 44 and is not limited to 255.
    // The wrapped value is also what gets written below.
    EXPECT_EQ(s.objectSnapMarkerOpacity, 300 & 0xFF);
    EXPECT_EQ(s.straightSnapAngle, 45.5);
    EXPECT_TRUE(s.disableOnSrfWhenGridSnap);
    EXPECT_FALSE(s.drawPlanar); // false at every start

    aids->put_drawPlanar(VARIANT_TRUE);
    aids->WriteSettings(m_file);
    EXPECT_EQ(Value(u"Drawing Aids", u"StraightSnapLineColor"), "128,17,34,51");
    EXPECT_EQ(Value(u"Drawing Aids", u"StraightSnapLineStyle"), "Dotted");
    EXPECT_EQ(Value(u"Drawing Aids", u"StraightSnapAngle"), "45.5");
    EXPECT_EQ(Value(u"Drawing Aids", u"ObjectSnapMarkerOpacity"), "44");
    // The section had no such key. Writing adds the keys that were missing, with their defaults,
    // as for the line width below.
    EXPECT_EQ(Value(u"Drawing Aids", u"UseSurfaceSnapPlanes"), "y");
    EXPECT_EQ(Value(u"Drawing Aids", u"StraightSnapLineWidth"), "1.0");
    EXPECT_EQ(Value(u"Drawing Aids", u"DrawPlanar"), "y"); // the file's own, untouched
}

TEST_F(DrawingAidsTest, PutRules) {
    ComPtr<DrawingAidsObject> aids = MakeCom<DrawingAidsObject>(m_file);
    ComPtr<RecordingSink> sink = Listen(*aids);

    aids->put_objectSnap(VARIANT_TRUE); // stored value: nothing
    aids->put_straightSnapLineWidth(0);
    EXPECT_EQ(aids->Settings().straightSnapLineWidth, 1.0f);
    EXPECT_TRUE(sink->dispids.empty());

    // The colour keeps its alpha; colour and style notify even when unchanged.
    aids->put_straightSnapLineColor(0x80FF0000);
    // The second put of the same colour still sends a notice, hence 0xb twice in the list below.
    aids->put_straightSnapLineColor(0x80FF0000);
    std::uint32_t color = 0;
    aids->get_straightSnapLineColor(&color);
    EXPECT_EQ(color, 0x80FF0000u);
    BStr style(u"Long Dashed");
    aids->put_straightSnapLineStyle(style);
    EXPECT_EQ(sink->dispids, (std::vector<DISPID>{0xb, 0xb, 0xc}));

    sink->dispids.clear();
    aids->put_objectSnapRadius(20);
    aids->put_objectSnapMarkerOpacity(200);
    // The stored flag is read back as VARIANT_TRUE, which is -1, and not as the 7 that was given,
    // so callers may compare with VARIANT_TRUE.
    aids->put_gridSnap(7); // any non-zero value is true
    VARIANT_BOOL on = 0;
    aids->get_gridSnap(&on);
    EXPECT_EQ(on, VARIANT_TRUE);
    EXPECT_EQ(sink->dispids, (std::vector<DISPID>{0x1d, 0x1f, 0x1}));

    // Locked objects being snapped to or not affects hit testing, so a real change invalidates the
    // hit-test maps once. Repeating the value leaves the count alone.
    const std::uint64_t hitTests = GetHitTestMapInvalidations();
    aids->put_snapToLockedObjects(VARIANT_FALSE);
    EXPECT_EQ(GetHitTestMapInvalidations(), hitTests + 1);
    aids->put_snapToLockedObjects(VARIANT_FALSE);
    EXPECT_EQ(GetHitTestMapInvalidations(), hitTests + 1);
}

// Grid snap and object snap themselves stay as the user set them. The single object snaps, the
// straight-snap angle and drawPlanar go back to their defaults.
TEST_F(DrawingAidsTest, RestoringSnapsKeepsTheMasterSwitches) {
    ComPtr<DrawingAidsObject> aids = MakeCom<DrawingAidsObject>(m_file);
    aids->put_gridSnap(VARIANT_TRUE);
    aids->put_objectSnap(VARIANT_FALSE);
    aids->put_objectSnapEnd(VARIANT_FALSE);
    aids->put_objectSnapTanTan(VARIANT_FALSE);
    aids->put_straightSnapAngle(30);
    aids->put_drawPlanar(VARIANT_TRUE);
    // Listening starts after the puts, so the list holds just what the restore sends: one notice
    // for the whole group instead of one for each property.
    ComPtr<RecordingSink> sink = Listen(*aids);
    aids->RestoreSnapDefaults();
    const DrawingAidsSettings& s = aids->Settings();
    EXPECT_TRUE(s.gridSnap);
    EXPECT_FALSE(s.objectSnap);
    EXPECT_TRUE(s.objectSnapEnd);
    EXPECT_TRUE(s.objectSnapTanTan);
    EXPECT_EQ(s.straightSnapAngle, 90.0);
    EXPECT_FALSE(s.drawPlanar);
    EXPECT_EQ(sink->dispids, std::vector<DISPID>{DISPID_UNKNOWN});
}

TEST_F(DrawingAidsTest, ConstructionLineMethodsReachOnlyAPickingPicker) {
    ComPtr<DrawingAidsObject> aids = MakeCom<DrawingAidsObject>(m_file);
    std::vector<std::string> calls;
    DrawingAidsPickerHooks& hooks = GetDrawingAidsPickerHooks();
    bool picking = false;
    // The hooks hold references to the locals of this test, so a change of picking is seen at the
    // next call without setting the hook again.
    hooks.isPicking = [&] { return picking; };
    hooks.repositionConstructionLine = [&] { calls.push_back("reposition"); };
    hooks.rotateConstructionLine = [&](double angle) {
        calls.push_back("rotate " + std::to_string(int(angle)));
    };
    hooks.projectConstructionLine = [&] { calls.push_back("project"); };

    EXPECT_EQ(aids->constructionLineReposition(), S_OK);
    EXPECT_EQ(aids->constructionLineRotate(45), S_OK);
    EXPECT_EQ(aids->constructionLineReorient(), S_OK); // no hook at all
    EXPECT_TRUE(calls.empty());

    picking = true;
    aids->constructionLineReposition();
    aids->constructionLineRotate(45);
    aids->constructionLineProject();
    aids->constructionLineDivSnap(3); // no hook: nothing
    EXPECT_EQ(calls, (std::vector<std::string>{"reposition", "rotate 45", "project"}));
    // The hooks are global and refer to picking and calls, which end with this test. Left in
    // place, they would be called on dead variables by a later test.
    hooks = DrawingAidsPickerHooks();
}

} // namespace
