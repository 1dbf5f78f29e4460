/*
 * Forwards start-up and shut-down to the geometry memory manager and judges readiness by its entry
 * count, so no separate flag is kept here.
 */
#include "shapecore/model/kelm_base.h"

#include "shapecore/kernel/memory_manager.h"
#include "shapecore/model/exception.h"

void CKKelmBase::initialize()
{
    geoMemInit();
}

void CKKelmBase::cleanUp()
{
    geoMemCleanUp();
}

bool CKKelmBase::isInitialized()
{
    return geoMemEntryCount() > 0;
}

void CKKelmBase::requireInitialized()
{
    if (!isInitialized())
        throw CKException("The geometry kernel is not set up (CKKelmBase::initialize was not called).");
}
