/*
 * Runs the image open and save dialogs through the shared file-dialog functions, each with its own
 * filter table and its own remembered state. The caller's path goes in as the starting value and
 * comes back as the choice.
 */
#include "ui/ImageFileDialogs.h"

#include "core/FileUtilities.h"

namespace {

const core::DialogFilter kSaveFilters[] = {
    {u"PNG (*.png)", u"*.png", u".png"},
    {u"TIFF (*.tif; *.tiff)", u"*.tif;*.tiff", u".tif"},
    {u"JPEG (*.jpg; *.jpeg)", u"*.jpg;*.jpeg", u".jpg"},
    {u"BMP (*.bmp)", u"*.bmp", u".bmp"},
};

// GIF stands only here, since the save table offers no GIF writer.
const core::DialogFilter kOpenFilters[] = {
    {u"Image files (PNG, TIFF, JPEG, GIF, BMP)", u"*.png;*.tif;*.tiff;*.jpg;*.jpeg;*.gif;*.bmp", u".png"},
    {u"PNG (*.png)", u"*.png", u".png"},
    {u"TIFF (*.tif; *.tiff)", u"*.tif;*.tiff", u".tif"},
    {u"JPEG (*.jpg; *.jpeg)", u"*.jpg;*.jpeg", u".jpg"},
    {u"GIF (*.gif)", u"*.gif", u".gif"},
    {u"BMP (*.bmp)", u"*.bmp", u".bmp"},
};

} // namespace

bool GetSaveImageFileName(platform::WString& path) {
    // Static, so the state outlives the call; the open dialog keeps a separate one.
    static core::FileDialogState state;
    return core::ShowSaveFileDialog(path, kSaveFilters, std::size(kSaveFilters), state, {}, nullptr);
}

bool GetOpenImageFileName(platform::WString& path) {
    static core::FileDialogState state;
    return core::ShowOpenFileDialog(path, kOpenFilters, std::size(kOpenFilters), state, {}, nullptr, nullptr);
}
