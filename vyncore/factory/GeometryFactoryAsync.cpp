// The factory side of computing in the worker process. Until the worker link exists no job is ever sent:
// BeginAsyncUpdate declines and update computes in process.
#include "factory/GeometryFactoryBase.h"

bool GeometryFactoryBase::BeginAsyncUpdate(bool) {
    return false;
}

void GeometryFactoryBase::CompleteAsyncUpdate() {}

bool GeometryFactoryBase::WaitForAsyncUpdate() {
    return asyncTransaction == 0;
}

void GeometryFactoryBase::CancelAsyncUpdate() {
    ClearDelayedUpdate();
    ClearCalculatingUI();
    asyncTransaction = 0;
}

void GeometryFactoryBase::OnCommandProcessorCrashed() {
    asyncTransaction = 0;
}

void GeometryFactoryBase::DelayedUpdateTimerProc() {
    delayedUpdatePending = false;
    update();
}

void GeometryFactoryBase::CalculatingUITimerProc() {}

void GeometryFactoryBase::ClearDelayedUpdate() {
    delayedUpdateTimer.Stop();
    delayedUpdatePending = false;
    asyncStartTick = 0;
}

void GeometryFactoryBase::ClearCalculatingUI() {
    calculatingTimer.Stop();
}

void GeometryFactoryBase::FinishAsyncWaiter() {
    asyncWaiter.Reset();
}
