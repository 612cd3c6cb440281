/*
 * Brings the replies of the factory process back to the factory that owns the running job. A chunk
 * notice collects bytes until a transfer is whole, then DeferredWork hands it to DeliverReply from
 * the thread's loop; a failed job takes the same path with no bytes. The owner sits in the command
 * manager's asyncFactory slot, and the transaction id decides whether a reply still belongs to it.
 */
#include "factory/AsyncUpdate.h"

#include "factory/CommandManager.h"
#include "factory/ComputeProcess.h"
#include "factory/GeometryFactoryBase.h"
#include "factory/InterProcessMemory.h"
#include "platform/EventLoop.h"
#include "platform/MessageQueue.h"

#include <glib.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::uint32_t g_nextTransactionId = 1;

// Reply chunks are taken while the link's notice is being handled; what they lead to (applying a reply,
// which may send the next job through the section the worker still holds) runs right after, from the
// thread's loop (modal waits included), whatever its clock says.
class DeferredWork {
public:
    // One source serves all work added before it runs, in the order of adding. There is no lock,
    // so Add and Run must happen on the same thread.
    void Add(std::function<void()> work) {
        m_work.push_back(std::move(work));
        if (m_pending)
            return;
        m_pending = true;
        GSource* source = g_idle_source_new();
        // An idle source starts with a lower priority; raised to the default one, it is not held
        // back by a steady flow of ordinary events.
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        // Lets the source be dispatched from a loop nested in its own callback.
        g_source_set_can_recurse(source, TRUE);
        g_source_set_callback(source, &DeferredWork::Run, this, nullptr);
        GMainContext* context = g_main_context_ref_thread_default();
        g_source_attach(source, context);
        g_main_context_unref(context);
        // The context keeps its own reference from the attach, so the local one is given back.
        g_source_unref(source);
    }

private:
    static gboolean Run(gpointer self) {
        auto* work = static_cast<DeferredWork*>(self);
        // The flag is cleared and the list swapped out before any step runs. A step that adds work
        // thus gets a new source and does not touch the vector being walked.
        work->m_pending = false;
        std::vector<std::function<void()>> steps;
        steps.swap(work->m_work);
        for (auto& step : steps)
            step();
        return G_SOURCE_REMOVE;
    }

    std::vector<std::function<void()>> m_work;
    bool m_pending = false;
};

DeferredWork& GetDeferredWork() {
    static DeferredWork* work = new DeferredWork; // outlives the static destructors
    return *work;
}

InterProcessMemoryReceiver& GetReplyReceiver() {
    static InterProcessMemoryReceiver* receiver = new InterProcessMemoryReceiver;
    return *receiver;
}

void DeliverReply(const std::vector<std::uint8_t>& bytes, std::uint32_t transactionId) {
    // The extra reference keeps the owner alive even if completing the update empties the slot.
    ComPtr<GeometryFactoryBase> owner(GetAsyncFactory());
    // A reply for a job that was cancelled or replaced meanwhile changes nothing.
    if (owner && transactionId != 0 && owner->asyncTransaction == transactionId)
        owner->CompleteAsyncUpdate(bytes);
}

void OnReplyChunk() {
    std::vector<std::uint8_t> bytes;
    std::uint32_t transactionId = 0;
    if (!GetReplyReceiver().ReceiveTransfer(static_cast<std::uint32_t>(getpid()), bytes, transactionId))
        return;
    GetDeferredWork().Add([bytes = std::move(bytes), transactionId] { DeliverReply(bytes, transactionId); });
}

} // namespace

GeometryFactoryBase* GetAsyncFactory() {
    CommandManager* manager = FindCommandManager();
    return manager ? manager->asyncFactory.Get() : nullptr;
}

void SetAsyncFactory(GeometryFactoryBase* factory) {
    GetCommandManager()->asyncFactory = factory;
}

void ReleaseAsyncFactory() {
    if (CommandManager* manager = FindCommandManager())
        manager->asyncFactory = nullptr;
}

void DeferAsyncWork(std::function<void()> work) {
    GetDeferredWork().Add(std::move(work));
}

std::uint32_t NextAsyncTransactionId() {
    std::uint32_t id = g_nextTransactionId++;
    // Skips 0 on wrap-around: after 4294967295 has been handed out, the next id is 1.
    if (g_nextTransactionId == 0)
        g_nextTransactionId = 1;
    return id;
}

ComputeProcess& GetConnectedFactoryProcess() {
    ComputeProcess& process = GetCommandManager()->m_factoryProcess;
    // Handlers are set just where none is present, so repeated calls leave existing ones alone.
    if (!process.onChunkReady)
        process.onChunkReady = OnReplyChunk;
    if (!process.onJobFailed)
        process.onJobFailed = [](std::uint32_t transactionId) {
            GetDeferredWork().Add([transactionId] { DeliverReply({}, transactionId); });
        };
    return process;
}

std::uint32_t GetLoopTickCount() {
    // The 32-bit value wraps after about 49.7 days, so compare times by unsigned subtraction and
    // not by size.
    return static_cast<std::uint32_t>(platform::EnsureMessageQueue().GetClock().NowMs());
}
