#include "system_sound.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

void playSystemSound(SystemSound sound)
{
#ifdef Q_OS_WIN
    // Windows has no key-click sound of its own: only the alert is audible.
    if (sound == SystemSound::Alert)
        MessageBeep(MB_OK);
#else
    // Without a multimedia backend there is no system sound to play here.
    Q_UNUSED(sound);
#endif
}
