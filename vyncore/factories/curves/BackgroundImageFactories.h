// The background-image factories: "backgroundimage" places a new image from a base frame to a corner,
// "alignbackgroundimage" moves (three points) or moves, turns and scales (four points) an image, and
// "backgroundimagerotatewheel" (made by the image editor, not by name) turns an image with the object
// frame's rotation wheel. Each holds the image it works on; commit records the edit for the editor's undo.
#pragma once

#include <cstdint>

#include "document/BackgroundImage.h"
#include "factory/GeometryFactoryBase.h"

class BackgroundImageFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"backgroundimage")
    const FactoryPropertyTable* GetPropertyTable() const override;
    // Creates the image on the first update (inserted first in the list) and places it.
    HRESULT update() override;
    HRESULT commit() override;
    // Takes the image out of the list again.
    HRESULT cancel() override;

    BackgroundImage* GetImage() const { return m_image.Get(); }

private:
    ComPtr<BackgroundImage> m_image;
    bool m_updated = false;
};

class AlignBackgroundImageFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"alignbackgroundimage")
    const FactoryPropertyTable* GetPropertyTable() const override;
    HRESULT update() override;
    HRESULT commit() override;
    // Puts the image back where it was when it was handed over.
    HRESULT cancel() override;

    // Takes the image and keeps its placement; null is ignored.
    void SetImage(BackgroundImage* image);
    BackgroundImage* GetImage() const { return m_image.Get(); }

private:
    ComPtr<BackgroundImage> m_image;
    ParamPlane m_frame;
    double m_width = 0, m_height = 0;
    bool m_updated = false;
};

class BackgroundImageRotateWheelFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"backgroundimagerotatewheel")
    HRESULT update() override;
    HRESULT commit() override;
    HRESULT cancel() override;

    // Takes the image and keeps its frame.
    void SetImage(BackgroundImage* image);

private:
    ComPtr<BackgroundImage> m_image;
    ParamPlane m_frame;
};

// A new rotate-wheel factory for the image.
ComPtr<BackgroundImageRotateWheelFactory> NewBackgroundImageRotateWheelFactory(BackgroundImage* image);
