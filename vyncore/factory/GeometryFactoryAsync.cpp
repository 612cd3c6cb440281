// The factory side of computing in the factory process: when a job is sent, how updates that come too
// fast are held back, the "Calculating" sign, how a reply is applied, how commit waits and how a job is
// cancelled. Only one job is in flight in the program; GetAsyncFactory names its owner.
#include "factory/GeometryFactoryBase.h"

#include <algorithm>
#include <sstream>
#include <unistd.h>
#include <utility>

#include "core/Log.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "document/SelectionNotices.h"
#include "factory/AsyncFactoryJob.h"
#include "factory/AsyncUpdate.h"
#include "factory/CommandManager.h"
#include "factory/ComputeProcess.h"
#include "factory/FactoryStateText.h"
#include "factory/WaitableObject.h"
#include "geometry/ObjectKinds.h"

namespace {

// Selected objects that arrive from the worker are selected now.
void RestampSelection(GeomObjectBase* object) {
    SelectionBlock block = object->GetSelectionBlock();
    if (block.selected) {
        block.stamp = NextSelectionStamp();
        object->SetSelectionBlock(block);
    }
}

GeomObjectVector ToVector(const std::vector<CComClassPtr<GeomObjectBase>>& objects) {
    GeomObjectVector out;
    out.reserve(objects.size());
    for (const CComClassPtr<GeomObjectBase>& object : objects)
        if (object)
            out.emplace_back(ToIVynGeomObject(object.Get()));
    return out;
}

} // namespace

bool GeometryFactoryBase::BeginAsyncUpdate(bool historyPass) {
    if (m_sendingJob) {
        // An update met while a request is being written (its wait serves the loop): the newest inputs
        // follow once the request is out.
        m_updatedWhileSending = true;
        return true;
    }
    if (asyncTransaction != 0) {
        if ((historyPass || !asyncJobIsHistoryPass) && !asyncWaiter) {
            const std::uint32_t elapsed = GetLoopTickCount() - asyncStartTick;
            if (elapsed < kAsyncThrottleMs) {
                if (!delayedUpdatePending) {
                    delayedUpdatePending = true;
                    delayedUpdateTimer.Start(std::max(kAsyncThrottleMs - elapsed, kAsyncShortestDelayMs),
                                             [this] { DelayedUpdateTimerProc(); });
                }
                return true;
            }
        }
        CancelAsyncUpdate();
    }
    if (!historyPass)
        return SendAsyncJob(this, false);
    ComPtr<GeometryFactoryBase> child = AdvanceHistoryPass(false);
    if (!child || SendAsyncJob(child.Get(), true))
        return true;
    // No worker for the child: it and the rest of the pass are computed here.
    ComputeHistoryChildHere(child.Get());
    AdvanceHistoryPass(true);
    return true;
}

bool GeometryFactoryBase::SendAsyncJob(GeometryFactoryBase* job, bool historyPass) {
    if (FAILED(EnsureFactoryProcess()))
        return false;
    ComputeProcess& process = GetConnectedFactoryProcess();
    asyncTransaction = NextAsyncTransactionId();
    SetAsyncFactory(this);
    asyncJobIsHistoryPass = historyPass;
    InterProcessMemorySender sender;
    std::shared_ptr<ChunkNotices> notices = process.ShareChunkNotices();
    m_sendingJob = true;
    m_updatedWhileSending = false;
    const bool sent = notices &&
                      sender.Begin(
                          static_cast<std::uint32_t>(getpid()), [notices] { return notices->Notify(); },
                          asyncTransaction) &&
                      WriteAsyncRequest(sender, job, historyPass);
    m_sendingJob = false;
    if (!sent) {
        VYN_LOG("Factory job " << asyncTransaction << " could not be sent; it is computed here");
        // Nothing is left in flight (a history pass keeps its state: the caller computes the child here).
        ClearDelayedUpdate();
        ClearCalculatingUI();
        EndAsyncJob();
        return false;
    }
    SetInputUpdateRevision();
    ClearDelayedUpdate();
    asyncStartTick = GetLoopTickCount();
    calculatingTimer.Start(kCalculatingDelayMs, [this] { CalculatingUITimerProc(); });
    if (std::exchange(m_updatedWhileSending, false)) {
        delayedUpdatePending = true;
        delayedUpdateTimer.Start(kAsyncShortestDelayMs, [this] { DelayedUpdateTimerProc(); });
    }
    return true;
}

