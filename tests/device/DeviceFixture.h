// A renderer on the recording system, with a window helper and the message boxes counted.
#pragma once

#include "RecordingDevice.h"
#include "display/Direct3D.h"

#include <gtest/gtest.h>

namespace devicetest {

class DeviceFixture : public ::testing::Test {
protected:
    DeviceFixture() {
        auto made = std::make_unique<RecordingSystem>(world);
        system = made.get();
        d3d.CreateWith(std::move(made));
        d3d.SetMessageBoxHook([this](platform::WStringView, platform::WStringView caption) {
            boxes.push_back(platform::WString(caption));
        });
    }

    static RenderWindow Window(std::int32_t w, std::int32_t h, std::uintptr_t monitor = 100) {
        return RenderWindow{monitor, w, h, {}};
    }

    // One paint's device request; the record stays in out.
    HRESULT Paint(const RenderWindow& window, DeviceRecord** out = nullptr) {
        DeviceRecord* record = nullptr;
        RenderDevice* device = nullptr;
        std::shared_ptr<DeviceSurface> swapChain;
        const HRESULT hr = d3d.GetDeviceForWindow(window, record, device, swapChain);
        if (out)
            *out = SUCCEEDED(hr) ? record : nullptr;
        return hr;
    }

    // The record of the first adapter, made by a first paint.
    DeviceRecord& Record() {
        DeviceRecord* record = nullptr;
        EXPECT_EQ(Paint(Window(300, 200), &record), S_OK);
        return *record;
    }
    RecordingDevice& Device() { return *system->devices.at(0); }

    FakeWorld world;
    Direct3D d3d;
    RecordingSystem* system = nullptr;
    std::vector<platform::WString> boxes;
};

} // namespace devicetest
