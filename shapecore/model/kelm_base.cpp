#include "shapecore/model/kelm_base.h"

#include "shapecore/kernel/memory_manager.h"

void CKKelmBase::initialize()
{
    geoMemInit();
}

void CKKelmBase::cleanUp()
{
    geoMemCleanUp();
}
