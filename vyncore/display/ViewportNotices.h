// The viewport requests now live with the viewport manager; this header stays for the code that includes it.
#pragma once

#include "display/ViewportManager.h"
