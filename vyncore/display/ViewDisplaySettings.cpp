/*
 * Keeps one heap-allocated settings object that is never destroyed, so references stay valid.
 */
#include "display/ViewDisplaySettings.h"

ViewDisplaySettings& GetViewDisplaySettings() {
    static ViewDisplaySettings* settings = new ViewDisplaySettings();
    return *settings;
}
