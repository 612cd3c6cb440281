#include "factory/EventWaitManager.h"

#include "core/Singletons.h"
#include "factory/CommandManager.h"
#include "factory/CommandUI.h"
#include "platform/MessageQueue.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kMouseMove = 0x0200;
constexpr std::uint32_t kLButtonDown = 0x0201;
constexpr std::uint32_t kLButtonUp = 0x0202;
constexpr std::uint32_t kCancelMode = 0x001F;
constexpr std::uint32_t kMouseLeave = 0x02A3;
constexpr std::uint32_t kLeftButtonFlag = 0x0001; // MK_LBUTTON

EventWaitManager* g_eventWaitManager = nullptr;

void DestroyEventWaitManager() {
    delete g_eventWaitManager;
    g_eventWaitManager = nullptr;
}

bool CommandRunningOrPending() {
    CommandManager* commands = FindCommandManager();
    return commands && (commands->IsCommandRunning() || commands->HasPendingCommand());
}

} // namespace

std::uint32_t CommandTickCount() {
    return static_cast<std::uint32_t>(platform::EnsureMessageQueue().GetClock().NowMs());
}

WaitServices& GetWaitServices() {
    static WaitServices services;
    return services;
}

bool EventWaitManager::Cancel(std::uint32_t reason) {
    if (!m_current) {
        m_queuedEvents.push_back({QueuedCancel, reason, {}});
        return false;
    }
    if (reason == CancelReason_NewCommandStarting) {
        for (WaitableObject* object : m_waitStack)
            object->Cancel(reason);
    } else {
        m_current->Cancel(reason);
    }
    return true;
}

void EventWaitManager::PostCommandEvent(platform::WStringView text) {
    if (m_current)
        m_current->SetEventResult(text);
    else
        m_queuedEvents.push_back({QueuedCommandEvent, 0, platform::WString(text)});
}

bool EventWaitManager::CanCancelWaitOnly() const {
    return m_waitStack.size() > 1 || (m_waitStack.size() == 1 && m_waitStack.front()->allowNestedCancel);
}

void EventWaitManager::CancelWaitsAfter(WaitableObject* object) {
    auto it = std::find(m_waitStack.begin(), m_waitStack.end(), object);
    if (it == m_waitStack.end())
        return;
    for (++it; it != m_waitStack.end(); ++it) {
        (*it)->SetAllowNestedCancel(true);
        (*it)->Cancel(CancelReason_Other);
    }
}

void EventWaitManager::Record(std::uint32_t message, Viewport* target, std::uint32_t flags, int x, int y) {
    if (!CommandRunningOrPending())
        return;
    if (message == kMouseMove && !(flags & kLeftButtonFlag))
        return;
    if (m_recordedInput.size() > kMaxRecordedInput)
        m_recordedInput.clear();
    m_recordedInput.push_back({message, flags, x, y, target, CommandTickCount()});
}

void EventWaitManager::OnLButtonDown(Viewport* target, std::uint32_t flags, int x, int y) {
    if (m_current)
        m_current->OnLButtonDown(target, flags, x, y);
    else
        Record(kLButtonDown, target, flags, x, y);
}

void EventWaitManager::OnLButtonUp(Viewport* target, std::uint32_t flags, int x, int y) {
    if (m_current)
        m_current->OnLButtonUp(target, flags, x, y);
    else
        Record(kLButtonUp, target, flags, x, y);
}

void EventWaitManager::OnMouseMove(Viewport* target, std::uint32_t flags, int x, int y) {
    if (m_current)
        m_current->OnMouseMove(target, flags, x, y);
    else
        Record(kMouseMove, target, flags, x, y);
}

void EventWaitManager::OnCancelMode(Viewport* target) {
    if (m_current)
        m_current->OnCancelMode(target);
    else
        Record(kCancelMode, target, 0, 0, 0);
}

void EventWaitManager::OnMouseLeave(Viewport* target) {
    if (m_current)
        m_current->OnMouseLeave(target);
    else
        Record(kMouseLeave, target, 0, 0, 0);
}

void EventWaitManager::Replay(WaitableObject* object, const RecordedInput& input) {
    switch (input.message) {
    case kLButtonDown:
        object->OnLButtonDown(input.target, input.flags, input.x, input.y);
        break;
    case kLButtonUp:
        object->OnLButtonUp(input.target, input.flags, input.x, input.y);
        break;
    case kMouseMove:
        object->OnMouseMove(input.target, input.flags, input.x, input.y);
        break;
    case kCancelMode:
        object->OnCancelMode(input.target);
        break;
    case kMouseLeave:
        object->OnMouseLeave(input.target);
        break;
    default:
        break;
    }
}

void EventWaitManager::BeginWait(WaitableObject* object) {
    m_waitStack.push_back(object);
    m_current = object;
    std::vector<RecordedInput> taken;
    taken.swap(m_recordedInput);
    const std::uint32_t now = CommandTickCount();
    for (const RecordedInput& input : taken) {
        if (object->HasResult())
            break;
        if (now - input.tick < kReplayAgeMs)
            Replay(object, input);
    }
}

void EventWaitManager::EndWait(WaitableObject*) {
    m_current = nullptr;
    if (!m_waitStack.empty())
        m_waitStack.pop_back();
    if (!m_waitStack.empty())
        m_current = m_waitStack.back();
}

void EventWaitManager::ReplayQueuedEvents(WaitableObject* object) {
    while (!object->HasResult() && !m_queuedEvents.empty()) {
        QueuedEvent event = std::move(m_queuedEvents.front());
        m_queuedEvents.erase(m_queuedEvents.begin());
        if (event.kind == QueuedCancel)
            object->Cancel(event.reason);
        else
            object->SetEventResult(event.text);
    }
}

EventWaitManager* GetEventWaitManager() {
    if (!g_eventWaitManager) {
        g_eventWaitManager = new EventWaitManager;
        core::SingletonObjectRegistry::RegisterObject(DestroyEventWaitManager);
    }
    return g_eventWaitManager;
}

EventWaitManager* FindEventWaitManager() {
    return g_eventWaitManager;
}

void PostCommandEvent(platform::WStringView text) {
    GetEventWaitManager()->PostCommandEvent(text);
}

void RunUICommand(platform::WStringView text) {
    if (platform::EqualsNoCase(text, u"cancel")) {
        EventWaitManager* waits = GetEventWaitManager();
        if (waits->CanCancelWaitOnly())
            waits->Cancel(CancelReason_CancelButton);
        else
            GetCommandManager()->CancelCommand(CancelReason_CancelButton);
        return;
    }
    PostCommandEvent(text);
}

bool PressDoneButton() {
    if (!GetCommandUI().IsCommandPanelElementEnabled(u"done"))
        return false;
    PostCommandEvent(u"done");
    return true;
}

bool PressCancelButton() {
    if (!GetCommandUI().IsCommandPanelElementEnabled(u"cancel"))
        return false;
    GetEventWaitManager()->Cancel(CancelReason_CancelButton);
    return true;
}
