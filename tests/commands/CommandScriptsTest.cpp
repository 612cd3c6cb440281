// The command scripts and command sets the program ships, run end to end through the script runner: the
// real command object, factories and point pickers, with the picks each case scripts (a point, Done, or a
// cancel).
#include "ScriptRunner.h"

#include "factories/curves/FontOutlineSource.h"
#include "factory/ActiveFactories.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"

namespace {

using Pick = ScriptPick;

// Each test scripts its picks, runs a shipped command by name and then judges it by the objects
// left in the document. The picks, and any option page value, are set before the run because the
// script asks for them while it runs. RunShipped is expected to succeed for a cancelled command
// too, so it is the object count that tells a commit from a cancel. HasActiveFactories shows that
// the script ended its factory either way. NewDocument separates the cases, since the counts cover
// the whole document.
class CommandScriptsTest : public ScriptRunnerTest {};

TEST_F(CommandScriptsTest, PointAndLabelCommitOnePickedPoint) {
    SetPicks({At(1, 2, 3)});
    ASSERT_TRUE(RunShipped(u"point"));
    ASSERT_EQ(Objects().size(), 1u);
    EXPECT_TRUE(AsKind<PointObject>(Objects()[0].Get()));

    SetPageValue(u"LabelText", Variant::String(u"A1"));
    SetPicks({At(4, 5, 6)});
    ASSERT_TRUE(RunShipped(u"label"));
    // No new document was started, so the count is cumulative: the point from the first run plus
    // this label.
    EXPECT_EQ(Objects().size(), 2u);
    EXPECT_FALSE(HasActiveFactories());

    SetPicks({Escape()});
    ASSERT_TRUE(RunShipped(u"point"));
    EXPECT_EQ(Objects().size(), 2u); // the cancelled pick made nothing
}

TEST_F(CommandScriptsTest, LineCommitsAfterTwoPicksAndCancelsOtherwise) {
    struct Case {
        std::vector<Pick> picks;
        std::size_t curves;
        // How often the script waited for input. Cancelling the first pick gives 1, because the
        // script must stop without asking for the second point; ending at the second pick gives 2,
        // whichever way it ends.
        int waits;
    } cases[] = {
        {{At(0, 0), At(3, 4)}, 1, 2},
        {{At(0, 0), Escape()}, 0, 2},
        {{At(0, 0), Done()}, 0, 2},
        {{Escape()}, 0, 1},
    };
    for (const Case& c : cases) {
        NewDocument();
        SetPicks(c.picks);
        ASSERT_TRUE(RunShipped(u"line"));
        EXPECT_EQ(Objects().size(), c.curves);
        EXPECT_EQ(Waits(), c.waits);
        EXPECT_FALSE(HasActiveFactories());
        if (c.curves == 1) {
            Curve* curve = AsKind<Curve>(Objects()[0].Get());
            ASSERT_TRUE(curve);
            // The picks (0, 0) and (3, 4) span a 3-4-5 triangle, so the length is exactly 5.
            EXPECT_NEAR(curve->GetLength(), 5.0, 1e-9);
        }
    }
}

TEST_F(CommandScriptsTest, PolylineKeepsItsPointsOnDoneAndDropsThemOnCancel) {
    SetPicks({At(0, 0), At(1, 0), At(1, 1), Done()});
    ASSERT_TRUE(RunShipped(u"polyline"));
    EXPECT_FALSE(Objects().empty());
    EXPECT_FALSE(HasActiveFactories());
    // Summed over every curve, so the check holds whether the polyline is one object or several: 1
    // from (0, 0) to (1, 0) plus 1 from there to (1, 1).
    double length = 0;
    for (auto& object : Objects())
        if (Curve* curve = AsKind<Curve>(object.Get()))
            length += curve->GetLength();
    EXPECT_NEAR(length, 2.0, 1e-9);

    NewDocument();
    SetPicks({At(0, 0), At(1, 0), At(1, 1), Escape()});
    ASSERT_TRUE(RunShipped(u"polyline"));
    EXPECT_TRUE(Objects().empty());

    SetPicks({At(0, 0), Done()}); // one point is no polyline
    ASSERT_TRUE(RunShipped(u"polyline"));
    // The cancelled run before this left the document empty, so anything found here would come
    // from the single point.
    EXPECT_TRUE(Objects().empty());
}

TEST_F(CommandScriptsTest, CurveCommandsCommitWhatThePicksMake) {
    // The curve and interpcurve rows take points until Done, while the circle and ellipse rows
    // commit on their third pick without one.
    struct Case {
        const char16_t* command;
        std::vector<Pick> picks;
        std::size_t segments; // 0: nothing kept
    } cases[] = {
        {u"curve", {At(0, 0), At(1, 0), At(1, 1), Done()}, 1},
        {u"interpcurve", {At(0, 0), At(1, 0), At(1, 1), At(0, 2), Done()}, 1},
        {u"curve", {At(0, 0), Done()}, 0},
        {u"curve", {At(0, 0), At(1, 0), Escape()}, 0},
        {u"circle3pt", {At(1, 0), At(0, 1), At(-1, 0)}, 1},
        {u"circle3pt", {At(1, 0), Escape()}, 0},
        {u"ellipse", {At(0, 0), At(3, 0), At(1, 2)}, 1},
        {u"ellipse", {At(0, 0), At(3, 0), Escape()}, 0},
        {u"ellipsediameter", {At(-3, 0), At(3, 0), At(1, 2)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.command));
        NewDocument();
        SetPicks(c.picks);
        ASSERT_TRUE(RunShipped(c.command));
        std::size_t segments = 0;
        for (const auto& object : Objects())
            if (Curve* curve = AsKind<Curve>(object.Get()))
                segments += curve->GetSegmentCount();
        EXPECT_EQ(segments, c.segments);
        // Counts objects of every kind, so a leftover that is not a curve fails here although the
        // segment sum misses it.
        EXPECT_EQ(Objects().size(), c.segments ? 1u : 0u);
    }
}

TEST_F(CommandScriptsTest, TextAndHelixCommitWhatThePicksMake) {
    struct Case {
        const char16_t* command;
        std::vector<Pick> picks;
        bool solids; // B-reps (the text's default) rather than curves
        std::size_t objects;
    } cases[] = {
        // "Text" in the default font as solids, one per outer loop: T, e, x, t.
        {u"text", {At(0, 0)}, true, 4},
        {u"text", {Escape()}, false, 0},
        // Five turns about a vertical axis, starting on a circle of radius 2.
        {u"helix", {At(0, 0), At(0, 0, 10), At(2, 0)}, false, 1},
        {u"helix", {At(0, 0), At(0, 0, 10), Escape()}, false, 0},
    };
    // Without a scalable font only the row that expects solids is skipped; the cancelled text row
    // has solids false and still runs.
    const bool haveFont = !ListScalableFontFamilies().empty();
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.command));
        if (c.solids && !haveFont)
            continue;
        NewDocument();
        SetPicks(c.picks);
        ASSERT_TRUE(RunShipped(c.command));
        EXPECT_FALSE(HasActiveFactories());
        ASSERT_EQ(Objects().size(), c.objects);
        // Checks both ways: text must give B-reps and the helix must not. The cancelled rows leave
        // nothing to loop over, so the count above is their whole check.
        for (const auto& object : Objects())
            EXPECT_EQ(AsKind<BRep>(object.Get()) != nullptr, c.solids);
    }
}

TEST_F(CommandScriptsTest, ShippedCommandSetsNameShippedCommands) {
    manager().SetCommandsDir(core::GetCommandsDir());
    for (const char16_t* name : {u"curves", u"surfaces", u"solids", u"transforms", u"editing"}) {
        // Checked apart from the commands, because a set that came back empty would pass the loop
        // below without testing anything.
        EXPECT_TRUE(core::FileExists(core::GetCommandsDir() + name + u".htm")) << platform::ToUtf8(name);
        CommandSet* set = manager().GetCommandSet(name);
        for (CommandInfo* command : set->commands)
            EXPECT_TRUE(command->IsRunnable()) << platform::ToUtf8(command->fullText);
    }
    CommandSet* curves = manager().GetCommandSet(u"curves");
    // An assertion rather than an expectation, as the next line indexes the first command.
    ASSERT_GE(curves->commands.size(), 4u);
    EXPECT_EQ(curves->commands[0]->uiFile, u"line.htm");
    EXPECT_EQ(manager().GetCommandInfo(u"point")->uiFile, u""); // no options, no page
}

} // namespace
