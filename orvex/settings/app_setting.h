// The settings store of the running program, as the application object
// hands it out. The application object sets it when it creates the store and
// clears it before deleting it; the developers' tool and the tests set their
// own. Documents, palettes and commands take it from here.
#pragma once

class CKSetting;

// The current settings store; null when none is set.
CKSetting* getAppSetting();
// Makes `setting` (not owned; may be null) the current store and answers the
// previous one.
CKSetting* setAppSetting(CKSetting* setting);