void GeometryFactoryBase::CompleteAsyncUpdate(const std::vector<std::uint8_t>& bytes) {
    if (asyncJobIsHistoryPass && !historyState.active)
        return;
    ComPtr<GeometryFactoryBase> keepAlive(this);
    AsyncReply reply;
    if (!ReadAsyncReply(bytes, reply)) {
        OnAsyncJobFailed();
        return;
    }
    const bool history = asyncJobIsHistoryPass;
    if (!history) {
        std::wistringstream in(ToStreamText(reply.stateText));
        ReadFactoryStateInto(in, nullptr, this);
    }
    for (const CComClassPtr<GeomObjectBase>& object : reply.created) {
        RestampSelection(object.Get());
        for (GeomObjectBase* sub = object->GetFirstSubObject(); sub; sub = object->GetNextSubObject(sub))
            RestampSelection(sub);
    }
    if (reply.IsEmpty())
        GetConnectedFactoryProcess().restartRequested = true;

    asyncOriginals.clear();
    for (const GUID& id : reply.removedIds)
        if (GeomObjectBase* found = GetGeometryDatabase()->FindObjectById(id))
            asyncOriginals.emplace_back(ToIVynGeomObject(found));
    asyncCreated = ToVector(reply.created);
    asyncUIObjects = ToVector(reply.uiObjects);

    if (history) {
        PostProcessHistory(historyState.currentObject.Get(), reply.stateText, asyncCreated);
    } else {
        applyingAsyncResult = true;
        update();
        applyingAsyncResult = false;
        RedrawViewports(GetViewportUnderCursor());
    }
    asyncOriginals.clear();
    asyncCreated.clear();
    asyncUIObjects.clear();
    asyncTransaction = 0;
    ReleaseAsyncFactory();
    if (!history)
        ClearCalculatingUI();

    if (!delayedUpdatePending) {
        BeginAsyncUpdate(true);
        return;
    }
    if (history)
        CompleteHistoryProcessing();
    ClearDelayedUpdate();
    if (!BeginAsyncUpdate(history))
        UpdateInProcess();
}

void GeometryFactoryBase::OnAsyncJobFailed() {
    const bool history = asyncJobIsHistoryPass;
    VYN_LOG("Factory job " << asyncTransaction << " of \"" << platform::ToUtf8(GetName())
                           << "\" failed in the worker");
    asyncTransaction = 0;
    ReleaseAsyncFactory();
    GetConnectedFactoryProcess().restartRequested = true;
    if (history) {
        // The child stays as it was; the pass goes on with the next one.
        historyState.currentObject = nullptr;
        BeginAsyncUpdate(true);
        return;
    }
    ClearCalculatingUI();
    ClearDelayedUpdate();
    UpdateInProcess();
}

void GeometryFactoryBase::UpdateInProcess() {
    const bool saved = m_forceInProcess;
    m_forceInProcess = true;
    update();
    m_forceInProcess = saved;
}

bool GeometryFactoryBase::WaitForAsyncUpdate() {
    if (asyncTransaction == 0)
        return true;
    ComPtr<GeometryFactoryBase> keepAlive(this);
    if (delayedUpdatePending) {
        const bool history = asyncJobIsHistoryPass;
        CancelAsyncUpdate();
        if (!BeginAsyncUpdate(history) && !history)
            UpdateInProcess();
        if (asyncTransaction == 0)
            return state == FactoryState_Live;
    }
    // Only the job's end or a cancel (Escape, a crash of the worker) ends this wait.
    auto waiter = std::make_shared<WaitableObject>();
    waiter->delayBlocked = true;
    asyncWaiter = waiter;
    const bool result = waiter->WaitUntilFinished();
    if (!result)
        CancelAsyncUpdate();
    asyncWaiter.reset();
    return result && state == FactoryState_Live;
}

void GeometryFactoryBase::EndAsyncJob() {
    if (asyncTransaction == 0)
        return;
    asyncTransaction = 0;
    GetConnectedFactoryProcess().Stop();
    ReleaseAsyncFactory();
}

void GeometryFactoryBase::CancelAsyncUpdate() {
    ClearDelayedUpdate();
    ClearCalculatingUI();
    if (asyncTransaction == 0)
        return;
    EndAsyncJob();
    if (asyncJobIsHistoryPass)
        historyState = {};
}

void GeometryFactoryBase::OnCommandProcessorCrashed() {
    if (asyncTransaction == 0)
        return;
    if (asyncWaiter) {
        asyncWaiter->Cancel(CancelReason_Other);
        return;
    }
    // The crash is told while the worker's link is being closed: the job ends right after.
    ComPtr<GeometryFactoryBase> self(this);
    DeferAsyncWork([self, job = asyncTransaction] {
        if (self->asyncTransaction == job)
            self->CancelAsyncUpdate();
    });
}

void GeometryFactoryBase::DelayedUpdateTimerProc() {
    const bool pending = delayedUpdatePending;
    ClearDelayedUpdate();
    if (!pending || asyncTransaction == 0)
        return;
    // The newest inputs replace the job that is still running.
    const bool history = asyncJobIsHistoryPass;
    CancelAsyncUpdate();
    if (!BeginAsyncUpdate(history) && !history)
        UpdateInProcess();
}

void GeometryFactoryBase::CalculatingUITimerProc() {
    calculatingTimer.Stop();
    if (asyncTransaction != 0)
        GetCommandManager()->ShowCalculatingUI();
}

void GeometryFactoryBase::ClearDelayedUpdate() {
    delayedUpdatePending = false;
    delayedUpdateTimer.Stop();
    asyncStartTick = 0;
}

void GeometryFactoryBase::ClearCalculatingUI() {
    calculatingTimer.Stop();
    if (CommandManager* manager = FindCommandManager())
        manager->HideCalculatingUI();
}

void GeometryFactoryBase::FinishAsyncWaiter() {
    if (asyncWaiter)
        asyncWaiter->Finish();
}
