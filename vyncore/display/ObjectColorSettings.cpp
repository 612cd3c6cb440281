/*
 * Hands out one heap-made settings object that is never deleted.
 */
#include "display/ObjectColorSettings.h"

ObjectColorSettings& GetObjectColorSettings() {
    static ObjectColorSettings* settings = new ObjectColorSettings();
    return *settings;
}
