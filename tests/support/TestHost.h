// A host object for page tests: members by name with their kind (method or property) and a callback.
#pragma once

#include "com/MemberTableDispatch.h"

class TestHost final : public MemberTableDispatch {
protected:
    std::u16string OnException() override { return u"host says no"; }
};
