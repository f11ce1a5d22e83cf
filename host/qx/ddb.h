// ddb.h - the display DC that qxCreateDDB keeps for the life of the library.
#ifndef QX_DDB_H
#define QX_DDB_H

namespace qx {

// Deletes the kept display DC (library unload); the next bitmap makes a new one.
void releaseDisplayDc();

}  // namespace qx

#endif
