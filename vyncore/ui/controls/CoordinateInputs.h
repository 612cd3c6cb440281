// The point-input bar's three coordinate inputs ("XYZCoordinateText", "DistanceCoordinateText",
// "AngleCoordinateText") as the program sees them, the operations the point picker calls to fill them,
// and the typed-point syntax: "3 4", "1,2,3" (construction-plane coordinates), "r5,0" or "@5<90"
// (relative to the last point, along the plane's axes), "w1,2,3" (world, whatever the plane), "25" (a
// distance), "<45" (an angle), expressions ("round(2.6)" is the distance 3), and otherwise a command or
// object name.
#pragma once

#include "com/Dispatch.h"
#include "geometry/BasePoint3D.h"
#include "platform/Text.h"
#include "ui/KeyboardRouter.h"

// A text input of a page: its behaviour object, reached through the bridge. The router asks it about
// typed characters; the program shows values in it.
class PageTextInput final : public ComImpl<TypedTextInput> {
public:
    // pageUrl: the URL of the page's top window (its view gets the keyboard focus when text is typed).
    PageTextInput(IDispatch* behavior, platform::WString pageUrl);
    IDispatch* GetBehavior() const { return m_behavior.Get(); }

    bool AcceptsTypedChar(std::uint32_t character) override;
    bool IsDisplayControl() override;
    bool IsDisplayed() override;
    void OnTyped(platform::WStringView text) override;

    // SetText (text, force): a field being edited keeps its text unless force.
    void SetText(platform::WStringView text, bool force);
    // The number formatted as the field formats it.
    void SetNumber(double value, bool force);
    // The point as the point inputs show it (FormatPointText).
    void ShowPoint(const BasePoint3D<double>& point, bool force);

private:
    bool AskFlag(platform::WStringView method, const Variant* args, std::uint32_t count);
    ComPtr<IDispatch> m_behavior;
    platform::WString m_pageUrl;
};

enum CoordinateInputSlot { CoordinateInput_XYZ = 0, CoordinateInput_Distance = 1, CoordinateInput_Angle = 2 };

// The shown coordinate inputs, one per slot; a page's input replaces the previous occupant.
struct ActiveCoordinateInputs {
    ComPtr<PageTextInput> slots[3];
};
ActiveCoordinateInputs& GetActiveCoordinateInputs();
void SetActiveCoordinateInput(CoordinateInputSlot slot, ComPtr<PageTextInput> input);

// Fill the fields while the mouse moves (null distance or angle: that field is emptied).
void SetPointTextFields(const BasePoint3D<double>& point, const double* distance, const double* angle);
void ClearPointTextFields();
void SetDistanceField(double value);
void SetAngleField(double value);

// A typed distance or angle: the active point picker's constraint, else held in the picked-point history
// for the next picker.
void SetTypedDistance(double value);
void SetTypedAngle(double degrees);

// The text a point input shows: the point in construction-plane coordinates after the plane prefix when
// a custom plane is active, in label coordinates, in columns 0, 11 and 22 while the total stays under 24.
platform::WString FormatPointText(const BasePoint3D<double>& point);
// Reads a shown or typed point text back into world coordinates (the plane prefix skipped); the inverse
// of FormatPointText. False when the text holds no point.
bool ReadPointText(platform::WStringView text, BasePoint3D<double>& point);

// What ParsePointText made of a text.
enum class TypedTextResult { Nothing, Point, StoredOffset, NoPicker, Distance, Angle, Command, Selection };
TypedTextResult ParsePointText(platform::WStringView text);

// Puts SetPointTextFields and ClearPointTextFields into the point picker's and viewports' settings and
// the first coordinate input into the keyboard router's services.
void InstallCoordinateInputHooks();
