// The program's sound player (see clutilsoundplayer.h).
#include "clutilsoundplayer.h"

#include <mmsystem.h>
#include <process.h>

#include <string>

#include "core/clientseams.h"

namespace {

// The seam's functions are taken with the file when it is handed over, so
// that the worker plays it as the caller's seams were then.
struct Sound {
    std::wstring path;
    BOOL(WINAPI *play)(LPCWSTR, HMODULE, DWORD);
    BOOL(WINAPI *beep)(UINT);
};

class SoundPlayer {
public:
    SoundPlayer()
    {
        InitializeCriticalSection(&m_lock);
        m_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        m_idle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    }
    // The process's end takes the worker down; nothing is freed here that
    // it might still read.

    bool Post(const wchar_t *path)
    {
        if (!m_wake || !m_idle)
            return false;
        EnterCriticalSection(&m_lock);
        if (!m_thread && !m_stopping)
            m_thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &SoundPlayer::ThreadProc, this, 0, nullptr));
        const bool running = m_thread && !m_stopping;
        if (running) {
            m_pending = {path, g_clientSeams.playSound, g_clientSeams.messageBeep};
            m_hasPending = true;
            ResetEvent(m_idle);
            SetEvent(m_wake);
        }
        LeaveCriticalSection(&m_lock);
        return running;
    }

    bool WaitIdle(DWORD timeoutMs) { return !m_idle || WaitForSingleObject(m_idle, timeoutMs) == WAIT_OBJECT_0; }

    void Stop()
    {
        EnterCriticalSection(&m_lock);
        HANDLE thread = m_stopping ? nullptr : m_thread;
        if (!thread) {
            LeaveCriticalSection(&m_lock);
            return;
        }
        m_stopping = true;
        m_hasPending = false;
        BOOL(WINAPI *cut)(LPCWSTR, HMODULE, DWORD) = m_playing ? m_playingWith : nullptr;
        LeaveCriticalSection(&m_lock);
        SetEvent(m_wake);
        // A null sound stops the one playing, so the worker returns soon.
        if (cut)
            cut(nullptr, nullptr, 0);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        // Sounds handed over meanwhile were refused; the next one starts a
        // new worker.
        EnterCriticalSection(&m_lock);
        m_thread = nullptr;
        m_stopping = false;
        SetEvent(m_idle);
        LeaveCriticalSection(&m_lock);
    }

private:
    static unsigned __stdcall ThreadProc(void *self)
    {
        static_cast<SoundPlayer *>(self)->Run();
        return 0;
    }

    void Run()
    {
        for (;;) {
            WaitForSingleObject(m_wake, INFINITE);
            for (;;) {
                Sound sound;
                EnterCriticalSection(&m_lock);
                m_playing = false;
                if (m_stopping || !m_hasPending) {
                    const bool stopping = m_stopping;
                    if (!stopping)
                        SetEvent(m_idle);
                    LeaveCriticalSection(&m_lock);
                    if (stopping)
                        return;
                    break;
                }
                sound.path.swap(m_pending.path);
                sound.play = m_pending.play;
                sound.beep = m_pending.beep;
                m_hasPending = false;
                m_playing = true;
                m_playingWith = sound.play;
                LeaveCriticalSection(&m_lock);
                // Played to its end on this thread: an asynchronous call
                // would start a thread for each sound.
                if (!sound.play(sound.path.c_str(), nullptr, SND_FILENAME))
                    sound.beep(MB_ICONQUESTION);
            }
        }
    }

    CRITICAL_SECTION m_lock;
    HANDLE m_wake = nullptr;  // auto reset: a sound was handed over or the worker is to end
    HANDLE m_idle = nullptr;  // manual reset: nothing waits or plays
    HANDLE m_thread = nullptr;
    // Guarded by m_lock.
    Sound m_pending;
    bool m_hasPending = false;
    bool m_playing = false;
    bool m_stopping = false;
    BOOL(WINAPI *m_playingWith)(LPCWSTR, HMODULE, DWORD) = nullptr;
};

SoundPlayer &Player()
{
    static SoundPlayer *player = new SoundPlayer;
    return *player;
}

} // namespace

bool PostSoundFile(const wchar_t *path)
{
    return path && *path && Player().Post(path);
}

bool WaitSoundPlayerIdle(DWORD timeoutMs)
{
    return Player().WaitIdle(timeoutMs);
}

void StopSoundPlayer()
{
    Player().Stop();
}
