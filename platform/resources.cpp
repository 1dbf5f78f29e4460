// Registries of the window resources.
#include "platform/resources.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

// Keeps dialogs, menus, toolbars, button faces and accelerator tables in maps keyed by number, all
// in one process-wide object behind one mutex. The register functions assign their argument into a
// map under the lock; the find functions look up under the same lock and return a pointer into the
// map, null for an unknown id.
struct Registry {
    std::mutex mutex;
    std::map<UINT, DialogTemplate> dialogs;
    std::map<UINT, MenuTemplate> menus;
    std::map<UINT, ToolbarTemplate> toolbars;
    std::map<UINT, std::vector<AcceleratorEntry>> accelerators;
    std::map<UINT, ButtonFace> faces;
};

Registry& registry()
{
    // Built on the first call, so code that registers during static initialisation elsewhere finds
    // it ready.
    static Registry r;
    return r;
}

template <typename Map>
const typename Map::mapped_type* find(Map& map, UINT id)
{
    // The mutex is not recursive, so a caller must not hold it already.
    std::lock_guard lock(registry().mutex);
    auto it = map.find(id);
    // Entries are never removed, so the pointer stays valid.
    return it == map.end() ? nullptr : &it->second;
}

} // namespace

void registerDialogTemplate(const DialogTemplate& dialog)
{
    std::lock_guard lock(registry().mutex);
    // A second registration under the same id assigns over the entry in place, so pointers handed
    // out earlier then show the new value.
    registry().dialogs[dialog.id] = dialog;
}

const DialogTemplate* findDialogTemplate(UINT id)
{
    return find(registry().dialogs, id);
}

void registerMenuTemplate(UINT id, const MenuTemplate& menu)
{
    std::lock_guard lock(registry().mutex);
    registry().menus[id] = menu;
}

const MenuTemplate* findMenuTemplate(UINT id)
{
    return find(registry().menus, id);
}

void registerToolbarTemplate(const ToolbarTemplate& toolbar)
{
    std::lock_guard lock(registry().mutex);
    registry().toolbars[toolbar.id] = toolbar;
}

const ToolbarTemplate* findToolbarTemplate(UINT id)
{
    return find(registry().toolbars, id);
}

void registerButtonFace(UINT command, const ButtonFace& face)
{
    std::lock_guard lock(registry().mutex);
    registry().faces[command] = face;
}

const ButtonFace* findButtonFace(UINT command)
{
    return find(registry().faces, command);
}

void registerAccelerators(UINT id, const std::vector<AcceleratorEntry>& table)
{
    std::lock_guard lock(registry().mutex);
    registry().accelerators[id] = table;
}

const std::vector<AcceleratorEntry>* findAccelerators(UINT id)
{
    return find(registry().accelerators, id);
}

} // namespace platform
