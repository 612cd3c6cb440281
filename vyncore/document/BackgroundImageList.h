// The process-wide list of background images, in drawing and snapping order, and what the rest of the
// program reads of it: the document's entries (any images, their boxes, the walk over those a view
// draws), the viewports' paint and the edited images' grip rectangles, snap points, and the images as the
// program's 3DM user table stores them.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "com/Unknown.h"
#include "document/BackgroundImage.h"

class PointPicker;
struct OwnUserTable;

class BackgroundImageList {
public:
    std::vector<ComPtr<BackgroundImage>> images;
    // How the editor resizes: true keeps the opposite corner fixed, false the centre.
    bool resizeFromOppositeCorner = true;

    // The image's position, -1 when it is not in the list.
    int IndexOf(const BackgroundImage* image) const;
    bool Contains(const BackgroundImage* image) const { return IndexOf(image) >= 0; }
    // Inserts at the position (clamped to the end); nothing when the image is already in the list.
    void Insert(BackgroundImage* image, std::size_t position);
    // False when the image was not in the list.
    bool Remove(const BackgroundImage* image);
};

// Puts the document's background-image entries, the paint's images and the edited images' grips in place
// (done when the library loads; again after something reset the entries).
void InstallBackgroundImageServices();

// The list singleton (registered with the singleton registry).
BackgroundImageList& GetBackgroundImageList();
// Empties the list, counting a document change when it was not empty (a new or opened document).
void ClearBackgroundImages();

// Labelled snap points of every image that is neither hidden nor being edited: four corners ("End"),
// four edge midpoints ("Mid") and the centre ("Cen").
void AddBackgroundImageSnapPoints(PointPicker& picker);
// The nine points of one image in that order, with the snap kinds (ObjectSnap_Type) in kinds.
void GetBackgroundImageSnapPoints(const BackgroundImage& image, Point3d points[9], int kinds[9]);

// Where a file's background-image view options go (draw order, shown in, transparency as stored): the
// view object installs its own, so its settings, its notices and the display agree. None: straight into
// the display settings.
using BackgroundImageViewOptionsHandler = std::function<void(int drawOrder, int showIn, int transparency)>;
void SetBackgroundImageViewOptionsHandler(BackgroundImageViewOptionsHandler handler);

// Opening a 3DM file: the table's view options go to the view settings, each image record becomes an
// image of the list (embedded bytes decoded, else the file the name resolves to beside the model).
void ApplyBackgroundImageTable(const OwnUserTable& table, platform::WStringView modelPath);
// Saving: the view settings and the list as the table stores them; embedded images carry their
// picture's bytes (the bytes they were read from, else the picture file's).
void CollectBackgroundImageTable(OwnUserTable& table, platform::WStringView modelPath);
