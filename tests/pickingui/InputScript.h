// Input given to the window tests from inside a wait (a picker's, an editor's), step by step.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include <glib.h>

#include "UiTestHarness.h"
#include "factory/WaitableObject.h"
#include "platform/gtk/GtkInput.h"

// Input given from inside the picker's wait, one step at a time: a step runs once the one before it is
// done (by default: its mouse message was posted; else its own condition). The whole script is bounded:
// when a step does not come within the bound, the wait is cancelled (without a wait object, Escape is
// pressed, which ends any loop of the program still waiting) and the script reports it.
class InputScript {
public:
    struct Step {
        std::function<void()> act;
        // When the step counts as done; empty: a mouse message was posted since it ran.
        std::function<bool()> done;
    };

    InputScript(IVynWaitableObject* wait, std::vector<Step> steps, int boundMs = 30000)
        : m_wait(wait), m_steps(std::move(steps)),
          m_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs)) {
        m_source = g_timeout_add(2, &InputScript::Tick, this);
    }
    ~InputScript() {
        if (m_source)
            g_source_remove(m_source);
    }
    // Every step ran (the wait may end with the last one, before it counts as done).
    bool Completed() const { return m_next == m_steps.size(); }
    // The timer stopped: after the last step's condition held, or past the bound.
    bool Finished() const { return m_source == 0; }
    // How many steps ran.
    std::size_t StepsRun() const { return m_next; }

private:
    bool Done() const {
        const Step& last = m_steps[m_next - 1];
        return last.done ? last.done() : platform::gtk::GetPostedMouseMessageCount() > m_countBefore;
    }
    static gboolean Tick(gpointer data) {
        auto* self = static_cast<InputScript*>(data);
        if (self->m_next > 0 && !self->Done()) {
            if (std::chrono::steady_clock::now() < self->m_deadline)
                return TRUE;
            self->m_source = 0;
            // A button still held would keep a drag detection waiting for its release.
            uitest::PressButton(1, false);
            if (self->m_wait)
                self->m_wait->cancel();
            else
                uitest::PressKey("Escape");
            return FALSE;
        }
        if (self->m_next == self->m_steps.size()) {
            self->m_source = 0;
            return FALSE;
        }
        self->m_countBefore = platform::gtk::GetPostedMouseMessageCount();
        if (self->m_steps[self->m_next].act)
            self->m_steps[self->m_next].act();
        ++self->m_next;
        return TRUE;
    }
    IVynWaitableObject* m_wait;
    std::vector<Step> m_steps;
    std::chrono::steady_clock::time_point m_deadline;
    std::size_t m_next = 0;
    std::uint64_t m_countBefore = 0;
    guint m_source = 0;
};

using Step = InputScript::Step;
