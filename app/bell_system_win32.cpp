#include "bell_system.h"

#include <windows.h>
// windows.h first: mmsystem.h needs its types.
#include <mmsystem.h>

namespace vx {

bool SystemBellPlays() { return true; }

void PlaySystemBell(std::vector<uint8_t> wave) {
    // PlaySound reads the buffer while it plays asynchronously, so it lives
    // here; the playing sound is stopped before the buffer is replaced.
    static std::vector<uint8_t> playing;
    PlaySoundW(nullptr, nullptr, 0);
    playing = std::move(wave);
    PlaySoundW(reinterpret_cast<LPCWSTR>(playing.data()), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
}

}  // namespace vx
