// The reader program for foreign files kept started ahead while the program runs (HwPrepareSpareReader):
// a spare is started at the first idle after start-up and again at the idle after each read that used one.
#pragma once

// Called at every idle step of the message loop; starts a spare when one is wanted (cheap otherwise).
void KeepSpareReaderAtIdle();
