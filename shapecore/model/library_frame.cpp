/*
 * Looks up each listed archive name in the framework's run-time class registry and checks its
 * entry.
 */
#include "shapecore/model/library_frame.h"

#include "platform/object.h"

static_assert(kShapecoreSerialClassCount == 11);

bool shapecoreSerialClassesRegistered(std::vector<std::string>* missing)
{
    bool all = true;
    for (const char* name : kShapecoreSerialClasses) {
        const CRuntimeClass* cls = CRuntimeClass::FromName(name);
        if (cls == nullptr || cls->m_wSchema != 1 || cls->m_pfnCreateObject == nullptr) {
            // The loop carries on after a failure, so `missing` gains every failing name, appended
            // to its existing contents.
            all = false;
            if (missing != nullptr)
                missing->emplace_back(name);
        }
    }
    return all;
}
