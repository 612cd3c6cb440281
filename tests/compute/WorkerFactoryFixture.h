// Tests of factories that compute in the worker: each starts with no active factory on a new document and
// ends by stopping the factory process, with the log shown when the test failed.
#pragma once

#include <gtest/gtest.h>

#include <iostream>

#include "core/Log.h"
#include "document/GeometryDatabase.h"
#include "factory/ActiveFactories.h"
#include "factory/CommandManager.h"

class WorkerFactoryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        CancelActiveFactories();
        GetGeometryDatabase()->BeginNewDocument();
    }
    void TearDown() override {
        if (HasFailure())
            std::cerr << core::ReadLog();
        CancelActiveFactories();
        GetCommandManager()->m_factoryProcess.Stop();
        GetGeometryDatabase()->BeginNewDocument();
    }
};
