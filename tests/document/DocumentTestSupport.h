// Shared setup of the document tests: an empty document before and after each test, no command
// recording, an empty undo history and the document's neighbour entries reset.
#pragma once

#include <gtest/gtest.h>

#include "document/DocumentServices.h"
#include "document/GeometryDatabase.h"
#include "document/StyleList.h"
#include "document/UndoManager.h"
#include "geometry/PointObject.h"

// Records every property-change notice it is sent.
class NoticeSink final : public ComImpl<IPropertyNotifySink> {
public:
    HRESULT OnChanged(DISPID dispid) override {
        notices.push_back(dispid);
        return S_OK;
    }
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }
    std::vector<DISPID> notices;
};

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        GetDocumentServices() = DocumentServices();
        GetUndoManager().GetCommandServices() = UndoCommandServices();
        GetGeometryDatabase()->BeginNewDocument();
        GetGeometryDatabase()->ClearTransformProxies();
        GetUndoManager().SetMaxMemorySizeMB(20);
        GetUndoManager().SetMinNumberOfUndos(10);
        SetStyles({{u"Default", 0}});
    }

    // Replaces the style table by these styles, current style 0.
    static void SetStyles(const std::vector<std::pair<platform::WString, std::uint32_t>>& styles) {
        StyleVector& table = GetStyleList().GetStyles();
        table.clear();
        for (const auto& [name, color] : styles)
            table.push_back(ComPtr<ObjectStyle>(new ObjectStyle(color, name)));
        GetStyleList().StoreCurrentIndex(0);
    }

    static GeometryDatabase* Db() { return GetGeometryDatabase(); }
    static UndoManager& Undo() { return GetUndoManager(); }

    static CComClassPtr<PointObject> Point(double x, double y = 0, double z = 0) {
        return CComClassPtr<PointObject>(CreatePointObject({x, y, z}));
    }
};
