// A property-change sink that records the dispid of every notice it is sent.
#pragma once

#include "com/PropertyNotify.h"

#include <vector>

class RecordingSink final : public ComImpl<IPropertyNotifySink> {
public:
    HRESULT OnChanged(DISPID dispid) override {
        changes.push_back(dispid);
        return S_OK;
    }
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }
    std::vector<DISPID> changes;
};
