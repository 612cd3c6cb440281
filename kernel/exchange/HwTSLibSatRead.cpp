#include "kernel/exchange/HwTSLibSatRead.h"

IwStatus HwTSLibSatRead(IwContext&, const char*, HwAbstractMessageLogger*, const HwImportOptions&,
                        HwHeaderInfo&, IwTArray<IwPoint3d>&, IwTArray<IwCurve*>&, IwTArray<IwSurface*>&,
                        IwTArray<IwBrep*>&, void*, void*) {
    return 1001;
}
