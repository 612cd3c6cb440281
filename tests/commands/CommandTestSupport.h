// What the command tests share: a loop on a manual clock, a way to run code inside a modal wait, and a
// clean command manager, event-wait manager and headless UI for every test.
#pragma once

#include <gtest/gtest.h>

#include "core/Singletons.h"
#include "factory/CommandManager.h"
#include "factory/CommandUI.h"
#include "factory/EventWaitManager.h"
#include "factory/WaitableObject.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"

#include <deque>
#include <functional>

// Runs posted functions on the loop's thread, one per message, in order.
class TaskWindow final : public platform::Window {
public:
    static constexpr std::uint32_t kRunTask = platform::WM_APP + 7;

    TaskWindow() { Create(); }
    ~TaskWindow() override {
        if (GetHwnd())
            platform::DestroyWindow(GetHwnd());
    }
    void Post(std::function<void()> task) {
        m_tasks.push_back(std::move(task));
        platform::PostMessage(GetHwnd(), kRunTask, 0, 0);
    }
    platform::LRESULT WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override {
        if (message == kRunTask && !m_tasks.empty()) {
            auto task = std::move(m_tasks.front());
            m_tasks.pop_front();
            task();
            return 0;
        }
        return platform::Window::WindowProc(message, wParam, lParam);
    }

private:
    std::deque<std::function<void()>> m_tasks;
};

class CommandTest : public ::testing::Test {
protected:
    void TearDown() override {
        tasks.reset();
        GetWaitServices() = WaitServices();
        GetCommandManagerHooks() = CommandManagerHooks();
        core::SingletonObjectRegistry::DestroySingletons();
        GetHeadlessCommandUI() = HeadlessCommandUI();
    }

    // Dispatches what is queued and runs the manager's idle step after each message, as the main loop does.
    void Pump() {
        platform::MSG msg;
        do {
            while (platform::PeekMessage(msg, true)) {
                if (msg.message == platform::WM_QUIT) {
                    platform::PostQuitMessage(static_cast<int>(msg.wParam));
                    return;
                }
                platform::DispatchMessage(msg);
                GetCommandManager()->OnIdle();
            }
            GetCommandManager()->OnIdle(); // may post again (a finish during a start)
        } while (platform::PeekMessage(msg, false) && msg.message != platform::WM_QUIT);
    }
    void Advance(std::uint64_t ms) {
        clock.Advance(ms);
        Pump();
    }

    HeadlessCommandUI& ui() { return GetHeadlessCommandUI(); }
    CommandManager& manager() { return *GetCommandManager(); }
    EventWaitManager& waits() { return *GetEventWaitManager(); }

    platform::ManualClock clock{100000};
    platform::EventLoop loop{clock};
    std::unique_ptr<TaskWindow> tasks = std::make_unique<TaskWindow>();
};

// A waitable object that logs the viewport input it gets and finishes on a button press.
class RecordingWaiter final : public WaitableDispatch<VynIDispatchImpl<IVynWaitableObject>> {
public:
    void OnLButtonDown(Viewport*, std::uint32_t, int x, int y) override {
        log.push_back({0x0201, x, y});
        Finish();
    }
    void OnMouseMove(Viewport*, std::uint32_t, int x, int y) override { log.push_back({0x0200, x, y}); }
    struct Entry {
        std::uint32_t message;
        int x, y;
    };
    std::vector<Entry> log;
};
