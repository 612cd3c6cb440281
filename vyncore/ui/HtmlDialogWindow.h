// The program's dialogs: pages of the UI folder in a captioned popup whose options text sets its size and
// whether the user may resize it. A resizeable dialog opens at the size it last had (remembered per
// dialog in vyn.ini) and where it last was while the program runs; any other dialog takes the size of
// its content and fits itself again when the content changes.
//
// Options, separated by "," (pieces compared without regard to case, not trimmed): "resizeable",
// "defaultWidth=N", "defaultHeight=N" (N in pixels, or "Nem" in the pages' em), "nosizeoncontentchange".
//
// Open dialogs are held in one list, oldest first; FindEnabledDialog tells keyboard routing, the command
// manager and undo whether a modal dialog runs.
#pragma once

#include "ui/PopupHtmlWindow.h"

class HtmlDialogWindow final : public PopupHtmlWindow {
public:
    HtmlDialogWindow() = default;

    void Initialize(platform::WStringView name, platform::WStringView options) override {
        ParseOptions(name, options);
    }
    void ParseOptions(platform::WStringView name, platform::WStringView options);
    void OnContentReady() override;

    const platform::WString& GetName() const { return m_name; }
    bool IsResizeable() const { return !sizesToContent; }
    int GetDefaultWidth() const { return m_defaultWidth; }
    int GetDefaultHeight() const { return m_defaultHeight; }
    bool HasSavedPlacement() const { return m_hasSavedPlacement; }
    // How often the window fitted itself to changed content since it was shown.
    int GetContentRefits() const { return m_contentRefits; }

private:
    void OnWindowMade() override;
    void SavePlacement() override;
    void OnWindowGone() override;
    void OnContentChanged() override;

    platform::WString m_name;
    int m_defaultWidth = 650;
    int m_defaultHeight = 500;
    // Where the dialog was when it closed: its normal rectangle and whether it was maximised.
    platform::Rect m_savedRect;
    bool m_savedMaximized = false;
    bool m_hasSavedPlacement = false;
    bool m_noSizeOnContentChange = false;
    int m_contentRefits = 0;
};

// Makes the dialog, parses its options, opens it owned by the owner and puts it on the dialog list; null
// when it could not be made.
ComPtr<HtmlDialogWindow> OpenPopupHtmlWindow(platform::HWND owner, platform::WStringView url,
                                             platform::WStringView options);
HtmlDialogWindow* FindDialogByHwnd(platform::HWND hwnd);
// The first dialog of the list that runs modally and whose window takes input: the innermost modal one
// (a modal dialog disables its owner). Null when none.
HtmlDialogWindow* FindEnabledDialog();
// The dialog the window with the keyboard focus lies in; null when none.
HtmlDialogWindow* GetFocusedDialog();
// Destroys the dialog's window and takes it off the list.
void DestroyDialog(HtmlDialogWindow* dialog);
void DestroyAllDialogs();
// The open dialogs, oldest first.
std::vector<ComPtr<HtmlDialogWindow>> GetOpenDialogs();

// Runs the dialog modally; the result is its value. False when the run failed or the value is -1.
bool RunDialogModal(HtmlDialogWindow* dialog, Variant& result);
// Asks for a name in EditNameDialog.htm (its title from the text id); false when cancelled or when the
// dialog could not be shown.
bool ShowEditNameDialog(platform::WStringView titleTextId, platform::WStringView initialName,
                        platform::WString& name);
// A page of the UI folder as a modal dialog over the main window, closed afterwards; false when it could
// not be shown, else its value in result.
bool RunModalPageDialog(platform::WStringView page, Variant& result);
// The em of the pages in pixels: the first page body's font size, else the UI font at the screen's dpi.
int GetDialogEmSize();
